// The abstract output player and channel of the audio side: the player opens named sounds as
// channels and keeps the audio clock; a channel plays, stops, fades and positions one sound.
//
// Threads: the stream callbacks are set before any thread uses the player and only read after;
// everything else is as each implementation states.
#pragma once

#include "base/core/Hooks.h"

#include <cstdint>
#include <string>

#include "base/core/SysObj2.h"
#include "media/streams/MusicTypes.h"

namespace sp {

class TChannel;

class TMusicPlayer : public TRefObject {
public:
  virtual bool GETISOPEN() = 0;
  virtual float GETVOLUME() { return Volume; }
  virtual void SETVOLUME(float volume) { Volume = volume; }
  virtual void SETONRELEASESTREAM(TOnReleaseStream event) = 0;
  virtual void SETONGETSTREAM(TOnGetStream event) = 0;
  virtual TOnGetStream GETONGETSTREAM() = 0;
  virtual TOnReleaseStream GETONRELEASESTREAM() = 0;
  // The audio clock in milliseconds.
  virtual double GETTIME() = 0;
  // The audio clock as heard now: GETTIME less the output's latency, between the mixer's steps.
  virtual double GETHEARDTIME() { return GETTIME(); }
  // GETTIME keeps pace with real time (a sound device plays it): only then does a clock that
  // fell behind the monotonic clock, or raced ahead of it, tell of a stall.
  virtual bool GETREALTIMECLOCK() { return false; }
  // The output went away while it played (its sound server ended): nothing it plays is heard
  // and its clock stands, for good.
  virtual bool GETLOST() { return false; }
  // Its owner gives it up: its clock stood while real time ran (its sound server stopped
  // answering). From now on it is lost, and letting it go keeps no thread waiting for that server.
  virtual void GIVEUP() {}
  // A channel playing the named sound from `position` ms (-1: not positioned); nil when the
  // sound cannot be opened. The caller owns the channel.
  virtual TChannel* CREATECHANNEL(const std::u16string& name, int32_t position) = 0;

protected:
  float Volume = 1.0f;
};

class TChannel : public TRefObject {
public:
  virtual TMusicPlayer* GETOWNER() = 0;
  virtual std::u16string GETFILENAME() = 0;
  virtual float GETVOLUME() = 0;
  virtual void SETVOLUME(float volume) = 0;
  // Milliseconds.
  virtual int32_t GETDURATION() = 0;
  virtual int32_t GETPOSITION() = 0;
  virtual void SETPOSITION(int32_t ms) = 0;
  virtual float GETGLOBALVOLUME() { return GlobalVolume; }
  // Stores the player-wide level and applies it again: the heard level is global × own.
  virtual void SETGLOBALVOLUME(float volume) {
    GlobalVolume = volume;
    SETVOLUME(GETVOLUME());
  }
  // Fades in over fadeMs; false when it was playing already.
  virtual bool PLAY(int32_t fadeMs) = 0;
  // PLAY for a sound whose start the clock passed lateMs ago: it starts that much further in.
  virtual bool PLAYLATE(int32_t fadeMs, double lateMs) {
    (void)lateMs;
    return PLAY(fadeMs);
  }
  // Fades out over fadeMs; false when it was not playing.
  virtual bool STOP(int32_t fadeMs) = 0;
  virtual bool ISPLAYED() = 0;

protected:
  float GlobalVolume = 1.0f;
};

namespace wpMusic3 {
// Makes the program's output player; nil when there is none.
using TMusicAlloc = TMusicPlayer* (*)();
extern THook<TMusicAlloc> MUSICALLOC;
}  // namespace wpMusic3

}  // namespace sp
