#include "media/convert/macAudioUtils.h"

#include <sndfile.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/convert/PcmResampler.h"
#include "media/info/MpegInfo3.h"
#include "media/info/OggHeaders.h"
#include "media/streams/MusicTypes.h"

namespace sp {

namespace {

TStream* AsStream(void* user) { return static_cast<TStream*>(user); }

sf_count_t VirtualLength(void* user) { return MusicTypes::STREAMWRAPPER->GETSIZE(AsStream(user)); }

sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user) {
  // The wrapper's origin 2 counts back from the end.
  switch (whence) {
    case SEEK_SET:
      return MusicTypes::STREAMWRAPPER->SETPOINTER(AsStream(user), offset, 0);
    case SEEK_CUR:
      return MusicTypes::STREAMWRAPPER->SETPOINTER(AsStream(user), offset, 1);
    default:
      return MusicTypes::STREAMWRAPPER->SETPOINTER(AsStream(user), -offset, 2);
  }
}

sf_count_t VirtualRead(void* ptr, sf_count_t count, void* user) {
  return MusicTypes::STREAMWRAPPER->READ(AsStream(user), ptr, count);
}

sf_count_t VirtualWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VirtualTell(void* user) { return MusicTypes::STREAMWRAPPER->GETPOINTER(AsStream(user)); }

SF_VIRTUAL_IO gVirtualIo = {VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};

// The same without seeks from the end: the MPEG decoder then takes the length as unknown and
// reads to the end of the data instead of stopping at its guess.
sf_count_t SeekNotFromEnd(sf_count_t offset, int whence, void* user) {
  return whence == SEEK_END ? -1 : VirtualSeek(offset, whence, user);
}
SF_VIRTUAL_IO gUnboundedIo = {VirtualLength, SeekNotFromEnd, VirtualRead, VirtualWrite,
                              VirtualTell};

SNDFILE* AsFile(void* file) { return static_cast<SNDFILE*>(file); }

bool IsMpegAudio(int subtype) {
  return subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II ||
         subtype == SF_FORMAT_MPEG_LAYER_III;
}

// The fold's order from the file's channel map; the WAVE order when there is none, or when it
// does not name all six of the fold's channels.
TFoldOrder SixChannelOrderOf(SNDFILE* file) {
  int map[6] = {};
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map, sizeof map) != SF_TRUE) return kWaveFoldOrder;
  // Each fold channel by the names a file may give it.
  const int names[6][2] = {{SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_FRONT_LEFT},
                           {SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_FRONT_CENTER},
                           {SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_FRONT_RIGHT},
                           {SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_SIDE_LEFT},
                           {SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_RIGHT},
                           {SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_LFE}};
  TFoldOrder order{};
  for (int slot = 0; slot < 6; ++slot) {
    const int* found = std::find_if(std::begin(map), std::end(map), [&](int name) {
      return name == names[slot][0] || name == names[slot][1];
    });
    if (found == std::end(map)) return kWaveFoldOrder;
    order[static_cast<size_t>(slot)] = static_cast<uint8_t>(found - std::begin(map));
  }
  return order;
}

// MPEG samples at libsndfile's own scale, precision and rounding (to nearest, ties to even), so
// that samples within range stay its own; beyond it they are clipped. NaN is silence.
void ClipMpegSamples(const float* in, int64_t count, int16_t* out) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f),
               high = _mm_set1_ps(32767.0f);
  auto scaled = [&](const float* p) {
    __m128 v = _mm_loadu_ps(p);
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(v, scale), low), high));
  };
  for (; i + 8 <= count; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packs_epi32(scaled(in + i), scaled(in + i + 4)));
#endif
  for (; i < count; ++i) {
    float v = in[i];
    float clipped = std::isnan(v) ? 0.0f : std::clamp(v * 32767.0f, -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>(std::lrint(clipped));
  }
}

}  // namespace

TStreamAudioFile::TStreamAudioFile(TStream* stream, bool ownsStream)
    : Stream(stream), OwnsStream(ownsStream) {
  if (!Stream) return;
  MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, 0, 0);
  // Ogg streams belong to the Ogg decoder or the wrapper library, by what they carry;
  // libsndfile's reader also leaks on damaged ones.
  char magic[4] = {};
  if (MusicTypes::STREAMWRAPPER->READ(Stream, magic, 4) == 4 &&
      std::memcmp(magic, "OggS", 4) == 0) {
    OggVorbis = OggHeaders::ISVORBISAUDIO(OggHeaders::READOGGSTREAMS(Stream));
    return;
  }
  MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, 0, 0);
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&gVirtualIo, SFM_READ, &info, Stream);
  if (!file) return;
  if (info.channels <= 0 || info.channels > 255 || !UsableSampleRate(info.samplerate) ||
      info.frames < 0) {
    sf_close(file);
    return;
  }
  File = file;
  Format = info.format;
  ChannelCount = info.channels;
  Rate = info.samplerate;
  Frames = info.frames;
  int subtype = Format & SF_FORMAT_SUBMASK;
  Mpeg = IsMpegAudio(subtype);
  ReadAsFloat = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE || Mpeg;
  if (ChannelCount == 6) SixChannelOrder = SixChannelOrderOf(file);
  // Without a VBR header libsndfile's length of MPEG audio is a guess from the first frame's bit
  // rate, and reading would stop at it: the frames are counted, and when there are more the file
  // is read without that limit.
  if ((Format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    int64_t counted = TMpegInfo::COUNTPCMFRAMES(Stream);
    if (counted > Frames + 1152) {
      if (REOPEN(true))
        Frames = counted;
      else
        REOPEN(false);
    }
  }
}

bool TStreamAudioFile::REOPEN(bool unbounded) {
  if (File) sf_close(AsFile(File));
  File = nullptr;
  ReadFrames = 0;
  MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, 0, 0);
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(unbounded ? &gUnboundedIo : &gVirtualIo, SFM_READ, &info, Stream);
  if (!file) return false;
  if (info.channels != ChannelCount || info.samplerate != Rate) {
    sf_close(file);
    return false;
  }
  File = file;
  Unbounded = unbounded;
  return true;
}

void TStreamAudioFile::DISPOSE() {
  if (File) sf_close(AsFile(File));
  File = nullptr;
  if (OwnsStream) Free(Stream);
  Stream = nullptr;
  TRefObject::DISPOSE();
}

TStreamAudioFile::TFileType TStreamAudioFile::FILETYPE() const {
  // Named though not opened: otherwise it would be taken for a kind only the wrapper library
  // reads, and that library loaded (a tenth of a second) only to hand the file back.
  if (OggVorbis) return kOgg;
  if (!File) return kNone;
  switch (Format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
      return kWave;
    case SF_FORMAT_MPEG:
      return kMpeg;
    case SF_FORMAT_OGG:
      return kOgg;
    default:
      return kOther;
  }
}

int32_t TStreamAudioFile::Channels() const { return ChannelCount; }
int32_t TStreamAudioFile::SampleRate() const { return Rate; }
int64_t TStreamAudioFile::PacketCount() const { return Frames; }

int64_t TStreamAudioFile::READFRAMES(int16_t* out, int64_t frames) {
  if (!File || frames <= 0) return 0;
  if (!ReadAsFloat) {
    sf_count_t got = sf_readf_short(AsFile(File), out, frames);
    ReadFrames += got;
    return got;
  }
  FloatBlock.resize(static_cast<size_t>(frames * ChannelCount));
  sf_count_t got = sf_readf_float(AsFile(File), FloatBlock.data(), frames);
  ReadFrames += got;
  const int64_t count = got * ChannelCount;
  if (Mpeg) {
    ClipMpegSamples(FloatBlock.data(), count, out);
    return got;
  }
  for (int64_t i = 0; i < count; ++i) {
    float v = FloatBlock[static_cast<size_t>(i)];
    double scaled = std::isnan(v) ? 0.0 : std::clamp(v * 32768.0, -32768.0, 32767.0);
    out[i] = static_cast<int16_t>(std::lround(scaled));
  }
  return got;
}

bool TStreamAudioFile::SEEKFRAME(int64_t frame) {
  if (!File) return false;
  if (!Unbounded) {
    if (sf_seek(AsFile(File), frame, SEEK_SET) != frame) return false;
    ReadFrames = frame;
    return true;
  }
  // A file of unknown length cannot seek: it is read again from the start up to the frame.
  if (frame < ReadFrames && !REOPEN(true)) return false;
  std::vector<float> skipped(static_cast<size_t>(4096 * ChannelCount));
  while (ReadFrames < frame) {
    sf_count_t got = sf_readf_float(AsFile(File), skipped.data(), std::min<int64_t>(4096, frame - ReadFrames));
    if (got <= 0) return false;
    ReadFrames += got;
  }
  return true;
}

}  // namespace sp
