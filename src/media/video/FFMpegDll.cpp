/*
 * Binds a video decoder library at run time and turns its raw calls into video access by frame
 * number and audio seeks by millisecond. GETVIDDLL hands out one shared, counted binding;
 * OPENSTREAM opens a file over the stream callbacks, then POSTOPEN works out the container kind
 * and frame rate that later seeks and frame numbers rest on. GETFRAME and SeekAudio keep their
 * state in the TVideoDataEx hung on the file, so both need a file that went through OPENSTREAM.
 * GETFRAME and AUDIOSEEK take no lock, so calls on one file must not overlap.
 */
#include "media/video/FFMpegDll.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numeric>

#include "base/core/wpExceptions.h"
#include "base/text/mvUTF8.h"
#include "media/streams/MusicTypes.h"


namespace sp {

namespace {

// Guards the shared instance and its count.
std::mutex CS;
// Serialises opening and closing of files and audio streams.
std::mutex OPENCS;
TFFMpegDll* FVIDDLL = nullptr;
int32_t FREFCOUNT = 0;

constexpr int32_t kSeekAhead = 30;  // requests this far ahead seek instead of decoding forward
constexpr int32_t kVideoSeekFlags = 9;
constexpr int32_t kAudioSeekFlags = 8;

// CREATE stores the addresses by position, so the order must be that of TWrapperEntryPoints'
// members. The assertion below catches a differing count, not a swapped pair.
const char* const kEntryNames[] = {
    "OpenMediaFile",     "OpenMediaFile2",   "CloseMediaFile",    "AllocBuffer",
    "AllocBufferWithData", "FreeBuffer",     "ConvertFrame",      "GetNextVideoFrame",
    "SeekFile",          "GetFormatName",    "Flush",             "FlushVideo",
    "GetFrameInfo",      "GetDtsPts",        "GetDtsPts2",        "GetAudioInfo",
    "OpenAudioStream",   "CloseAudioStream", "GetNextAudioFrame", "AfterAudioSeek",
    "GetCurrentPts",     "CreateVideoFile",  "CreateAudioFile",   "CreateVideoAudioFile"};
static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) * sizeof(void*) ==
              sizeof(TWrapperEntryPoints));

TVideoDataEx* ExOf(PVideoData data) { return static_cast<TVideoDataEx*>(data->PlayerData); }

bool Near(double a, double b) { return std::fabs(a - b) <= 0.001; }

constexpr double kFilm = 24000.0 / 1001.0;
constexpr double kNtsc = 30000.0 / 1001.0;

int64_t StartOf(const TVideoData& data, const TVideoDataEx& ex) {
  return ex.Kind == kContainerMpegTs ? 0 : data.StartTime;
}

// Reduces num/den to terms of at most `max` by continued fractions, as the decoder library does.
void Reduce(int64_t& num, int64_t& den, int64_t max) {
  int64_t a0n = 0, a0d = 1, a1n = 1, a1d = 0;
  bool negative = (num < 0) != (den < 0);
  int64_t n = std::llabs(num), d = std::llabs(den);
  int64_t g = std::gcd(n, d);
  if (g) {
    n /= g;
    d /= g;
  }
  if (n <= max && d <= max) {
    a1n = n;
    a1d = d;
    d = 0;
  }
  while (d) {
    int64_t x = n / d;
    int64_t nextDen = n - d * x;
    int64_t a2n = x * a1n + a0n, a2d = x * a1d + a0d;
    // The next convergent is too large, so its term is cut to the largest that fits, and the
    // result is taken only if it lies nearer than the last convergent. 355/113 with a max of 50
    // goes 3/1, 22/7; the term 16 is then cut to 2, giving 47/15, which is farther off, so 22/7
    // stays.
    if (a2n > max || a2d > max) {
      if (a1n) x = (max - a0n) / a1n;
      if (a1d) x = std::min(x, (max - a0d) / a1d);
      if (d * (2 * x * a1d + a0d) > n * a1d) {
        a1n = x * a1n + a0n;
        a1d = x * a1d + a0d;
      }
      break;
    }
    a0n = a1n;
    a0d = a1d;
    a1n = a2n;
    a1d = a2d;
    n = d;
    d = nextDen;
  }
  num = negative ? -a1n : a1n;
  den = a1d;
}

}  // namespace

namespace FFMpegDll {

std::u16string DEFMPEGDLLPATH;

// Kept mapped once loaded: the decoder libraries it pulls in keep process-wide state that must
// not vanish under their own registrations.
void* LOADLIBRARYW(const std::u16string& path) {
  return dlopen(WIDESTRINGTOUTF8(path).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

TFFMpegDll* GETVIDDLL(const std::u16string& path) {
  std::lock_guard hold(CS);
  if (!FVIDDLL) {
    // The path matters only to the call that loads the library. If CREATE throws, instance and
    // count stay as they were, and the next call tries again.
    FVIDDLL = TFFMpegDll::CREATE(path);
    FREFCOUNT = 1;  // the unit's own hold
  }
  // The first caller brings the count to 2, so its release leaves the library bound until
  // DoneUnit.
  ++FREFCOUNT;
  return FVIDDLL;
}

void RELEASEVIDDLL(TFFMpegDll*& dll) {
  TFFMpegDll* freed = nullptr;
  {
    std::lock_guard hold(CS);
    // The locks themselves live as long as the process: another thread may be waiting on them.
    if (FVIDDLL && --FREFCOUNT <= 0) {
      freed = FVIDDLL;
      FVIDDLL = nullptr;
      FREFCOUNT = 0;
    }
  }
  dll = nullptr;
  Free(freed);
}

int32_t SharedReferenceCount() {
  std::lock_guard hold(CS);
  return FVIDDLL ? FREFCOUNT : 0;
}

TContainerKind ContainerKindOf(const std::string& name) {
  if (name == "avi") return kContainerAvi;
  if (name == "matroska,webm") return kContainerMatroska;
  if (name == "mov,mp4,m4a,3gp,3g2,mj2") return kContainerMp4;
  if (name == "mpeg" || name == "mpegvideo") return kContainerMpeg;
  if (name == "flv") return kContainerFlv;
  if (name == "mpegts") return kContainerMpegTs;
  if (name == "asf") return kContainerAsf;
  return kContainerOther;
}

// With a time base of 1/90000, 25 frames a second and a start of 1,000,000 microseconds, stamp
// 180000 lies 1,000,000 microseconds past the start, so it is frame 25. Rounding to the nearest
// absorbs coarse stamps: at 23.976 frames a second, 42 ms comes to 1.007, frame 1.
int64_t FrameNumberOf(const TVideoData& data, int64_t timeStamp) {
  if (timeStamp == WRAPPER_NONE || data.VideoTimeBaseDen < 1 || data.FrameRateDen < 1) return -1;
  double start = data.StartTime == WRAPPER_NONE ? 0.0 : static_cast<double>(data.StartTime);
  double microseconds = static_cast<double>(timeStamp) / data.VideoTimeBaseDen *
                            data.VideoTimeBaseNum * 1000000.0 -
                        start;
  return std::llround(microseconds / 1000000.0 * data.FrameRateNum / data.FrameRateDen);
}

// Needs ex.Kind set beforehand. A rate marked variable, or already at the film or NTSC value, is
// kept; any other may give way to the stream's own rate.
void SettleFrameRate(TVideoData& data, TVideoDataEx& ex) {
  double rate = data.FrameRateDen >= 1 ? static_cast<double>(data.FrameRateNum) / data.FrameRateDen
                                       : 0.0;
  // Only a stream rate with both terms known can stand in for the rate.
  bool streamKnown = data.StreamFrameRateNum >= 1 && data.StreamFrameRateDen >= 1;
  double streamRate =
      streamKnown ? static_cast<double>(data.StreamFrameRateNum) / data.StreamFrameRateDen : 0.0;
  int32_t codec = data.CodecId;
  bool variable = false;
  if (codec != WRAPPER_CODEC_MPEG2 && rate > 100)
    variable = true;
  else if (codec == WRAPPER_CODEC_MSMPEG4V1 || codec == WRAPPER_CODEC_MSMPEG4V2 ||
           codec == WRAPPER_CODEC_MSMPEG4V3 || codec == WRAPPER_CODEC_MSVIDEO1)
    variable = true;
  if (ex.Kind == kContainerAvi && codec == WRAPPER_CODEC_MPEG4) variable = true;
  if (ex.Kind == kContainerMpegTs && codec == WRAPPER_CODEC_H264 && streamRate >= 50)
    variable = true;
  ex.VariableFrameRate = variable;

  if (!variable && !Near(rate, kFilm) && !Near(rate, kNtsc)) {
    // The stream rate can count ticks rather than pictures: 48000/1001 with 2 ticks per frame is
    // 23.976, so the film rate is set in exact terms.
    double perTick = data.TicksPerFrame >= 1 ? streamRate / data.TicksPerFrame : streamRate;
    if (streamKnown && Near(perTick, kFilm)) {
      data.FrameRateNum = 24000;
      data.FrameRateDen = 1001;
    } else if (streamKnown && Near(perTick, kNtsc)) {
      data.FrameRateNum = 30000;
      data.FrameRateDen = 1001;
    } else if (streamKnown && streamRate <= 130 &&
               (ex.Kind == kContainerMpeg || ex.Kind == kContainerFlv ||
                ex.Kind == kContainerMpegTs)) {
      data.FrameRateNum = data.StreamFrameRateNum;
      data.FrameRateDen =
          data.StreamFrameRateDen * (data.TicksPerFrame >= 1 ? data.TicksPerFrame : 1);
    }
  }
  // Duration is in microseconds: 10,000,000 at 25/1 gives 250 frames. This has to follow the
  // corrections above, or the count would use the old rate.
  if (data.FrameRateDen >= 1)
    data.FrameCount = std::llround(static_cast<double>(data.Duration) / data.FrameRateDen *
                                   data.FrameRateNum / 1000000.0);
  // StartOf adds StartTime to seek targets without testing for the none value, so that value must
  // be gone before the first seek.
  if (data.StartTime < 0) data.StartTime = 0;  // the none value included
}

TAspectRatio AspectRatioOf(int32_t width, int32_t height, int32_t sampleNum, int32_t sampleDen) {
  if (width == 1440 && height == 1080 && sampleNum == 0 && sampleDen == 1)
    return TAspectRatio::Wide;
  // The displayed shape decides first: 720x576 with 64:45 pixels reduces to 16/9 and is Wide.
  if (sampleNum >= 1 && height > 0 && sampleDen != 0) {
    int64_t num = static_cast<int64_t>(width) * sampleNum;
    int64_t den = static_cast<int64_t>(height) * sampleDen;
    Reduce(num, den, 1048576);
    if (den != 0) {
      double ratio = static_cast<double>(num) / den;
      if (Near(ratio, 16.0 / 9.0)) return TAspectRatio::Wide;
      if (Near(ratio, 4.0 / 3.0)) return TAspectRatio::Standard;
    }
  }
  // A ratio that misses both shapes is judged by the sample numerator alone: 720x480 with 10:11
  // gives 1.364 and still counts as Standard, 720x576 with 118:81 gives 1.821 and counts as Wide.
  switch (sampleNum) {
    case 8:
    case 10:
    case 16:
    case 59:
    case 256:
      return TAspectRatio::Standard;
    case 32:
    case 40:
    case 64:
    case 118:
      return TAspectRatio::Wide;
    default:
      return TAspectRatio::None;
  }
}

void InitUnit() {}

void DoneUnit() {
  // Drops the unit's own hold; callers still holding keep the binding alive.
  TFFMpegDll* own = FVIDDLL;
  // Released through a copy, since RELEASEVIDDLL nulls the variable it is given: FVIDDLL itself
  // would be lost while callers still hold the binding.
  if (own) RELEASEVIDDLL(own);
}

}  // namespace FFMpegDll

TFFMpegDll::TFFMpegDll(void* library, const TWrapperEntryPoints& entries)
    : Library(library),
      Entries(entries),
      Wrapper(TRef<TStreamWrapperClass>::Share(MusicTypes::STREAMWRAPPER)) {}

TFFMpegDll* TFFMpegDll::CREATE(const std::u16string& path) {
  std::u16string name = path.empty() ? FFMpegDll::DEFMPEGDLLPATH : path;
  if (name.empty()) throw TCommonException("");
  // dlopen searches the system's library folders for a name without a slash; an absolute path
  // names one file.
  std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(WIDESTRINGTOUTF8(name)));
  void* library = FFMpegDll::LOADLIBRARYW(UTF8TOWIDESTRING(absolute.string()));
  if (!library) throw TCommonException("");
  TWrapperEntryPoints entries{};
  auto* slots = reinterpret_cast<void**>(&entries);
  for (size_t i = 0; i < std::size(kEntryNames); ++i) {
    slots[i] = dlsym(library, kEntryNames[i]);
    if (!slots[i]) {
      dlclose(library);
      throw TCommonException("");
    }
  }
  return new TFFMpegDll(library, entries);
}

void TFFMpegDll::DISPOSE() {
  if (Library) dlclose(Library);
  Library = nullptr;
  Wrapper.Reset();
  TRefObject::DISPOSE();
}

// Answers null without a stream, when the library cannot open it, and for a file with neither
// video nor audio. A file it returns has passed POSTOPEN and must go to CLOSEFILE.
PVideoData TFFMpegDll::OPENSTREAM(const std::u16string& fileName, TStream* stream) {
  if (!stream) return nullptr;
  stream->SETPOSITION(0);
  std::lock_guard hold(OPENCS);
  // Floating-point traps are off on this platform, so the library needs no masking here.
  PVideoData data =
      Entries.OpenMediaFile(WIDESTRINGTOUTF8(fileName).c_str(), stream,
                            reinterpret_cast<const TWrapperStreamCallbacks*>(
                                &MusicTypes::GLOBAL_STREAMCALLBACKS));
  if (!data) return nullptr;
  if (data->VideoStreamIndex < 0 && !data->HasAudio) {
    Entries.CloseMediaFile(data);
    return nullptr;
  }
  POSTOPEN(data);
  return data;
}

void TFFMpegDll::POSTOPEN(PVideoData data) {
  // Video coded in 16-line blocks stores 1080 lines as 68 blocks, 1088 lines; the padding is cut
  // from the height.
  if (data->Height == 1088) data->Height = 1080;
  data->AudioBuffer = nullptr;
  auto* ex = new TVideoDataEx;
  data->PlayerData = ex;
  ex->Kind = FFMpegDll::ContainerKindOf(GETFORMATNAME(data));
  FFMpegDll::SettleFrameRate(*data, *ex);
}

void TFFMpegDll::CLOSEFILE(PVideoData data) {
  if (!data) return;
  std::lock_guard hold(OPENCS);
  delete ExOf(data);
  data->PlayerData = nullptr;
  // An audio stream left open must not leak its buffer.
  std::free(data->AudioBuffer);
  data->AudioBuffer = nullptr;
  Entries.CloseMediaFile(data);
}

// An exception from the library counts as a picture without a time stamp, so the answer is -1.
int32_t TFFMpegDll::DecodeOne(PVideoData data, TFrameData* frame, TWrapperSleepProc sleep) {
  int64_t pts = WRAPPER_NONE;
  try {
    pts = Entries.GetNextVideoFrame(data, frame, sleep);
  } catch (...) {
    pts = WRAPPER_NONE;
  }
  return static_cast<int32_t>(FFMpegDll::FrameNumberOf(*data, pts));
}

// The reverse of FrameNumberOf: frame 50 at 25 frames a second is 2,000,000 microseconds, stamp
// 180000 in a 1/90000 base with a start of 0. Without a rate or time base nothing moves, and the
// caller decodes from where the decoder stands.
void TFFMpegDll::SeekVideoToFrame(PVideoData data, int32_t frame) {
  if (data->FrameRateNum < 1 || data->VideoTimeBaseNum < 1) return;
  double microseconds = static_cast<double>(frame) * data->FrameRateDen / data->FrameRateNum *
                            1000000.0 +
                        static_cast<double>(StartOf(*data, *ExOf(data)));
  int64_t ts = std::llround(microseconds * data->VideoTimeBaseDen /
                            (data->VideoTimeBaseNum * 1000000.0));
  Entries.SeekFile(data, data->VideoStreamIndex, ts, kVideoSeekFlags);
}

// Answers the number of the picture left in the buffer, which can lie past the index where time
// stamps have gaps. Requested and Decoded, kept per file, decide between leaving the buffer alone,
// decoding forward and seeking.
int32_t TFFMpegDll::GETFRAME(PVideoData data, int32_t index, TFrameData* frame,
                             TWrapperSleepProc sleep, bool /*flag*/) {
  TVideoDataEx* ex = ExOf(data);
  int32_t& r = ex->Requested;
  int32_t& c = ex->Decoded;
  bool mustSeek = std::exchange(ex->SeekNext, false);
  // After a request for 10 that landed on 13, requests for 11, 12 and 13 are served without
  // decoding.
  if (!mustSeek && r <= index && (index < c || (index == c && r < index))) {
    // The picture in the buffer already serves this index: it lies past the index, or it is the
    // index's own picture, reached for an earlier index over a gap in the time stamps.
  } else if (!mustSeek && index == c) {
    r = index;
    c = DecodeOne(data, frame, sleep);
  } else if (!mustSeek && c < index && index < c + kSeekAhead) {
    // From 10, a request for 13 decodes up to three pictures and stops early if one lands past 13;
    // a request for 40 is 30 ahead and seeks instead.
    for (int32_t n = index - c; n > 0; --n) {
      c = DecodeOne(data, frame, sleep);
      if (c > index) break;
    }
    r = index;
  } else {
    Entries.FlushVideo(data);
    SeekVideoToFrame(data, std::max(index, 0));
    r = index;
    // Stop at the first picture at or past the index, so that it is the one in the buffer.
    int32_t previous = INT32_MIN;
    // The seek may land before the index, so pictures are decoded until it is reached. A number
    // that repeats also ends the loop, so failing decodes, each -1, cannot keep it running.
    do {
      previous = c;
      c = DecodeOne(data, frame, sleep);
    } while (c < r && c != previous);
  }
  data->FrameCursor = c;
  return c;
}

int32_t TFFMpegDll::GETFRAMENUMBER(PVideoData data) {
  return static_cast<int32_t>(FFMpegDll::FrameNumberOf(
      *data, Entries.GetCurrentPts(data, data->VideoStreamIndex)));
}

int32_t TFFMpegDll::CONVERT(PVideoData data, TFrameData* source, TFrameData* dest,
                            int32_t sourceFormat, int32_t destFormat) {
  return Entries.ConvertFrame(data, source, dest, sourceFormat, destFormat);
}

// The first call, without a buffer, asks for the length; the second gets room for the closing
// zero. The name is cut at the first zero, since a stray one would break the exact comparison in
// ContainerKindOf.
std::string TFFMpegDll::GETFORMATNAME(PVideoData data) {
  int32_t length = Entries.GetFormatName(data, nullptr, 0, 0);
  if (length <= 0) return {};
  std::string name(static_cast<size_t>(length) + 1, '\0');
  Entries.GetFormatName(data, name.data(), length + 1, 0);
  name.resize(std::min(static_cast<size_t>(length), name.find('\0')));
  return name;
}

int32_t TFFMpegDll::OPENAUDIOSTREAM(PVideoData data, int32_t index) {
  std::lock_guard hold(OPENCS);
  int32_t n = Entries.OpenAudioStream(data, index);
  if (n > 0) {
    double start = data->StartTime == WRAPPER_NONE ? 0.0 : static_cast<double>(data->StartTime);
    SeekAudio(data, std::floor(start / 1000.0));
    // A buffer from an earlier open is reused. It comes from calloc, so it has to go back through
    // std::free.
    if (!data->AudioBuffer)
      data->AudioBuffer = static_cast<uint8_t*>(std::calloc(WRAPPER_AUDIO_BUFFER_SIZE, 1));
  }
  return n;
}

void TFFMpegDll::CLOSEAUDIOSTREAM(PVideoData data) {
  std::lock_guard hold(OPENCS);
  Entries.CloseAudioStream(data);
  std::free(data->AudioBuffer);
  // Null keeps CLOSEFILE from freeing the buffer twice and makes GETNEXTAUDIOFRAME answer 0.
  data->AudioBuffer = nullptr;
}

int32_t TFFMpegDll::GETNEXTAUDIOFRAME(PVideoData data) {
  if (!data->AudioBuffer) return 0;
  int32_t size = 0;
  Entries.GetNextAudioFrame(data, data->AudioBuffer, &size);
  return size;
}

void TFFMpegDll::AUDIOSEEK(PVideoData data, double ms) {
  Entries.Flush(data);
  SeekAudio(data, ms);
}

// The target is the wanted time in the audio stream's time base: 1500 ms with a start of 0 and a
// 1/48000 base is 72000.
void TFFMpegDll::SeekAudio(PVideoData data, double ms) {
  if (data->AudioTimeBaseNum == 0) return;
  TVideoDataEx* ex = ExOf(data);
  double microseconds = ms * 1000.0 + static_cast<double>(StartOf(*data, *ex));
  int64_t target = std::llround(microseconds * data->AudioTimeBaseDen /
                                (data->AudioTimeBaseNum * 1000000.0));
  int32_t audio = data->AudioStreamIndex;
  // The way to seek is settled once per file, at its first seek. Containers without a fixed choice
  // are tried with a seek to 0: success picks the direct seek by stamp, failure the seek by time.
  if (ex->AudioSeekMode == 0) {
    if (ex->Kind == kContainerMatroska)
      ex->AudioSeekMode = 2;
    else if (ex->Kind == kContainerAsf)
      ex->AudioSeekMode = 3;
    else
      ex->AudioSeekMode = Entries.SeekFile(data, audio, 0, kAudioSeekFlags) >= 0 ? 1 : 2;
  }
  auto position = [&] { return Entries.GetCurrentPts(data, audio); };
  switch (ex->AudioSeekMode) {
    case 1:
      Entries.SeekFile(data, audio, target, kAudioSeekFlags);
      break;
    case 2: {
      // Seek by time and back off while the landing lies after the target; then step up to it.
      // The landing is read on the audio stream: a file without video has no other.
      double at = microseconds;
      // Each retry aims one percent earlier: 100 s, then 99 s, then 98.01 s.
      for (int i = 0; i < 101; ++i) {
        Entries.SeekFile(data, -1, std::llround(at), 0);
        int64_t landed = position();
        if (landed == WRAPPER_NONE || landed <= target) break;
        at *= 0.99;
      }
      // At the start nothing lies before the target: the first packets may carry time stamps
      // before it (the codec's pre-roll, which the decoder drops itself) and are not stepped over.
      if (ms <= 0) break;
      int64_t last = position();
      // Steps until the position is within one unit of the target; a hundred steps in a row
      // without movement, or a refused step, end it.
      for (int still = 0, step = 0; still < 100; ++step) {
        if (last != WRAPPER_NONE && last >= target - 1) break;
        if (!Entries.AfterAudioSeek(data, step == 0 ? 0 : 1)) break;
        int64_t now = position();
        still = now == last ? still + 1 : 0;
        last = now;
      }
      break;
    }
    case 3: {
      Entries.SeekFile(data, audio, target, kAudioSeekFlags);
      Entries.AfterAudioSeek(data, 0);
      int64_t last = position();
      // An unknown or unmoved position also ends the stepping, which has no count to stop it.
      while (last != WRAPPER_NONE && last < target) {
        Entries.AfterAudioSeek(data, 1);
        int64_t now = position();
        if (now == last) break;
        last = now;
      }
      break;
    }
  }
}

bool TFFMpegDll::GETAUDIOINFO(PVideoData data, int32_t index, TAudioInfo& info) {
  // Cleared first so that a value left by the caller is not taken for the library's; a depth still
  // 0 is answered as 16, even when the call failed.
  info.BitsPerSample = 0;
  bool ok = Entries.GetAudioInfo(data, index, &info) != 0;
  if (info.BitsPerSample == 0) info.BitsPerSample = 16;
  return ok;
}

// Two comment marks settle the answer without decoding, and other AVI and Matroska files are
// answered as not interlaced. For the rest, up to three pictures from the start are decoded until
// one is flagged interlaced, which moves the decoder and resets FrameCursor.
bool TFFMpegDll::ISINTERLACED(PVideoData data, int32_t& fieldOrder) {
  TVideoDataEx* ex = ExOf(data);
  std::string comment = data->Comment ? data->Comment : "";
  if (comment == "Morvel_ITFA") {
    fieldOrder = 1;
    return true;
  }
  if (comment == "Morvel_ITFB") {
    fieldOrder = 0;
    return true;
  }
  fieldOrder = 0;
  if (ex->Kind == kContainerAvi || ex->Kind == kContainerMatroska) return false;
  TFrameData* frame = Entries.AllocBuffer(data, data->PixelFormat);
  if (!frame) return false;
  data->FrameCursor = -1;
  SeekVideoToFrame(data, 0);
  bool interlaced = false;
  for (int i = 0; i < 3 && !interlaced; ++i) {
    int32_t number = DecodeOne(data, frame, nullptr);
    if (i == 0) ex->LastFrameNumber = number;
    Entries.GetFrameInfo(frame);
    fieldOrder = frame->FieldOrder;
    interlaced = frame->Interlaced != 0;
  }
  // The loop leaves the last picture's field order behind, which must not reach the caller with a
  // false answer.
  if (!interlaced) fieldOrder = 0;
  Entries.FreeBuffer(frame);
  // The probe moved the decoder; the next frame request finds its place by seeking.
  ex->SeekNext = true;
  return interlaced;
}

TAspectRatio TFFMpegDll::GETASPECTRATIO(PVideoData data) {
  return FFMpegDll::AspectRatioOf(data->Width, data->Height, data->SampleAspectNum,
                                  data->SampleAspectDen);
}

}  // namespace sp
