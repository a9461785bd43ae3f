// Sound files made for the media tests, fuzzers and benchmarks: PCM sample generators, WAVE, Ogg
// Vorbis and MP3 files written with libsndfile, hand-made RIFF and MPEG frames, and reference
// decodes by libsndfile and libvorbisfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sp::test {

using Samples = std::vector<int16_t>;
using FileBytes = std::vector<uint8_t>;

// Interleaved 16-bit frames of a sine per channel (channel c at frequency * (c + 1)).
Samples Sine(int frames, int channels, int rate, double frequency, double amplitude = 0.5);

// libsndfile's major and minor format codes, spelled out so that users need no sndfile.h.
enum class SoundKind { Wav16, Wav8, Wav24, WavFloat, WavAdpcm, Ogg, Mp3 };

// A whole file of the given kind holding the frames (for lossy kinds, what the encoder made of
// them). The file goes to path.
void WriteSoundFile(const std::string& path, SoundKind kind, const Samples& frames, int channels,
                    int rate);
FileBytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const FileBytes& bytes);

// libsndfile's own decode as 16-bit frames; channels and rate reported back.
Samples SndfileDecode(const std::string& path, int* channels = nullptr, int* rate = nullptr);
// libvorbisfile's own decode (ov_read, 16-bit little-endian signed).
Samples VorbisDecode(const std::string& path, int* channels = nullptr, int* rate = nullptr);

// A RIFF WAVE file: a "fmt " chunk of the given fields, then the extra chunks in order (each with
// its pad byte when `padOdd`), then "data" holding `data`.
struct RiffField {
  uint16_t Tag = 1;
  uint16_t Channels = 2;
  uint32_t Rate = 44100;
  uint32_t ByteRate = 176400;
  uint16_t BlockAlign = 4;
  uint16_t Bits = 16;
};
struct RiffChunk {
  std::string Id;
  FileBytes Payload;
};
FileBytes MakeRiff(const RiffField& fmt, const FileBytes& data,
                   const std::vector<RiffChunk>& before = {}, bool padOdd = true);
void PutLe32(FileBytes& bytes, size_t at, uint32_t value);

// MPEG frame header bytes; version 1, 2 or 25; layer 1..3; bitRateIndex and rateIndex as stored.
struct MpegFrame {
  int Version = 1;
  int Layer = 3;
  int BitRateIndex = 9;  // 128 kbit/s for MPEG-1 layer III
  int RateIndex = 0;     // 44100 for MPEG-1
  bool Padding = false;
  bool Mono = false;
};
uint32_t MpegHeaderWord(const MpegFrame& frame);
// The frame's length in bytes by the standard's tables.
int MpegFrameLength(const MpegFrame& frame);
int MpegSamplesPerFrame(const MpegFrame& frame);
int MpegSampleRate(const MpegFrame& frame);
// `count` frames of that header with silent (zero) payload.
FileBytes MpegFrames(const MpegFrame& frame, int count);
// A first frame that carries a Xing header counting `frames` frames and `bytes` bytes.
FileBytes XingFrame(const MpegFrame& frame, uint32_t frames, uint32_t bytes);
// An ID3v2 tag of `size` payload bytes.
FileBytes Id3v2Tag(int size);
// An ID3v1 tag (128 bytes).
FileBytes Id3v1Tag();

}  // namespace sp::test
