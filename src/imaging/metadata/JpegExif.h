// The EXIF facts of a photograph (camera, exposure, dates, comment) read from its APP1 segment
// into readable texts and numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/streams/mvStream.h"

namespace sp {

class TExif : public TRefObject {
 public:
  TExif() { INIT(); }
  // Clears every field, then reads what the stream's EXIF segment holds; never raises.
  void READFROMSTREAM(TStream* stream);
  void INIT();

  std::u16string ImageDescription, Make, Model, DateTime, Software, Artist, Copyright;
  uint8_t Orientation = 0;
  std::u16string OrientationText;
  int32_t XResolution = 0, YResolution = 0;
  std::u16string DateTimeOriginal, DateTimeDigitized;
  std::u16string ExposureTime, FNumber, FocalLength, ShutterSpeed, ApertureValue,
      MaxApertureValue, CompressedBitsPerPixel;
  uint16_t ISOSpeedRatings = 0;
  uint8_t ExposureProgram = 0, MeteringMode = 0, LightSource = 0, Flash = 0;
  std::u16string ExposureProgramText, MeteringModeText, LightSourceText, FlashText;
  std::u16string UserComment;
  int32_t PixelXDimension = 0, PixelYDimension = 0;
  bool BigEndian = false;

  // The value with its four bytes reversed.
  static uint32_t SWAPLONG(uint32_t value);
  // Text bytes up to the first zero: UTF-8 when they form valid UTF-8, else one character a byte.
  static std::u16string BARRTOWIDESTRING(const std::vector<uint8_t>& bytes);

 private:
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count;
    size_t ValuePos;  // where the 4-byte value field starts in the payload
  };

  void READIFD(size_t offset, bool exifIfd);
  void READTAG(const TEntry& e, bool exifIfd);
  std::u16string READASCI(const TEntry& e);
  std::u16string READASCI2(const TEntry& e);
  int64_t READLONGINTVALUE(const TEntry& e);
  // The rational at the entry's offset as a fraction ("3/7") or as a number ("2.8").
  std::u16string READRATIO(const TEntry& e, bool asFraction);
  bool ReadRational(const TEntry& e, int64_t& num, int64_t& den);
  std::u16string ShutterSpeedText(const TEntry& e);

  // Bounds-checked reads of the TIFF data in its byte order; they raise past its end.
  uint16_t Word(size_t pos) const;
  uint32_t Long(size_t pos) const;
  // The offset of count bytes of the entry's value: inline when they fit in 4 bytes.
  size_t ValueOffset(const TEntry& e, size_t bytes) const;

  // The TIFF data after the "Exif" header, only while reading.
  std::vector<uint8_t> Payload;
  size_t ExifIfdOffset = 0;
};

}  // namespace sp
