// JPEG files made in the tests: pictures from libjpeg's compressor, and the APP segments (EXIF,
// XMP, IPTC, ICC) that photo tools add, spliced in after the start-of-image marker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/streams/mvStream.h"

namespace sp::test {

using TBytes = std::vector<uint8_t>;

enum class TJpegKind { Rgb, Gray, Cmyk, Ycck };

struct TJpegShape {
  int32_t Width = 16;
  int32_t Height = 16;
  TJpegKind Kind = TJpegKind::Rgb;
  bool Progressive = false;
  int32_t Quality = 95;
};

// Channel values of the test picture at (x, y): smooth, so that they survive compression.
uint8_t JpegPatternValue(int32_t x, int32_t y, int32_t channel, int32_t width, int32_t height);

TBytes MakeJpeg(const TJpegShape& shape);

struct TSegment {
  uint8_t Marker;
  TBytes Payload;
};
// The JPEG with the segments placed right after its SOI marker, in order.
TBytes WithSegments(const TBytes& jpeg, const std::vector<TSegment>& segments);

// An EXIF APP1 payload ("Exif\0\0" and a TIFF structure) in either byte order.
class TExifWriter {
 public:
  explicit TExifWriter(bool bigEndian) : BigEndian(bigEndian) {}
  void Ascii(uint16_t tag, const std::string& text, bool exifIfd = false);
  void Short(uint16_t tag, uint16_t value, bool exifIfd = false);
  void Long(uint16_t tag, uint32_t value, bool exifIfd = false);
  void Rational(uint16_t tag, uint32_t num, uint32_t den, bool exifIfd = false);
  void SRational(uint16_t tag, int32_t num, int32_t den, bool exifIfd = false);
  void Undefined(uint16_t tag, const TBytes& bytes, bool exifIfd = false);
  // An entry written as given, for broken counts and offsets.
  void Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t value, bool exifIfd = false);
  TBytes Payload() const;

 private:
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count;
    TBytes Value;  // the value bytes in file order; inline when at most 4
    bool RawValue = false;
    uint32_t Raw = 0;
  };
  void Add(bool exifIfd, TEntry e);
  TBytes U16(uint32_t v) const;
  TBytes U32(uint32_t v) const;

  bool BigEndian;
  std::vector<TEntry> Ifd0, ExifIfd;
};

// One IPTC dataset; extendedBytes 1, 2 or 4 writes the size as an extended size field.
TBytes IptcDataset(uint8_t record, uint8_t dataset, const std::string& data,
                   int32_t extendedBytes = 0);
// A Photoshop resource block of the given type around the data.
TBytes AdobeBlock(uint16_t type, const TBytes& data, const std::string& name = "");
// An APP13 payload: the Photoshop header, then the blocks.
TBytes App13(const std::vector<TBytes>& blocks);

TRef<TMemoryStream> StreamOf(const TBytes& bytes);
TBytes Concat(std::initializer_list<TBytes> parts);
TBytes BytesOf(const std::string& s);

}  // namespace sp::test
