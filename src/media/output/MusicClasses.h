// The output player over the wave-out device, with the audio clock, and its channels: each
// channel plays one named sound through a succession of instances (a new one for each restart
// or new position while the old one fades out).
//
// Threads: CREATECHANNEL on the music loader's thread; PLAY, STOP, positions and volumes on the
// music player's thread; KILLCHANNEL on the channel killer's. ChannelsLock guards the player's
// channel list, its volume and its timer; VolumeLock, taken before it, keeps volume sets one
// after another and the channels a set walks in the list. Each channel's Lock guards its
// instance list and every operation on it.
//
// Lifetimes: a channel holds a counted reference to its player, so the player (its locks, its
// device and its stream callbacks) goes only after its last channel, on whichever thread lets go
// of that; the player's list of channels is not counted.
#pragma once

#include "base/core/Hooks.h"

#include <functional>
#include <string>
#include <vector>

#include "base/threads/wpThreads2.h"
#include "media/audio/WaveOutDevice.h"
#include "media/info/MediaInfoExtractor3.h"
#include "media/output/MusicChannel.h"
#include "media/output/wpMusic3.h"

namespace sp {

class TChannelMusic;

class TMusicPlayerClass : public TMusicPlayer {
public:
  // Takes the caller's reference to the device; nil asks the wave-out device allocator.
  explicit TMusicPlayerClass(TWaveOutDevice* device = nullptr);

  bool GETISOPEN() override;
  float GETVOLUME() override;
  // Also sets every channel's global volume.
  void SETVOLUME(float volume) override;
  void SETONRELEASESTREAM(TOnReleaseStream event) override { OnReleaseStream = std::move(event); }
  void SETONGETSTREAM(TOnGetStream event) override { OnGetStream = std::move(event); }
  TOnGetStream GETONGETSTREAM() override { return OnGetStream; }
  TOnReleaseStream GETONRELEASESTREAM() override { return OnReleaseStream; }
  // The timer's position in ms, starting it on first use; 0 without a timer.
  double GETTIME() override;
  // The timer's heard position in ms, starting it on first use; 0 without a timer.
  double GETHEARDTIME() override;
  bool GETREALTIMECLOCK() override { return GETISOPEN(); }
  bool GETLOST() override { return Device && Device->GETLOST(); }
  void GIVEUP() override {
    if (Device) Device->GIVEUP();
  }
  TChannel* CREATECHANNEL(const std::u16string& name, int32_t position) override;
  void CREATETIMERCHANNEL();
  void RELEASECHANNEL(TChannelMusic* channel);

  TWaveOutDevice* GetDevice() const { return Device.get(); }
  int32_t ChannelCount();

protected:
  void DISPOSE() override;

private:
  // Reads the timer, starting it on first use; 0 without a timer.
  template <class TRead>
  double READTIMER(TRead read);

  std::vector<TChannelMusic*> Channels;
  TRef<TSafeCriticalSection> ChannelsLock;
  TRef<TSafeCriticalSection> VolumeLock;
  TRef<TWaveOutDevice> Device;
  TRef<TTimerChannel> Timer;
  TOnGetStream OnGetStream;
  TOnReleaseStream OnReleaseStream;
};

// What every channel knows of its sound.
class TCustomChannel : public TChannel {
public:
  // Reads the sound's information: composite names from their description, others from their
  // stream (kind 0 when that fails).
  TCustomChannel(TMusicPlayerClass* owner, const std::u16string& name);
  TMusicPlayer* GETOWNER() override { return Owner.get(); }
  std::u16string GETFILENAME() override { return FileName; }
  int32_t GETDURATION() override { return Duration; }
  const TMediaInfo& GetInfo() const { return Info; }

protected:
  void DISPOSE() override;

  // Nil only for a channel its player never listed.
  TRef<TMusicPlayerClass> Owner;
  std::u16string FileName;
  TRef<TSafeCriticalSection> Lock;
  TMediaInfo Info;
  int32_t Duration = 0;
};

class TChannelMusic : public TCustomChannel {
public:
  TChannelMusic(TMusicPlayerClass* owner, const std::u16string& name);

  float GETVOLUME() override;
  void SETVOLUME(float volume) override;
  void SETGLOBALVOLUME(float volume) override;
  int32_t GETPOSITION() override;
  void SETPOSITION(int32_t ms) override;
  bool PLAY(int32_t fadeMs) override { return PLAYLATE(fadeMs, 0); }
  bool PLAYLATE(int32_t fadeMs, double lateMs) override;
  bool STOP(int32_t fadeMs) override;
  bool ISPLAYED() override;
  // The killer's report that an instance was heard to its end; the instance leaves the channel.
  void KILLCHANNEL(TMusicChannel* instance);
  TMusicChannel* ADDNEWCHANNEL();
  TMusicChannel* GETLASTCHANNEL();

  bool GetIsOpen() const { return IsOpen; }
  int32_t InstanceCount();
  // For a channel the player does not list (one that did not open): it lets go of the player
  // and will not report its release. Only before the channel is handed out.
  void DetachOwner();
  // Called (under the channel's lock) when an instance that ran out of data is disposed.
  std::function<void(TChannelMusic* channel)> OnEnd;

protected:
  // Stops what plays and waits, outside the lock and for a limited time, until the killer has
  // taken every instance; what it still holds then is cut loose and freed by the killer alone.
  void DISPOSE() override;

private:
  std::vector<TRef<TMusicChannel>> Instances;
  int32_t LastPosition = 0;
  float OwnVolume = 1.0f;
  bool IsOpen = false;
};

namespace MusicClasses {
// The composite decoder's media information; nil until that unit installs it.
using TCompositeMediaInfo = bool (*)(const std::u16string& name, TMediaInfo& info);
extern THook<TCompositeMediaInfo> COMPOSITEGETMEDIAINFO;
// A player on the wave-out device; nil when it cannot be made.
TMusicPlayer* DIRECTSOUNDMUSICALLOCATOR();
void InitUnit();
void DoneUnit();
}  // namespace MusicClasses

}  // namespace sp
