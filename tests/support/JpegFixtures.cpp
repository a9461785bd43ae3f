/*
 * Builds JPEG test data in memory, from the compressed picture to the metadata placed inside it.
 * MakeJpeg compresses a computed pattern through libjpeg, and WithSegments splices marker segments
 * into the result. Their payloads are built separately: TExifWriter collects entries and lays them
 * out only when Payload is called, while IPTC datasets are joined, wrapped by AdobeBlock and then
 * by App13. The pieces pass between functions as plain byte vectors, and StreamOf turns the
 * finished bytes into a stream for a reader.
 */
#include "JpegFixtures.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sp::test {

// Channels 0 and 1 are ramps across and down; channel 2 is a checkerboard of 8-pixel squares, 128
// and 192. At width 16, x = 7 gives 255 * 7 / 15 = 119 and x = 15 gives 255. The max keeps a
// picture one pixel wide or high from dividing by zero.
uint8_t JpegPatternValue(int32_t x, int32_t y, int32_t channel, int32_t width, int32_t height) {
  switch (channel) {
    case 0: return uint8_t(255 * x / std::max(width - 1, 1));
    case 1: return uint8_t(255 * y / std::max(height - 1, 1));
    case 2: return uint8_t(128 + 64 * ((x / 8 + y / 8) % 2));
    default: return 200;
  }
}

TBytes MakeJpeg(const TJpegShape& shape) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // A null buffer with size 0 makes libjpeg allocate the output and grow it as needed; both
  // variables must outlive the compression.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = JDIMENSION(shape.Width);
  cinfo.image_height = JDIMENSION(shape.Height);
  int32_t channels = 3;
  switch (shape.Kind) {
    case TJpegKind::Rgb:
      cinfo.in_color_space = JCS_RGB;
      break;
    case TJpegKind::Gray:
      cinfo.in_color_space = JCS_GRAYSCALE;
      channels = 1;
      break;
    case TJpegKind::Cmyk:
    case TJpegKind::Ycck:
      cinfo.in_color_space = JCS_CMYK;
      channels = 4;
      break;
  }
  cinfo.input_components = channels;
  // Reads in_color_space to choose the file's colour space, so that must be set before. It also
  // resets the other parameters, so quality, progression and the YCCK override come after.
  jpeg_set_defaults(&cinfo);
  // CMYK input is stored as CMYK by default; this makes libjpeg convert it while the rows passed
  // in stay CMYK.
  if (shape.Kind == TJpegKind::Ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  jpeg_set_quality(&cinfo, shape.Quality, TRUE);
  if (shape.Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  TBytes row(size_t(shape.Width * channels));
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int32_t y = int32_t(cinfo.next_scanline);
    for (int32_t x = 0; x < shape.Width; ++x)
      for (int32_t c = 0; c < channels; ++c)
        row[size_t(x * channels + c)] = JpegPatternValue(x, y, c, shape.Width, shape.Height);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The size is final only after jpeg_finish_compress. Destroying the compressor leaves the buffer
  // to the caller, so it is copied and then freed.
  TBytes bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

// The input must hold at least the two SOI bytes.
TBytes WithSegments(const TBytes& jpeg, const std::vector<TSegment>& segments) {
  TBytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const TSegment& s : segments) {
    // The length field counts its own two bytes: a payload of 300 gives 302, written 01 2E. At
    // most 65533 payload bytes fit.
    const size_t length = s.Payload.size() + 2;
    out.insert(out.end(), {0xFF, s.Marker, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), s.Payload.begin(), s.Payload.end());
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// ---- EXIF -------------------------------------------------------------------------------------

TBytes TExifWriter::U16(uint32_t v) const {
  return BigEndian ? TBytes{uint8_t(v >> 8), uint8_t(v)} : TBytes{uint8_t(v), uint8_t(v >> 8)};
}

TBytes TExifWriter::U32(uint32_t v) const {
  TBytes b{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  if (BigEndian) std::reverse(b.begin(), b.end());
  return b;
}

void TExifWriter::Add(bool exifIfd, TEntry e) { (exifIfd ? ExifIfd : Ifd0).push_back(e); }

void TExifWriter::Ascii(uint16_t tag, const std::string& text, bool exifIfd) {
  TBytes v(text.begin(), text.end());
  v.push_back(0);
  Add(exifIfd, {tag, 2, uint32_t(v.size()), v});
}

void TExifWriter::Short(uint16_t tag, uint16_t value, bool exifIfd) {
  Add(exifIfd, {tag, 3, 1, U16(value)});
}

void TExifWriter::Long(uint16_t tag, uint32_t value, bool exifIfd) {
  Add(exifIfd, {tag, 4, 1, U32(value)});
}

void TExifWriter::Rational(uint16_t tag, uint32_t num, uint32_t den, bool exifIfd) {
  Add(exifIfd, {tag, 5, 1, Concat({U32(num), U32(den)})});
}

void TExifWriter::SRational(uint16_t tag, int32_t num, int32_t den, bool exifIfd) {
  Add(exifIfd, {tag, 10, 1, Concat({U32(uint32_t(num)), U32(uint32_t(den))})});
}

void TExifWriter::Undefined(uint16_t tag, const TBytes& bytes, bool exifIfd) {
  Add(exifIfd, {tag, 7, uint32_t(bytes.size()), bytes});
}

void TExifWriter::Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t value,
                      bool exifIfd) {
  Add(exifIfd, {tag, type, count, {}, true, value});
}

// Works on a copy of IFD0, so repeated calls give the same bytes. Offsets count from the TIFF
// header, not from the "Exif" prefix. With one entry in each directory, IFD0 gains the pointer
// entry and takes 2 + 24 + 4 = 30 bytes, so the Exif IFD starts at 38, takes 18, and the values
// start at 56.
TBytes TExifWriter::Payload() const {
  // Layout: TIFF header, IFD0, the Exif IFD, then the out-of-line values.
  auto ifdSize = [](size_t n) { return 2 + 12 * n + 4; };
  const bool hasExif = !ExifIfd.empty();
  std::vector<TEntry> ifd0 = Ifd0;
  if (hasExif) ifd0.push_back({34665, 4, 1, {}, true, 0});
  const uint32_t ifd0Pos = 8;
  const uint32_t exifPos = uint32_t(ifd0Pos + ifdSize(ifd0.size()));
  uint32_t dataPos = uint32_t(exifPos + (hasExif ? ifdSize(ExifIfd.size()) : 0));
  TBytes data;
  auto writeIfd = [&](const std::vector<TEntry>& entries) {
    TBytes ifd = U16(uint32_t(entries.size()));
    for (const TEntry& e : entries) {
      ifd = Concat({ifd, U16(e.Tag), U16(e.Type), U32(e.Count)});
      // Only a raw zero is replaced by the real offset; another value given through Raw for this
      // tag is written unchanged.
      if (e.Tag == 34665 && e.RawValue && e.Raw == 0 && hasExif) {
        ifd = Concat({ifd, U32(exifPos)});
      } else if (e.RawValue) {
        ifd = Concat({ifd, U32(e.Raw)});
      } else if (e.Value.size() <= 4) {
        // Short values sit at the start of the field whatever the byte order: a big-endian Short
        // of 6 becomes 00 06 00 00.
        TBytes v = e.Value;
        v.resize(4, 0);
        ifd = Concat({ifd, v});
      } else {
        // Both directories append to the same data block, so its size so far is this value's place
        // in it. The directories must therefore be written before data is joined on.
        ifd = Concat({ifd, U32(dataPos + uint32_t(data.size()))});
        data.insert(data.end(), e.Value.begin(), e.Value.end());
      }
    }
    return Concat({ifd, U32(0)});
  };
  TBytes tiff = BigEndian ? TBytes{'M', 'M', 0, 42} : TBytes{'I', 'I', 42, 0};
  tiff = Concat({tiff, U32(ifd0Pos), writeIfd(ifd0)});
  if (hasExif) tiff = Concat({tiff, writeIfd(ExifIfd)});
  return Concat({BytesOf(std::string("Exif\0\0", 6)), tiff, data});
}

// ---- IPTC -------------------------------------------------------------------------------------

TBytes IptcDataset(uint8_t record, uint8_t dataset, const std::string& data,
                   int32_t extendedBytes) {
  TBytes out{0x1C, record, dataset};
  const size_t n = data.size();
  if (extendedBytes == 0) {
    out.insert(out.end(), {uint8_t(n >> 8), uint8_t(n)});
  } else {
    // The top bit marks an extended size, and the rest says how many size bytes follow. With
    // extendedBytes 4, 300 bytes of data give 80 04 00 00 01 2C.
    const uint16_t field = uint16_t(0x8000 | extendedBytes);
    out.insert(out.end(), {uint8_t(field >> 8), uint8_t(field)});
    for (int32_t i = extendedBytes - 1; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TBytes AdobeBlock(uint16_t type, const TBytes& data, const std::string& name) {
  TBytes out = BytesOf("8BIM");
  out.insert(out.end(), {uint8_t(type >> 8), uint8_t(type), uint8_t(name.size())});
  out.insert(out.end(), name.begin(), name.end());
  // The length byte and name together take an even number of bytes, so an even-length name needs
  // the pad; an empty one becomes 00 00.
  if (name.size() % 2 == 0) out.push_back(0);
  const size_t n = data.size();
  out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  out.insert(out.end(), data.begin(), data.end());
  // The pad byte is not included in the size written above.
  if (n % 2 == 1) out.push_back(0);
  return out;
}

TBytes App13(const std::vector<TBytes>& blocks) {
  // The explicit length keeps the trailing zero, which conversion from a plain literal would drop.
  TBytes out = BytesOf(std::string("Photoshop 3.0\0", 14));
  for (const TBytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// ---- Helpers ----------------------------------------------------------------------------------

TRef<TMemoryStream> StreamOf(const TBytes& bytes) {
  TRef<TMemoryStream> s(new TMemoryStream);
  s->WRITE(bytes, int32_t(bytes.size()));
  s->SETPOSITION(0);
  return s;
}

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TBytes BytesOf(const std::string& s) { return TBytes(s.begin(), s.end()); }

}  // namespace sp::test
