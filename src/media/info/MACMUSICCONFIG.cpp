/*
 * Describes a stream by the type and PCM figures TStreamAudioFile reports, after sorting out what
 * others should read. Ogg goes straight to the previous hook; anything else but MPEG and WAVE is
 * offered to the wrapper library first. InitUnit must have saved that previous hook, or such
 * streams are refused.
 */
#include "media/info/MACMUSICCONFIG.h"

#include <cmath>
#include <limits>

#include "media/convert/FFMpegConverter.h"
#include "media/convert/macAudioUtils.h"

namespace sp::MACMUSICCONFIG {

namespace {

MediaInfoExtractor3::TGetMediaInfoFunc gPrevious = nullptr;

// Empties the info first, so nothing a refused reader filled in reaches the previous hook.
bool AskPrevious(TStream* stream, const std::u16string& name, TMediaInfo& info) {
  info = TMediaInfo();
  return gPrevious && gPrevious(stream, name, info);
}

}  // namespace

bool GETMEDIAINFO(TStream* stream, const std::u16string& name, TMediaInfo& info) {
  TRef<TStreamAudioFile> file(new TStreamAudioFile(stream, false));
  TStreamAudioFile::TFileType type = file->FILETYPE();
  // Ogg Vorbis keeps to its own decoder.
  if (type == TStreamAudioFile::kOgg) {
    file.Reset();
    return AskPrevious(stream, name, info);
  }
  // What libsndfile cannot open, and kinds it has no own number for, the wrapper library may read.
  if (type == TStreamAudioFile::kNone || (type != TStreamAudioFile::kMpeg &&
                                          type != TStreamAudioFile::kWave)) {
    info = TMediaInfo();
    if (FFMpegConverter::GETWRAPPERMEDIAINFO(stream, name, info)) return true;
    info = TMediaInfo();
    // A type that libsndfile did open, such as FLAC, goes on below when the wrapper refuses it and
    // is described as kMediaOther.
    if (type == TStreamAudioFile::kNone) {
      file.Reset();
      return AskPrevious(stream, name, info);
    }
  }
  info.Kind = type == TStreamAudioFile::kMpeg   ? kMediaMpeg
              : type == TStreamAudioFile::kWave ? kMediaPcmWave
                                                : kMediaOther;
  uint32_t rate = static_cast<uint32_t>(file->SampleRate());
  info.WaveFormat = PcmFormat(static_cast<uint16_t>(file->Channels()), rate);
  info.WaveFormat.cbSize = 18;
  info.DataOffset = 0;
  // Counts decoded PCM, not stored bytes: 44100 frames of 16-bit stereo at 4 bytes each give
  // 176400, and at 44100 Hz a Duration of 1000.
  int64_t bytes = file->PacketCount() * info.WaveFormat.nBlockAlign;
  info.DataSize = static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
  info.Duration = static_cast<int32_t>(std::min<int64_t>(
      std::llround(static_cast<double>(file->PacketCount()) * 1000.0 / rate),
      std::numeric_limits<int32_t>::max()));
  return true;
}

void InitUnit() {
  gPrevious = MediaInfoExtractor3::GETMEDIAINFOFUNC;
  MediaInfoExtractor3::GETMEDIAINFOFUNC = GETMEDIAINFO;
}

void DoneUnit() {
  MediaInfoExtractor3::GETMEDIAINFOFUNC = gPrevious;
  gPrevious = nullptr;
}

}  // namespace sp::MACMUSICCONFIG
