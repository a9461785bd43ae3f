/*
 * Plays one sound through one device buffer, with fades, and works out when its last sample will
 * have been heard. INITIALIZE opens the decoder, SETPOSITION decodes the first stretch ahead and
 * PLAY starts the buffer, whose callbacks then pull the data: first the prepared stretch, later
 * fresh data through FILLBUFFER, with COPYSOUND applying the gain. When the source or a fade-out
 * ends, SETENDBUFFERPOS notes the remaining time and hands the instance to ChannelKiller, which
 * asks ISEND before freeing it. Lock guards the state shared with the callbacks; the decoder runs
 * outside it, which is why SETPOSITION needs an idle channel.
 */
#include "media/output/MusicChannel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/time/WPTIMEUTILS.h"
#include "media/convert/PcmResampler.h"
#include "media/output/ChannelKiller.h"
#include "media/output/MusicClasses.h"
#include "media/streams/MusicTypes.h"

namespace sp {

namespace {

// cbSize is left out of the comparison: the size of extra format data does not change how the
// samples lie.
bool SameLayout(const TWaveFormatEx& a, const TWaveFormatEx& b) {
  TWaveFormatEx x = a;
  x.cbSize = b.cbSize;
  return x == b;
}

int32_t FadeFrames(uint32_t rate, int32_t fadeMs) {
  // At least one frame, because callers divide by the result. 500 ms at 44100 Hz give 22050
  // frames; the product is taken in 64 bits, as a fade of a minute would overflow 32.
  return std::max<int32_t>(1, static_cast<int32_t>(int64_t{rate} * std::max(fadeMs, 0) / 1000));
}

}  // namespace

TWaveFormatEx TMusicChannel::PlayableFormat(const TWaveFormatEx& source) {
  TWaveFormatEx format = source;
  const bool plainPcm =
      source.wFormatTag == 1 && (source.wBitsPerSample == 8 || source.wBitsPerSample == 16);
  // Compressed or 24-bit sources keep their channels and rate but are decoded to 16 bits, the
  // widest sample COPYSOUND can fade.
  if (!plainPcm) format = PcmFormat(source.nChannels, source.nSamplesPerSec, 16);
  // The device plays mono and stereo only; anything else is mixed down to the output format.
  if ((format.nChannels != 1 && format.nChannels != 2) || !UsableSampleRate(format.nSamplesPerSec))
    format = DEFWAVEFORMAT;
  return format;
}

TMusicChannel::TMusicChannel(TChannelMusic* owner, TWaveOutDevice* device, const TMediaInfo& info)
    : Owner(owner), Info(info), Format(PlayableFormat(info.WaveFormat)) {
  BufferBytes = static_cast<int32_t>(Format.nAvgBytesPerSec * 2);
  FrameBytes = Format.nChannels * Format.wBitsPerSample / 8;
  if (device) Buffer.Reset(device->CREATEBUFFER(Format));
  Ok = static_cast<bool>(Buffer);
  // Without a device or buffer Ok stays false, and the playing methods, which use Buffer directly,
  // must not be called.
  if (!Ok) return;
  Buffer->OnFirstData = [this](TWaveOutBuffer*, uint8_t* data, int32_t n) { PREPLAYCALLBACK(data, n); };
  Buffer->OnPlayData = [this](TWaveOutBuffer*, uint8_t* data, int32_t n) { PLAYCALLBACK(data, n); };
  Buffer->OnFadeData = [this](TWaveOutBuffer*, uint8_t* data, int32_t n) { FADEOUTCALLBACK(data, n); };
  Buffer->OnQueuedFade = [this](TWaveOutBuffer*, uint8_t* data, int32_t n) {
    QUEUEDFADECALLBACK(data, n);
  };
  Buffer->OnStartFrames = [this](TWaveOutBuffer*) {
    return Plan.STARTFRAMES(ReadMixer(), Format.nSamplesPerSec);
  };
}

void TMusicChannel::DISPOSE() {
  // The buffer goes first: that ends its play thread, the only other user of the decoder.
  Buffer.Reset();
  // The converter reads from Stream, so it goes before the stream is released.
  Converter.Reset();
  if (Stream) {
    MusicTypes::STREAMWRAPPER->RELEASESTREAM(nullptr, Stream, ReleaseStream);
    Stream = nullptr;
  }
  TRefObject::DISPOSE();
}

bool TMusicChannel::INITIALIZE(const std::u16string& name) {
  FileName = name;
  TMusicPlayer* player = Owner ? Owner->GETOWNER() : nullptr;
  const bool composite = MusicTypes::CHECKSTREAMNAME && MusicTypes::CHECKSTREAMNAME(name);
  try {
    // Fetched before anything is opened, so that DISPOSE can release the stream with it.
    if (player) ReleaseStream = player->GETONRELEASESTREAM();
    if (!composite) {
      const TOnGetStream getStream = player ? player->GETONGETSTREAM() : TOnGetStream();
      TRef<TStream> stream =
          Info.Kind == kMediaMpeg && Info.DataOffset > 0
              ? MusicTypes::STREAMWRAPPER->GETSTREAM2(player, name, getStream, Info.DataOffset)
              : MusicTypes::STREAMWRAPPER->GETSTREAM(player, name, getStream);
      // From here on the channel owns the stream and DISPOSE gives it back, also when no converter
      // can be made for it.
      Stream = stream.Detach();
    }
    // Composite names get here without a stream, and so does a plain name for which none was
    // found.
    if (!Stream && WavConverter::ALLOCCOMPOSITECONVERTER) {
      Converter.Reset(WavConverter::ALLOCCOMPOSITECONVERTER(player, name, Info));
      if (Converter && !Converter->INITIALIZE(Info)) Converter.Reset();
    } else if (Stream && WavConverter::ALLOCWAVCONVERTER) {
      Converter.Reset(WavConverter::ALLOCWAVCONVERTER(Stream, name, Info));
    }
  } catch (...) {
    // An exception while opening counts as a sound that cannot be opened: the result is false.
    Converter.Reset();
  }
  if (!Converter) return false;
  if (!SameLayout(Converter->GetOutFormat(), Format)) Converter->SETRESAMPLEFORMAT(Format);
  // Checked again after asking for resampling: the sound is accepted only if the decoder now
  // delivers what the device buffer was created for.
  return SameLayout(Converter->GetOutFormat(), Format);
}

TMusicChannel::TState TMusicChannel::GetState() {
  std::lock_guard<std::mutex> hold(Lock);
  return State;
}

bool TMusicChannel::GetSourceEnded() {
  std::lock_guard<std::mutex> hold(Lock);
  return SourceEnded;
}

void TMusicChannel::SETPOSITION(int32_t ms) {
  if (!SP_ASSERT(GetState() == kIdle, "TMusicChannel.SetPosition: not idle")) return;
  {
    std::lock_guard<std::mutex> hold(Lock);
    BasePosition = ms;
  }
  Converter->SETPOSITION(ms);
  PrePlay.resize(static_cast<size_t>(Buffer->GETFIRSTBUFFERSIZE()));
  // Decoded ahead so that the first callback can start from ready data. A false result means the
  // source is used up, which PREPLAYCALLBACK has to know.
  const bool more = Converter->FILLOUTBUFFER(static_cast<int64_t>(PrePlay.size()));
  std::memcpy(PrePlay.data(), Converter->GetOutput()->GETDATA(), PrePlay.size());
  Converter->GetOutput()->DELETEDATA(static_cast<int64_t>(PrePlay.size()));
  HasPrePlay = true;
  std::lock_guard<std::mutex> hold(Lock);
  SourceEnded = !more;
}

int32_t TMusicChannel::GETPOSITION() {
  int32_t base;
  {
    std::lock_guard<std::mutex> hold(Lock);
    // Stopped, it plays only its fade and silence: its place in the source stays where it was.
    if (State == kStopping) return StoppedAt;
    base = BasePosition;
    // Asked to play but not yet started: it will start where it should be by then.
    if (State == kPlaying && !FirstFilled && Plan.GetAsked()) {
      if (FrameBytes <= 0) return base;
      // The length of the prepared sound in ms: 88200 bytes in frames of 4 bytes are 22050 frames,
      // at 44100 Hz 500 ms.
      const int64_t reach = int64_t{1000} * static_cast<int64_t>(PrePlay.size() / FrameBytes) /
                            std::max<uint32_t>(Format.nSamplesPerSec, 1);
      return base + Plan.PENDING(WPTIMEUTILS::TIMEGETTIME(), reach);
    }
  }
  // PREPLAYCALLBACK adds what it skipped to BasePosition, so a late start is already part of this
  // sum.
  return Buffer->GETTIMEPLAYED() + base;
}

std::optional<double> TMusicChannel::ReadMixer() {
  double mixer = 0;
  if (!Buffer->GETMIXERCLOCK(mixer)) return std::nullopt;
  return mixer;
}

void TMusicChannel::PLAYASKEDAT(uint32_t stamp, double lateMs, std::optional<double> mixerAtStamp) {
  if (!mixerAtStamp) mixerAtStamp = ReadMixer();
  // A nonzero answer is a seek in ms from the present position. SETPOSITION refuses it unless the
  // channel is idle, so this has to come before PLAY changes the state.
  if (const int32_t seek = Plan.ASK(stamp, lateMs, mixerAtStamp)) SETPOSITION(GETPOSITION() + seek);
}

void TMusicChannel::SETBUFFERVOLUME(float volume) { Buffer->SETVOLUME(volume); }

void TMusicChannel::PLAY(int32_t fadeMs) {
  if (!Plan.GetAsked()) PLAYASKEDAT(WPTIMEUTILS::TIMEGETTIME());
  // Without an earlier SETPOSITION the first stretch is prepared now, while the state is still
  // idle.
  if (!HasPrePlay) SETPOSITION(BasePosition);
  {
    // State and fade are set before the buffer starts, because its callbacks read them. With
    // fadeMs 0 there is one fade frame: the first frame is silent and the next has full level.
    std::lock_guard<std::mutex> hold(Lock);
    State = kPlaying;
    FadeInFrames = FadeFrames(Format.nSamplesPerSec, fadeMs);
    FadingIn = true;
    Gain = 0;
    GainStep = 1.0f / static_cast<float>(FadeInFrames);
  }
  Buffer->PLAY();
}

void TMusicChannel::STOP(int32_t fadeMs) {
  // Read before taking Lock, which GETPOSITION takes itself, and before the state changes, after
  // which it would return StoppedAt.
  const int32_t at = GETPOSITION();
  {
    std::lock_guard<std::mutex> hold(Lock);
    if (State != kStopping) StoppedAt = at;
    FadeOutFrames = FadeFrames(Format.nSamplesPerSec, fadeMs);
    FadingIn = false;
    // Gain is left alone, so a stop during a fade-in goes down from the level reached and is
    // silent sooner than a full fade.
    GainStep = 1.0f / static_cast<float>(FadeOutFrames);
    State = kStopping;
    StopRequested = true;
  }
  Buffer->STOP();
}

void TMusicChannel::PREPLAYCALLBACK(uint8_t* data, int32_t count) {
  // Sound that should have started when PLAY was asked for starts that much further in, so
  // that it keeps to the clock it was started by (opening and positioning a sound takes time).
  const auto size = static_cast<int32_t>(PrePlay.size());
  const TStartPlan::TSkip late = Plan.FIRSTDATA(ReadMixer(), WPTIMEUTILS::TIMEGETTIME(),
                                                Format.nSamplesPerSec, FrameBytes, size);
  const int32_t skip = late.Bytes;
  std::unique_lock<std::mutex> hold(Lock);
  BasePosition += late.Ms;
  FirstFilled = true;
  // With 8000 bytes prepared, 3000 of them skipped and 8000 asked for, 5000 come from PrePlay and
  // 3000 from the decoder.
  const int32_t n = std::min<int32_t>(count, size - skip);
  COPYSOUND(PrePlay.data() + skip, data, n);
  PrePlay.clear();
  PrePlay.shrink_to_fit();
  if (n < count && skip > 0 && !SourceEnded) {
    // What was skipped is made up from the decoder.
    hold.unlock();
    // FILLBUFFER takes Lock itself, hence the unlock before it.
    FILLBUFFER(data + n, count - n);
    return;
  }
  // Silence is 128 in unsigned 8-bit samples and 0 in signed 16-bit ones.
  if (n < count) std::memset(data + n, Format.wBitsPerSample == 8 ? 128 : 0, count - n);
  // The whole source fitted into the prepared stretch, so its end is noted here.
  if (SourceEnded && !Silent) {
    SETENDBUFFERPOS(count);
    Silent = true;
  }
}

void TMusicChannel::PLAYCALLBACK(uint8_t* data, int32_t count) { FILLBUFFER(data, count); }

void TMusicChannel::FADEOUTCALLBACK(uint8_t* data, int32_t count) {
  {
    std::lock_guard<std::mutex> hold(Lock);
    FadingOut = true;
    FadingIn = false;
  }
  // The device asks for fresh data from now on: the sound goes on, fading, until it is silent.
  FILLBUFFER(data, count);
}

void TMusicChannel::QUEUEDFADECALLBACK(uint8_t* data, int32_t count) {
  std::lock_guard<std::mutex> hold(Lock);
  // The data was copied with the gain of its time already: the fade starts from full level.
  if (!FadingOut && !Silent) Gain = 1.0f;
  FadingOut = true;
  FadingIn = false;
  GainStep = 1.0f / static_cast<float>(FadeOutFrames);
  // The source is paused meanwhile: only the fade itself is worked out, the rest is silence.
  const int32_t fade = std::min<int64_t>(count, int64_t{FadeOutFrames + 1} * FrameBytes);
  // Faded in place, source and target being the same memory. The stretch is one frame longer than
  // the fade has steps, which leaves room for rounding in GainStep.
  COPYSOUND(data, data, fade);
  if (fade < count) {
    if (Silent)
      std::memset(data + fade, Format.wBitsPerSample == 8 ? 128 : 0, count - fade);
    else
      COPYSOUND(data + fade, data + fade, count - fade);
  }
}

void TMusicChannel::FILLBUFFER(uint8_t* data, int32_t count) {
  {
    std::lock_guard<std::mutex> hold(Lock);
    // Once silent, the decoder is not asked any more.
    if (Silent) {
      std::memset(data, Format.wBitsPerSample == 8 ? 128 : 0, static_cast<size_t>(count));
      return;
    }
  }
  // Decoding runs without Lock, so that STOP and GETPOSITION on other threads need not wait for
  // it.
  const bool more = Converter->FILLOUTBUFFER(count);
  TLocalBuffer* output = Converter->GetOutput();
  std::lock_guard<std::mutex> hold(Lock);
  if (!more) SourceEnded = true;
  COPYSOUND(output->GETDATA(), data, count);
  output->DELETEDATA(count);
  // If a fade-out reached zero within this data, COPYSOUND has noted the end already and set
  // Silent.
  if (SourceEnded && !Silent) {
    SETENDBUFFERPOS(count);
    Silent = true;
  }
}

// Copies samples while applying the running fade; the caller holds Lock. Source and target may be
// the same memory when a fade is running.
void TMusicChannel::COPYSOUND(const uint8_t* source, uint8_t* data, int32_t count) {
  // A stop takes over from a fade-in that is still running, from the gain reached.
  if ((StopRequested || State == kStopping) && !FadingOut) {
    FadingOut = true;
    FadingIn = false;
    GainStep = 1.0f / static_cast<float>(FadeOutFrames);
  }
  if (!FadingIn && !FadingOut) {
    std::memcpy(data, source, static_cast<size_t>(count));
    return;
  }
  if (!SP_ASSERT(Format.wBitsPerSample == 8 || Format.wBitsPerSample == 16,
                 "TMusicChannel.CopySound: sample size")) {
    std::memcpy(data, source, static_cast<size_t>(count));
    return;
  }
  const int32_t channels = Format.nChannels;
  const int32_t frames = count / FrameBytes;
  for (int32_t f = 0; f < frames; ++f) {
    const int32_t at = f * FrameBytes;
    if (Format.wBitsPerSample == 8) {
      for (int32_t c = 0; c < channels; ++c) {
        // Scaled around the midpoint 128: a sample of 200 at gain 0.5 becomes 72 * 0.5 + 128 =
        // 164.
        const float v = (static_cast<float>(source[at + c]) - 128.0f) * Gain;
        data[at + c] = static_cast<uint8_t>(std::clamp(std::lround(v) + 128, 0L, 255L));
      }
    } else {
      for (int32_t c = 0; c < channels; ++c) {
        int16_t s;
        std::memcpy(&s, source + at + c * 2, 2);
        const auto v =
            static_cast<int16_t>(std::clamp(std::lround(s * Gain), -32768L, 32767L));
        std::memcpy(data + at + c * 2, &v, 2);
      }
    }
    // CONTROLVOLUME: one step of the fade per frame.
    if (FadingIn) {
      Gain += GainStep;
      if (Gain >= 1.0f) {
        Gain = 1.0f;
        FadingIn = false;
      }
    } else if (FadingOut && !Silent) {
      // After the fade has ended Gain stays at 0, so the frames left in this call come out silent.
      Gain -= GainStep;
      if (Gain <= 0) {
        Gain = 0;
        SETENDBUFFERPOS(count - at);
        Silent = true;
      }
    }
  }
  const int32_t rest = count - frames * FrameBytes;
  if (rest > 0) std::memset(data + frames * FrameBytes, 0, static_cast<size_t>(rest));
}

void TMusicChannel::SETENDBUFFERPOS(int32_t bytes) {
  auto measure = [this, bytes] {
    // Bytes still ahead of the play cursor plus those given, turned into time: 88200 bytes at
    // 176400 per second are 500 ms, and EndDelay becomes 520.
    const double queued = static_cast<double>(Buffer->GETCURSORDELTA()) + bytes;
    int32_t delay = static_cast<int32_t>(
        std::lround(1000.0 * queued / std::max<uint32_t>(Format.nAvgBytesPerSec, 1)));
    if (delay < 1) delay += 2000;
    EndDelay = delay + 20;
    EndStamp = WPTIMEUTILS::TIMEGETTIME();
  };
  if (EndDelay == -1) {
    measure();
    // Decided under Lock, as in DETACH, so either the killer or the detaching owner gets the
    // instance, not both. The killer holds a reference of its own.
    if (!HandedOver && !Detached) {
      HandedOver = true;
      ChannelKiller::ADDCHANNEL(this);
    }
  } else if (StopRequested) {
    measure();
  }
  StopRequested = false;
}

bool TMusicChannel::ISEND() {
  // A lost device plays nothing out: its cursor, which the delay was measured by, tells nothing.
  const bool lost = Buffer->GETLOST();
  std::lock_guard<std::mutex> hold(Lock);
  if (EndDelay < 0) return false;
  if (lost) return true;
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32.
  const uint32_t elapsed = WPTIMEUTILS::TIMEGETTIME() - EndStamp;
  return elapsed > static_cast<uint32_t>(EndDelay);
}

// Cuts the link to the owner, which OWNERLOCK guards. True means the killer has the instance and
// will free it without calling the owner; false means it will not be handed over any more and
// stays with the caller.
bool TMusicChannel::DETACH() {
  Owner = nullptr;
  std::lock_guard<std::mutex> hold(Lock);
  if (HandedOver) return true;
  Detached = true;
  return false;
}

}  // namespace sp
