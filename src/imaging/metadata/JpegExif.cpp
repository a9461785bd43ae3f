/*
 * Reads the EXIF data of a JPEG into the text and number fields of TExif. READFROMSTREAM clears
 * the object, copies the EXIF segment into Payload and sets the byte order, on which later reads
 * depend. READIFD then walks the main directory and, if that gave an offset for it, the Exif
 * directory, handing each entry to READTAG. The value readers go through the bounds-checked Word,
 * Long and ValueOffset, whose exceptions end the reading in READFROMSTREAM while the fields
 * already set stay.
 */
#include "imaging/metadata/JpegExif.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/text/mvUTF8.h"
#include "imaging/metadata/QelExifJpegUtils.h"

namespace sp {

namespace {

// EXIF field types.
constexpr uint16_t ftShort = 3, ftLong = 4, ftRational = 5, ftSShort = 8, ftSLong = 9,
                   ftSRational = 10;
constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// The value is the position in the list, so lists must start at code 0 and have no gaps. A value
// past the end gives "Unknown".
std::u16string Name(uint32_t value, std::initializer_list<std::string_view> names) {
  if (value < names.size()) return Ascii(names.begin()[value]);
  return u"Unknown";
}

std::u16string LightSourceName(uint32_t v) {
  // The codes have gaps, so they cannot be looked up by position with Name.
  switch (v) {
    case 1: return u"Daylight";
    case 2: return u"Flourescent";
    case 3: return u"Tungsten";
    case 10: return u"Flash";
    case 17: return u"Standard Light A";
    case 18: return u"Standard Light B";
    case 19: return u"Standard Light C";
    case 20: return u"D55";
    case 21: return u"D65";
    case 22: return u"D75";
    case 255: return u"Other";
    default: return u"Unknown";
  }
}

std::u16string FlashName(uint32_t v) {
  switch (v) {
    case 1: return u"Flash";
    case 5: return u"Flash No Strobe";
    case 7: return u"Flash Strobe";
    case 25: return u"Flash (Auto)";
    default: return u"No Flash";
  }
}

// A number in the shortest form that keeps six significant digits: 2.8, 5, 0.333333.
std::u16string NumberText(double value) {
  // to_chars ignores the locale, so the decimal separator is a point everywhere.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return Ascii(std::string_view(buf, size_t(r.ptr - buf)));
}

std::u16string IntText(int64_t value) { return Ascii(std::to_string(value)); }

bool IsValidUtf8(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    // The lead byte tells how many continuation bytes follow; 4 marks a byte that cannot start a
    // character.
    size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2
                 : (b & 0xF8) == 0xF0 ? 3 : 4;
    // Lead bytes C0 and C1 would only encode ASCII in two bytes, so they are refused. The last
    // test catches a character cut off by the end: E2 82 AC passes with n = 3, but with n = 2 the
    // sum 0 + 2 reaches n and fails.
    if (extra == 4 || (extra == 1 && b < 0xC2) || (extra > 0 && i + extra >= n)) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Needed by the comment reader: its two-byte branch does not stop at a zero, so padding zeros as
// well as spaces can be left at the end.
void TrimPadding(std::u16string& s) {
  while (!s.empty() && (s.back() == u'\0' || s.back() == u' ')) s.pop_back();
}

}  // namespace

uint32_t TExif::SWAPLONG(uint32_t value) { return __builtin_bswap32(value); }

std::u16string TExif::BARRTOWIDESTRING(const std::vector<uint8_t>& bytes) {
  size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  // A lone E9 announces two more bytes, fails the check and becomes the character U+00E9 through
  // the fallback below.
  if (IsValidUtf8(bytes.data(), n))
    return Utf8Decoder::Decode(bytes.data(), n, Utf8Decoder::TMode::Tolerant);
  return std::u16string(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
}

// Run by the constructor and before each reading, so nothing of an earlier picture remains.
// ExifIfdOffset must return to 0 because 0 means that no Exif directory was found.
void TExif::INIT() {
  ImageDescription = Make = Model = DateTime = Software = Artist = Copyright = u"";
  Orientation = 0;
  OrientationText.clear();
  XResolution = YResolution = 0;
  DateTimeOriginal = DateTimeDigitized = u"";
  ExposureTime = FNumber = FocalLength = ShutterSpeed = ApertureValue = MaxApertureValue =
      CompressedBitsPerPixel = u"";
  ISOSpeedRatings = 0;
  ExposureProgram = MeteringMode = LightSource = Flash = 0;
  ExposureProgramText = MeteringModeText = LightSourceText = FlashText = u"";
  UserComment.clear();
  PixelXDimension = PixelYDimension = 0;
  BigEndian = false;
  Payload.clear();
  ExifIfdOffset = 0;
}

void TExif::READFROMSTREAM(TStream* stream) {
  INIT();
  try {
    stream->SETPOSITION(0);
    uint8_t head[2] = {};
    if (stream->READ(head, 2) != 2 || std::memcmp(head, JPEGFILEHEADER, 2) != 0) return;
    // Photo tools put XMP into APP1 too: the EXIF segment is the one with the "Exif" header.
    auto parser = JPEGHEADER(stream, JPEGMARKERS({JM_APP1}), TStreamOwnership::soReference);
    while (parser->MOVENEXT()) {
      TMemoryStream* data = parser->GETCURRENT()->GETDATA();
      const int64_t size = data->GETSIZE();
      // 6 bytes of "Exif" header and 8 of TIFF header. With fewer, the byte order mark and the
      // first directory's offset below could not be read.
      if (size < 6 + 8) continue;
      Payload.resize(size_t(size));
      data->SETPOSITION(0);
      data->READ(Payload, int32_t(size));
      if (std::memcmp(Payload.data(), kExifHeader, 6) != 0) continue;
      // Offsets inside the TIFF data count from its own first byte, so the header is removed to
      // make them plain indices into Payload.
      Payload.erase(Payload.begin(), Payload.begin() + 6);
      // Has to be set before the first call of Long or Word. Anything but "MM" is read as
      // little-endian.
      BigEndian = Payload[0] == 'M' && Payload[1] == 'M';
      // Bytes 4 to 7 of the TIFF header hold the offset of the main directory.
      READIFD(Long(4), false);
      // The offset was noted while the main directory was read, so this order is required. An
      // exception in the main directory skips this one too.
      if (ExifIfdOffset != 0) READIFD(ExifIfdOffset, true);
      break;
    }
  } catch (const std::exception&) {
    // Broken offsets end the reading with what was read so far.
  }
  Payload.clear();
  Payload.shrink_to_fit();
}

uint16_t TExif::Word(size_t pos) const {
  // Subtracting after the first test avoids an unsigned wrap that pos + 2 could suffer. With 10
  // bytes, position 8 is the last one accepted.
  if (pos > Payload.size() || Payload.size() - pos < 2) throw std::out_of_range("EXIF");
  const uint8_t* p = Payload.data() + pos;
  return BigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t TExif::Long(size_t pos) const {
  if (pos > Payload.size() || Payload.size() - pos < 4) throw std::out_of_range("EXIF");
  uint32_t v;
  // Copied because the position need not be aligned. The result is the little-endian value on a
  // little-endian host, so only big-endian data is swapped.
  std::memcpy(&v, Payload.data() + pos, 4);
  return BigEndian ? SWAPLONG(v) : v;
}

size_t TExif::ValueOffset(const TEntry& e, size_t bytes) const {
  // The value field holds up to 4 bytes itself, otherwise the offset of the bytes. The text "abc"
  // with its zero is inline; a rational of 8 bytes is not.
  const size_t offset = bytes <= 4 ? e.ValuePos : Long(e.ValuePos);
  // Callers may index the whole range afterwards without checks of their own. For 8 bytes at
  // offset 200 the payload must have at least 208.
  if (offset > Payload.size() || bytes > Payload.size() - offset) throw std::out_of_range("EXIF");
  return offset;
}

void TExif::READIFD(size_t offset, bool exifIfd) {
  // A 2-byte count, then entries of 12 bytes: tag, type, count and value field. For a directory at
  // offset 8 the entries start at 10, 22, 34 and so on. A count that is too large ends with an
  // exception at the end of the payload, and the link to a following directory is not read.
  const uint16_t count = Word(offset);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t pos = offset + 2 + 12 * size_t(i);
    TEntry e{Word(pos), Word(pos + 2), Long(pos + 4), pos + 8};
    READTAG(e, exifIfd);
  }
}

void TExif::READTAG(const TEntry& e, bool exifIfd) {
  // The user comment is accepted in either directory, so it is handled before the two are told
  // apart.
  if (e.Tag == 37510) {
    UserComment = READASCI2(e);
    return;
  }
  if (!exifIfd) {
    switch (e.Tag) {
      case 270: ImageDescription = READASCI(e); break;
      case 271: Make = READASCI(e); break;
      case 272: Model = READASCI(e); break;
      case 274:
        Orientation = uint8_t(READLONGINTVALUE(e));
        // Codes start at 1 and the list at 0: code 6 takes entry 5, "Rotated 90 right". The range
        // test comes first because 0 - 1u would wrap.
        OrientationText = Orientation >= 1 && Orientation <= 8
                              ? Name(Orientation - 1u,
                                     {"Normal", "Mirrored", "Rotated 180", "Rotated 180, mirrored",
                                      "Rotated 90 left, mirrored", "Rotated 90 right",
                                      "Rotated 90 right, mirrored", "Rotated 90 left"})
                              : u"Unknown";
        break;
      case 282: XResolution = int32_t(READLONGINTVALUE(e)); break;
      case 283: YResolution = int32_t(READLONGINTVALUE(e)); break;
      case 305: Software = READASCI(e); break;
      case 306: DateTime = READASCI(e); break;
      case 315: Artist = READASCI(e); break;
      case 33432: Copyright = READASCI(e); break;
      // Only noted here and followed after the main directory is finished. A negative value
      // becomes 0, which means none. The tag is ignored inside the Exif directory, so directories
      // cannot lead into each other endlessly.
      case 34665: ExifIfdOffset = size_t(std::max<int64_t>(READLONGINTVALUE(e), 0)); break;
      default: break;
    }
    return;
  }
  switch (e.Tag) {
    case 33434: ExposureTime = READRATIO(e, true) + u" seconds"; break;
    case 33437: FNumber = READRATIO(e, false); break;
    case 34850:
      ExposureProgram = uint8_t(READLONGINTVALUE(e));
      ExposureProgramText =
          Name(ExposureProgram, {"Unknown", "Manual Control", "Normal Program",
                                 "Aperture Priority", "Shutter Priority", "Creative Program",
                                 "Action Program", "Portrait Mode", "Landscape Mode"});
      break;
    case 34855: ISOSpeedRatings = uint16_t(READLONGINTVALUE(e)); break;
    case 36867: DateTimeOriginal = READASCI(e); break;
    case 36868: DateTimeDigitized = READASCI(e); break;
    case 37122: CompressedBitsPerPixel = READRATIO(e, false); break;
    case 37377: ShutterSpeed = ShutterSpeedText(e); break;
    case 37378: ApertureValue = READRATIO(e, false); break;
    case 37381: MaxApertureValue = READRATIO(e, false); break;
    case 37383:
      MeteringMode = uint8_t(READLONGINTVALUE(e));
      MeteringModeText = Name(MeteringMode, {"Unknown", "Average", "Center Weighted Average",
                                             "Spot", "Multi Spot", "Pattern", "Partial", "Other"});
      break;
    case 37384:
      LightSource = uint8_t(READLONGINTVALUE(e));
      LightSourceText = LightSourceName(LightSource);
      break;
    case 37385:
      Flash = uint8_t(READLONGINTVALUE(e));
      FlashText = FlashName(Flash);
      break;
    case 37386: FocalLength = READRATIO(e, true) + u" mm"; break;
    case 40962: PixelXDimension = int32_t(READLONGINTVALUE(e)); break;
    case 40963: PixelYDimension = int32_t(READLONGINTVALUE(e)); break;
    default: break;
  }
}

std::u16string TExif::READASCI(const TEntry& e) {
  // Count is taken as the number of bytes, whatever type the entry states.
  const size_t offset = ValueOffset(e, e.Count);
  return BARRTOWIDESTRING({Payload.begin() + std::ptrdiff_t(offset),
                           Payload.begin() + std::ptrdiff_t(offset + e.Count)});
}

std::u16string TExif::READASCI2(const TEntry& e) {
  // An 8-byte character code ("ASCII", "UNICODE", "JIS" or zeros), then the text.
  if (e.Count <= 8) return u"";
  // The range covers the code as well as the text, and the count above is over 8, so n is at least
  // 1.
  const size_t offset = ValueOffset(e, e.Count);
  const uint8_t* text = Payload.data() + offset + 8;
  const size_t n = e.Count - 8;
  std::u16string s;
  // The literal's closing zero is the eighth byte compared.
  if (std::memcmp(Payload.data() + offset, "UNICODE", 8) == 0) {
    // Two-byte characters follow the byte order of the TIFF data. An odd last byte is dropped: n =
    // 5 gives two characters.
    for (size_t i = 0; i + 1 < n; i += 2)
      s.push_back(BigEndian ? char16_t(text[i] << 8 | text[i + 1])
                            : char16_t(text[i + 1] << 8 | text[i]));
  } else {
    s = BARRTOWIDESTRING({text, text + n});
  }
  TrimPadding(s);
  return s;
}

int64_t TExif::READLONGINTVALUE(const TEntry& e) {
  // Only the first value of an entry is read. A short fills the first two bytes of the field, so
  // big-endian 00 06 00 00 is 6, while reading it as a long would give 393216.
  switch (e.Type) {
    case ftShort: return Word(e.ValuePos);
    case ftSShort: return int16_t(Word(e.ValuePos));
    case ftLong: return Long(e.ValuePos);
    case ftSLong: return int32_t(Long(e.ValuePos));
    case ftRational:
    case ftSRational: {
      // Rationals are cut to whole numbers: 725/10 gives 72. A zero denominator gives 0.
      int64_t num, den;
      return ReadRational(e, num, den) && den != 0 ? num / den : 0;
    }
    // Other types yield their first byte as an unsigned number.
    default: return Payload.at(e.ValuePos);
  }
}

bool TExif::ReadRational(const TEntry& e, int64_t& num, int64_t& den) {
  // Eight bytes never fit the value field, so it holds an offset. A bad offset leaves through the
  // exception, not through the result.
  const size_t offset = ValueOffset(e, 8);
  // Signed parts go through int32_t to keep their sign; unsigned ones stay positive up to
  // 4294967295.
  if (e.Type == ftSRational) {
    num = int32_t(Long(offset));
    den = int32_t(Long(offset + 4));
  } else {
    num = Long(offset);
    den = Long(offset + 4);
  }
  return true;
}

std::u16string TExif::READRATIO(const TEntry& e, bool asFraction) {
  int64_t num = 0, den = 0;
  // Caught here so that a bad offset costs this one field and the reading of the directory goes
  // on.
  try {
    ReadRational(e, num, den);
  } catch (const std::out_of_range&) {
    return u"";
  }
  if (den == 0) return u"";
  if (!asFraction) return NumberText(double(num) / double(den));
  if (den == 1000000) return u"0";
  // A denominator that is a multiple of the numerator is shortened: 10/600 becomes 1/60, while 3/7
  // stays as it is. The test for 0 guards the remainder operation.
  if (num != 0 && den % num == 0) return u"1/" + IntText(den / num);
  return IntText(num) + u"/" + IntText(den);
}

std::u16string TExif::ShutterSpeedText(const TEntry& e) {
  // An APEX value: the exposure lasts 2^-value seconds.
  int64_t num = 0, den = 0;
  if (!ReadRational(e, num, den) || den == 0) return u"";
  const double perSecond = std::exp2(double(num) / double(den));
  // Extreme values overflow to infinity or underflow to 0, and neither gives a usable time.
  if (!std::isfinite(perSecond) || perSecond == 0) return u"";
  // A value of 6 gives 2^6 = 64 and the text "1/64 seconds".
  if (perSecond >= 1.5) return u"1/" + IntText(std::llround(perSecond)) + u" seconds";
  if (perSecond > 1 / 1.5) return u"1 seconds";
  // Long exposures are rounded to a tenth: a value of -1.5 gives about 0.354 per second, 10 /
  // 0.354 rounds to 28, and the text is "2.8 seconds".
  return NumberText(std::round(10 / perSecond) / 10) + u" seconds";
}

}  // namespace sp
