/*
 * Produces audio files and in-memory byte images of known content, and decodes files back through
 * the libraries as a reference. Samples are interleaved, so a vector's length is frames times
 * channels. The RIFF and MPEG builders touch no disk and can be joined end to end before
 * WriteBytes stores them. The MPEG ones compute header word and frame length separately from the
 * same MpegFrame, and the two must agree for a parser to step from frame to frame. Failures to
 * open a file in the libsndfile and libvorbisfile helpers throw; ReadBytes and WriteBytes report
 * nothing.
 */
#include "SoundFiles.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace sp::test {

// Stereo at 440 Hz gives 440 on the left and 880 on the right, so swapped or mixed channels show.
// The default amplitude peaks near 16384; above 1.0 the value no longer fits int16_t.
Samples Sine(int frames, int channels, int rate, double frequency, double amplitude) {
  Samples out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(
          amplitude * 32767.0 * std::sin(2 * std::numbers::pi * frequency * (c + 1) * i / rate)));
  return out;
}

namespace {

int SndfileFormat(SoundKind kind) {
  switch (kind) {
    case SoundKind::Wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundKind::Wav8: return SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    case SoundKind::Wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case SoundKind::WavFloat: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case SoundKind::WavAdpcm: return SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM;
    case SoundKind::Ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundKind::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

}  // namespace

void WriteSoundFile(const std::string& path, SoundKind kind, const Samples& frames, int channels,
                    int rate) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = SndfileFormat(kind);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // No handle exists after a failed open, so the null argument asks for the library's last open
  // error.
  if (!file) throw std::runtime_error(std::string("sf_open for writing: ") + sf_strerror(nullptr));
  if (kind == SoundKind::Mp3) {
    // Constant bit rate, so that a file without its LAME tag still tells its duration.
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
  }
  // Counts whole frames: 7 samples in 2 channels make 3 frames, and the odd sample is not written.
  // `channels` must be at least 1.
  sf_count_t count = static_cast<sf_count_t>(frames.size() / channels);
  // libsndfile's floats for float files and its MPEG encoder (shorts go in unscaled, or garbled),
  // in pieces: its Vorbis writer takes a whole write onto the stack.
  bool asFloat = kind == SoundKind::WavFloat || kind == SoundKind::Ogg || kind == SoundKind::Mp3;
  constexpr sf_count_t kPiece = 4096;
  std::vector<float> scaled(static_cast<size_t>(kPiece * channels));
  sf_count_t written = 0;
  // 10000 frames go out as 4096, 4096 and 1808; `scaled` is reused, and only its first n *
  // channels values count in a piece.
  for (sf_count_t at = 0; at < count; at += kPiece) {
    sf_count_t n = std::min(kPiece, count - at);
    const int16_t* piece = frames.data() + at * channels;
    if (asFloat) {
      for (sf_count_t i = 0; i < n * channels; ++i)
        scaled[static_cast<size_t>(i)] = static_cast<float>(piece[i] / 32768.0);
      written += sf_writef_float(file, scaled.data(), n);
    } else {
      written += sf_writef_short(file, piece, n);
    }
  }
  // Closed before the count is checked, so the handle is released even when the throw follows.
  sf_close(file);
  if (written != count) throw std::runtime_error("libsndfile wrote less");
}

// Stream buffer iterators skip no whitespace, so every byte arrives. A file that cannot be opened
// yields an empty vector.
FileBytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the file can be reopened as soon
// as this returns.
void WriteBytes(const std::string& path, const FileBytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Samples SndfileDecode(const std::string& path, int* channels, int* rate) {
  // Zeroed because libsndfile expects format 0 when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw std::runtime_error(std::string("sf_open: ") + sf_strerror(nullptr));
  Samples out;
  std::vector<int16_t> block(4096 * static_cast<size_t>(info.channels));
  for (;;) {
    sf_count_t got = sf_readf_short(file, block.data(), 4096);
    if (got <= 0) break;
    // `got` counts frames, not samples, hence the factor; the last block is usually partly filled.
    out.insert(out.end(), block.begin(), block.begin() + got * info.channels);
  }
  sf_close(file);
  if (channels) *channels = info.channels;
  if (rate) *rate = info.samplerate;
  return out;
}

Samples VorbisDecode(const std::string& path, int* channels, int* rate) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) throw std::runtime_error("ov_fopen failed");
  vorbis_info* vi = ov_info(&vf, -1);
  if (channels) *channels = vi->channels;
  if (rate) *rate = static_cast<int>(vi->rate);
  Samples out;
  char buffer[4096];
  int section = 0;
  for (;;) {
    // The arguments 0, 2, 1 ask for little-endian, 2-byte, signed samples. `got` is in bytes, so
    // 4096 bytes become 2048 samples, and an error code ends the loop just as the end of the
    // stream does.
    long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    if (got <= 0) break;
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(got) / 2);
    std::memcpy(out.data() + at, buffer, static_cast<size_t>(got));
  }
  ov_clear(&vf);
  return out;
}

// Overwrites in place and never grows the vector: at + 4 must not exceed its size.
void PutLe32(FileBytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

namespace {

void AppendLe(FileBytes& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The size field leaves out the pad byte: a 3-byte payload stores 3 but takes 12 bytes with its
// header and pad. Without `padOdd` the next chunk starts at an odd offset.
void AppendChunk(FileBytes& out, const std::string& id, const FileBytes& payload, bool padOdd) {
  out.insert(out.end(), id.begin(), id.end());
  AppendLe(out, static_cast<uint32_t>(payload.size()), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (padOdd && payload.size() % 2) out.push_back(0);
}

}  // namespace

// The fmt fields are written as given, without being checked against each other, so contradictory
// headers can be built too.
FileBytes MakeRiff(const RiffField& fmt, const FileBytes& data, const std::vector<RiffChunk>& before,
                   bool padOdd) {
  FileBytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  FileBytes fmtBytes;
  AppendLe(fmtBytes, fmt.Tag, 2);
  AppendLe(fmtBytes, fmt.Channels, 2);
  AppendLe(fmtBytes, fmt.Rate, 4);
  AppendLe(fmtBytes, fmt.ByteRate, 4);
  AppendLe(fmtBytes, fmt.BlockAlign, 2);
  AppendLe(fmtBytes, fmt.Bits, 2);
  AppendChunk(out, "fmt ", fmtBytes, padOdd);
  for (const RiffChunk& c : before) AppendChunk(out, c.Id, c.Payload, padOdd);
  AppendChunk(out, "data", data, padOdd);
  // Patched last, when the total is known; the RIFF size excludes its own 8-byte header. Four data
  // bytes make a 48-byte file that stores 40.
  PutLe32(out, 4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

namespace {

// In kbit/s, indexed by version group (MPEG-1, then 2 and 2.5), layer - 1 and bit rate index.
// Indexes 0 and 15 hold 0 and give no usable frame length.
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

}  // namespace

// RateIndex must be 0 to 2. Index 0 gives 44100, 22050 or 11025 for versions 1, 2 and 25.
int MpegSampleRate(const MpegFrame& f) {
  static const int base[3] = {44100, 48000, 32000};
  return base[f.RateIndex] / (f.Version == 1 ? 1 : f.Version == 2 ? 2 : 4);
}

int MpegSamplesPerFrame(const MpegFrame& f) {
  if (f.Layer == 1) return 384;
  if (f.Layer == 2) return 1152;
  return f.Version == 1 ? 1152 : 576;
}

int MpegFrameLength(const MpegFrame& f) {
  int kbps = kBitRates[f.Version == 1 ? 0 : 1][f.Layer - 1][f.BitRateIndex];
  int rate = MpegSampleRate(f);
  if (f.Layer == 1) return (12 * kbps * 1000 / rate + (f.Padding ? 1 : 0)) * 4;
  // The default frame gives 144 * 128000 / 44100 = 417 bytes, 418 with padding.
  return MpegSamplesPerFrame(f) / 8 * kbps * 1000 / rate + (f.Padding ? 1 : 0);
}

// Version and layer are stored as codes: version 1 as 3, 2 as 2, 25 as 0, and layer III as 1. Bit
// 16 set means no CRC follows the header. The default frame gives 0xFFFB9000.
uint32_t MpegHeaderWord(const MpegFrame& f) {
  uint32_t version = f.Version == 1 ? 3 : f.Version == 2 ? 2 : 0;
  uint32_t layer = static_cast<uint32_t>(4 - f.Layer);
  return 0xFFE00000u | (version << 19) | (layer << 17) | (1u << 16) |
         (static_cast<uint32_t>(f.BitRateIndex) << 12) | (static_cast<uint32_t>(f.RateIndex) << 10) |
         ((f.Padding ? 1u : 0u) << 9) | ((f.Mono ? 3u : 0u) << 6);
}

// The header goes in high byte first, so the sync bits lead. The frame length must be at least 4
// to hold it.
FileBytes MpegFrames(const MpegFrame& f, int count) {
  FileBytes out;
  int length = MpegFrameLength(f);
  uint32_t word = MpegHeaderWord(f);
  for (int i = 0; i < count; ++i) {
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(length), 0);
    for (int b = 0; b < 4; ++b) out[at + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
  }
  return out;
}

FileBytes XingFrame(const MpegFrame& f, uint32_t frames, uint32_t bytes) {
  FileBytes out = MpegFrames(f, 1);
  // The Xing tag sits right after the layer III side information, whose size depends on version
  // and channel mode. For MPEG-1 stereo the tag is at offset 36, the frame count at 44 and the
  // byte count at 48, so the frame needs at least 52 bytes.
  int sideInfo = f.Version == 1 ? (f.Mono ? 17 : 32) : (f.Mono ? 9 : 17);
  size_t at = 4 + static_cast<size_t>(sideInfo);
  // The trailing 3 is the flags word: bit 0 announces the frame count, bit 1 the byte count, in
  // that order.
  const uint8_t tag[8] = {'X', 'i', 'n', 'g', 0, 0, 0, 3};
  std::memcpy(out.data() + at, tag, 8);
  for (int b = 0; b < 4; ++b) {
    out[at + 8 + b] = static_cast<uint8_t>(frames >> (24 - 8 * b));
    out[at + 12 + b] = static_cast<uint8_t>(bytes >> (24 - 8 * b));
  }
  return out;
}

FileBytes Id3v2Tag(int size) {
  FileBytes out = {'I', 'D', '3', 3, 0, 0};
  // The size is stored as four 7-bit groups, so no size byte has its top bit set and looks like
  // MPEG sync: 300 becomes 0, 0, 2, 44. It excludes the 10 header bytes and must stay below 2^28.
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
  out.resize(out.size() + static_cast<size_t>(size), 0);
  return out;
}

// Readers look for this tag in the last 128 bytes of a file, so it has to be appended after
// everything else.
FileBytes Id3v1Tag() {
  FileBytes out(128, 0);
  out[0] = 'T';
  out[1] = 'A';
  out[2] = 'G';
  return out;
}

}  // namespace sp::test
