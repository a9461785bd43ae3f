#include "media/convert/macAudioUtils.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/convert/PcmResampler.h"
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

SNDFILE* AsFile(void* file) { return static_cast<SNDFILE*>(file); }

}  // namespace

TStreamAudioFile::TStreamAudioFile(TStream* stream, bool ownsStream)
    : Stream(stream), OwnsStream(ownsStream) {
  if (!Stream) return;
  MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, 0, 0);
  // Ogg streams belong to the Ogg decoder; libsndfile's reader also leaks on damaged ones.
  char magic[4] = {};
  if (MusicTypes::STREAMWRAPPER->READ(Stream, magic, 4) == 4 && std::memcmp(magic, "OggS", 4) == 0)
    return;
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
  ReadAsFloat = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

void TStreamAudioFile::DISPOSE() {
  if (File) sf_close(AsFile(File));
  File = nullptr;
  if (OwnsStream) Free(Stream);
  Stream = nullptr;
  TRefObject::DISPOSE();
}

TStreamAudioFile::TFileType TStreamAudioFile::FILETYPE() const {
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
  if (!ReadAsFloat) return sf_readf_short(AsFile(File), out, frames);
  FloatBlock.resize(static_cast<size_t>(frames * ChannelCount));
  sf_count_t got = sf_readf_float(AsFile(File), FloatBlock.data(), frames);
  for (int64_t i = 0; i < got * ChannelCount; ++i) {
    float v = FloatBlock[static_cast<size_t>(i)];
    double scaled = std::isnan(v) ? 0.0 : std::clamp(v * 32768.0, -32768.0, 32767.0);
    out[i] = static_cast<int16_t>(std::lround(scaled));
  }
  return got;
}

bool TStreamAudioFile::SEEKFRAME(int64_t frame) {
  return File && sf_seek(AsFile(File), frame, SEEK_SET) == frame;
}

}  // namespace sp
