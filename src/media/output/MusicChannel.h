// One playing instance of a sound: pulls PCM from its decoder into a wave-out buffer, with a
// linear fade-in when it starts and a fade-out when it stops, and hands itself to the channel
// killer once its last sample is queued.
//
// Threads: the owning channel calls PLAY, STOP, SETPOSITION, GETPOSITION and SETBUFFERVOLUME
// under its own lock; the buffer's play thread runs the three data callbacks; the channel killer
// asks ISEND. Lock guards the state the play thread shares with the others.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/audio/WaveOutDevice.h"
#include "media/convert/WavConverter.h"
#include "media/info/MediaInfoExtractor3.h"
#include "media/output/StartPlan.h"
#include "media/streams/MusicTypes.h"

namespace sp {

class TChannelMusic;

class TMusicChannel : public TRefObject {
public:
  enum TState : uint8_t { kIdle = 0, kPlaying = 1, kStopping = 2 };

  // Makes the device buffer for the playable form of the source's format.
  TMusicChannel(TChannelMusic* owner, TWaveOutDevice* device, const TMediaInfo& info);

  // Opens the source and its decoder; false when either fails.
  bool INITIALIZE(const std::u16string& name);
  void PLAY(int32_t fadeMs);
  void STOP(int32_t fadeMs);
  // Only while idle: moves the decoder and prepares the first buffer's worth.
  void SETPOSITION(int32_t ms);
  int32_t GETPOSITION();
  // Before PLAY: when PLAY was asked for (TIMEGETTIME), and how far the clock already was
  // past the sound's start then (ms); the sound starts as far in as it starts late (see
  // TStartPlan). Without it, PLAY's own time counts. mixerAtStamp: the mixer's clock read at
  // `stamp`; without it the clock is read now.
  void PLAYASKEDAT(uint32_t stamp, double lateMs = 0,
                   std::optional<double> mixerAtStamp = std::nullopt);
  void SETBUFFERVOLUME(float volume);
  // The last queued sample has been heard, or its end was scheduled and the device went away.
  bool ISEND();

  bool GetOk() const { return Ok; }
  TState GetState();
  bool GetSourceEnded();
  const TWaveFormatEx& GetFormat() const { return Format; }

  // The killer's side. Owner is read and cleared only under the killer's owner lock.
  TChannelMusic* Owner;
  // Cuts the instance from its channel (under the owner lock). True when the killer holds it and
  // will free it; false when it was never handed over and never will be.
  bool DETACH();

  // The output format of a source: its own, as 8- or 16-bit PCM in a layout the device plays.
  static TWaveFormatEx PlayableFormat(const TWaveFormatEx& source);

protected:
  void DISPOSE() override;

private:
  // The mixer's clock now; none where the device has none.
  std::optional<double> ReadMixer();
  void PREPLAYCALLBACK(uint8_t* data, int32_t count);
  void PLAYCALLBACK(uint8_t* data, int32_t count);
  void FADEOUTCALLBACK(uint8_t* data, int32_t count);
  // The queued data not yet heard when a stop began: faded in place.
  void QUEUEDFADECALLBACK(uint8_t* data, int32_t count);
  // Decodes count bytes into data with the current fade; silence once the end was scheduled.
  void FILLBUFFER(uint8_t* data, int32_t count);
  // Copies with the fade applied; called with Lock held.
  void COPYSOUND(const uint8_t* source, uint8_t* data, int32_t count);
  // Called with Lock held.
  void SETENDBUFFERPOS(int32_t bytes);

  TRef<TWaveOutBuffer> Buffer;
  TRef<TWavConverter> Converter;
  TStream* Stream = nullptr;
  // Kept from the player: the instance may be freed after its channel and player.
  TOnReleaseStream ReleaseStream;
  std::u16string FileName;
  TMediaInfo Info;
  TWaveFormatEx Format;
  bool Ok = false;
  int32_t BufferBytes = 0;
  int32_t FrameBytes = 0;
  std::vector<uint8_t> PrePlay;
  bool HasPrePlay = false;
  // How far in the sound starts for starting late.
  TStartPlan Plan;

  // Guarded by Lock: the play thread moves it for a late start.
  int32_t BasePosition = 0;

  // Guards everything below.
  std::mutex Lock;
  TState State = kIdle;
  // Where in the source it was when stopped.
  int32_t StoppedAt = 0;
  // The play thread has taken the first data.
  bool FirstFilled = false;
  int32_t FadeOutFrames = 1;
  int32_t FadeInFrames = 1;
  int32_t EndDelay = -1;
  uint32_t EndStamp = 0;
  bool StopRequested = false;
  bool SourceEnded = false;
  float Gain = 1.0f;
  float GainStep = 0;
  bool FadingIn = false;
  bool FadingOut = false;
  // Everything after the scheduled end is silence.
  bool Silent = false;
  bool HandedOver = false;
  bool Detached = false;
};

}  // namespace sp
