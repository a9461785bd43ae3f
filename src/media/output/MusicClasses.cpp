#include "media/output/MusicClasses.h"

#include <algorithm>

#include "base/time/WPTIMEUTILS.h"
#include "media/output/ChannelKiller.h"
#include "media/streams/MusicTypes.h"

namespace sp {

// ---- TMusicPlayerClass

TMusicPlayerClass::TMusicPlayerClass(TWaveOutDevice* device)
    : ChannelsLock(new TSafeCriticalSection), VolumeLock(new TSafeCriticalSection), Device(device) {
  if (!Device && WaveOutDevice::ALLOCWAVEOUTDEVICE)
    Device.Reset(WaveOutDevice::ALLOCWAVEOUTDEVICE());
}

void TMusicPlayerClass::DISPOSE() {
  // Every listed channel holds this player: none is left by now.
  {
    TCriticalSectionHold hold(*ChannelsLock);
    SP_ASSERT(Channels.empty(), "TMusicPlayerClass.Destroy: channels left");
    Channels.clear();
    Timer.Reset();
  }
  Device.Reset();
  ChannelsLock.Reset();
  VolumeLock.Reset();
  TMusicPlayer::DISPOSE();
}

bool TMusicPlayerClass::GETISOPEN() { return Device && Device->GETISOPEN(); }

float TMusicPlayerClass::GETVOLUME() {
  TCriticalSectionHold hold(*ChannelsLock);
  return Volume;
}

void TMusicPlayerClass::SETVOLUME(float volume) {
  // A channel waits for its lock (held while it opens or positions a sound) and makes device
  // calls: not under ChannelsLock, which the clock is read under. A channel made after the copy
  // takes the new Volume itself; one walked stays in the list until the walk ends.
  TCriticalSectionHold walk(*VolumeLock);
  std::vector<TChannelMusic*> channels;
  {
    TCriticalSectionHold hold(*ChannelsLock);
    Volume = volume;
    channels = Channels;
  }
  for (TChannelMusic* channel : channels) channel->SETGLOBALVOLUME(volume);
}

void TMusicPlayerClass::CREATETIMERCHANNEL() {
  TCriticalSectionHold hold(*ChannelsLock);
  if (!Timer && GETISOPEN()) Timer.Reset(Device->CREATETIMER());
}

template <class TRead>
double TMusicPlayerClass::READTIMER(TRead read) {
  CREATETIMERCHANNEL();
  TCriticalSectionHold hold(*ChannelsLock);
  if (!Timer) return 0;
  if (!Timer->GETISPLAY()) Timer->PLAY();
  return read(*Timer);
}

double TMusicPlayerClass::GETTIME() {
  return READTIMER([](TTimerChannel& timer) { return double(timer.GETPOSITION()); });
}

double TMusicPlayerClass::GETHEARDTIME() {
  return READTIMER([](TTimerChannel& timer) { return timer.GETHEARDPOSITION(); });
}

TChannel* TMusicPlayerClass::CREATECHANNEL(const std::u16string& name, int32_t position) {
  if (!GETISOPEN() || GETLOST()) return nullptr;
  TRef<TChannelMusic> channel(new TChannelMusic(this, name));
  if (!channel->GetIsOpen()) {
    channel->DetachOwner();
    return nullptr;
  }
  // Positioning decodes, which may take long: not under the lock that the clock is read under.
  if (position != -1) channel->SETPOSITION(position);
  TCriticalSectionHold hold(*ChannelsLock);
  if (Volume != 1.0f) channel->SETGLOBALVOLUME(Volume);
  Channels.push_back(channel.get());
  return channel.Detach();
}

void TMusicPlayerClass::RELEASECHANNEL(TChannelMusic* channel) {
  // A volume set may be walking this channel.
  TCriticalSectionHold walk(*VolumeLock);
  TCriticalSectionHold hold(*ChannelsLock);
  auto found = std::find(Channels.begin(), Channels.end(), channel);
  if (!SP_ASSERT(found != Channels.end(), "TMusicPlayerClass.ReleaseChannel: unknown channel"))
    return;
  Channels.erase(found);
}

int32_t TMusicPlayerClass::ChannelCount() {
  TCriticalSectionHold hold(*ChannelsLock);
  return static_cast<int32_t>(Channels.size());
}

// ---- TCustomChannel

TCustomChannel::TCustomChannel(TMusicPlayerClass* owner, const std::u16string& name)
    : Owner(TRef<TMusicPlayerClass>::Share(owner)),
      FileName(name),
      Lock(new TSafeCriticalSection) {
  if (MusicClasses::COMPOSITEGETMEDIAINFO && MusicClasses::COMPOSITEGETMEDIAINFO(name, Info)) {
    WPTIMEUTILS::SLEEP(0);
  } else {
    Info = TMediaInfo();
    const TOnReleaseStream release = owner->GETONRELEASESTREAM();
    try {
      TRef<TStream> stream =
          MusicTypes::STREAMWRAPPER->GETSTREAM(owner, name, owner->GETONGETSTREAM());
      if (stream) {
        if (!TMediaInfoExtractor::GETMEDIAINFO(stream.get(), name, Info)) Info = TMediaInfo();
        MusicTypes::STREAMWRAPPER->RELEASESTREAM(owner, stream.Detach(), release);
      }
    } catch (...) {
      // A sound that cannot be read has kind 0: no channel plays it.
      Info = TMediaInfo();
    }
  }
  Duration = Info.Duration;
}

void TCustomChannel::DISPOSE() {
  Lock.Reset();
  // May be the player's last reference: it goes here, after its last channel.
  Owner.Reset();
  TChannel::DISPOSE();
}

// ---- TChannelMusic

TChannelMusic::TChannelMusic(TMusicPlayerClass* owner, const std::u16string& name)
    : TCustomChannel(owner, name) {
  if (Info.Kind != kMediaOther) ADDNEWCHANNEL();
  IsOpen = !Instances.empty();
}

TMusicChannel* TChannelMusic::ADDNEWCHANNEL() {
  TCriticalSectionHold hold(*Lock);
  TRef<TMusicChannel> instance(
      new TMusicChannel(this, Owner ? Owner->GetDevice() : nullptr, Info));
  if (!instance->GetOk() || !instance->INITIALIZE(FileName)) {
    // Never handed to the killer: it can go at once.
    instance->Owner = nullptr;
    return nullptr;
  }
  instance->SETBUFFERVOLUME(GlobalVolume * OwnVolume);
  Instances.push_back(instance);
  return instance.get();
}

TMusicChannel* TChannelMusic::GETLASTCHANNEL() {
  TCriticalSectionHold hold(*Lock);
  return Instances.empty() ? nullptr : Instances.back().get();
}

float TChannelMusic::GETVOLUME() {
  TCriticalSectionHold hold(*Lock);
  return OwnVolume;
}

void TChannelMusic::SETVOLUME(float volume) {
  TCriticalSectionHold hold(*Lock);
  OwnVolume = volume;
  if (TMusicChannel* current = GETLASTCHANNEL()) current->SETBUFFERVOLUME(GlobalVolume * OwnVolume);
}

void TChannelMusic::SETGLOBALVOLUME(float volume) {
  TCriticalSectionHold hold(*Lock);
  TChannel::SETGLOBALVOLUME(volume);
}

int32_t TChannelMusic::GETPOSITION() {
  TCriticalSectionHold hold(*Lock);
  if (TMusicChannel* current = GETLASTCHANNEL()) LastPosition = current->GETPOSITION();
  return LastPosition;
}

void TChannelMusic::SETPOSITION(int32_t ms) {
  TCriticalSectionHold hold(*Lock);
  TMusicChannel* current = GETLASTCHANNEL();
  const auto state = current ? current->GetState() : TMusicChannel::kIdle;
  if (current && state == TMusicChannel::kIdle) {
    current->SETPOSITION(ms);
    return;
  }
  if (current && state == TMusicChannel::kPlaying) current->STOP(10);
  TMusicChannel* next = ADDNEWCHANNEL();
  if (!next) return;
  next->SETPOSITION(ms);
  if (current && state == TMusicChannel::kPlaying) next->PLAY(10);
}

bool TChannelMusic::PLAYLATE(int32_t fadeMs, double lateMs) {
  // Making and positioning a new instance takes time that the sound must not lag by: both
  // clocks are read before it, the mixer's too (under load a new instance takes mixer steps).
  const uint32_t asked = WPTIMEUTILS::TIMEGETTIME();
  double mixer = 0;
  TWaveOutDevice* device = Owner ? Owner->GetDevice() : nullptr;
  const bool hasMixer = device && device->GETMIXERCLOCK(mixer);
  TCriticalSectionHold hold(*Lock);
  TMusicChannel* current = GETLASTCHANNEL();
  if (current && current->GetState() == TMusicChannel::kPlaying) return false;
  if (!current || current->GetState() != TMusicChannel::kIdle) {
    current = ADDNEWCHANNEL();
    if (!current) return false;
    current->SETPOSITION(LastPosition);
  }
  current->PLAYASKEDAT(asked, lateMs, hasMixer ? std::optional<double>(mixer) : std::nullopt);
  current->PLAY(fadeMs);
  return true;
}

bool TChannelMusic::STOP(int32_t fadeMs) {
  TCriticalSectionHold hold(*Lock);
  TMusicChannel* current = GETLASTCHANNEL();
  if (!current || current->GetState() != TMusicChannel::kPlaying) return false;
  LastPosition = current->GETPOSITION();
  current->STOP(fadeMs);
  return true;
}

bool TChannelMusic::ISPLAYED() {
  TCriticalSectionHold hold(*Lock);
  TMusicChannel* current = GETLASTCHANNEL();
  return current && current->GetState() == TMusicChannel::kPlaying;
}

void TChannelMusic::KILLCHANNEL(TMusicChannel* instance) {
  TCriticalSectionHold hold(*Lock);
  auto found = std::find_if(Instances.begin(), Instances.end(),
                            [instance](const TRef<TMusicChannel>& i) { return i.get() == instance; });
  if (!SP_ASSERT(found != Instances.end(), "TChannelMusic.KillChannel: unknown instance")) return;
  LastPosition = instance->GETPOSITION();
  // The killer frees it after this: the instance must not reach back to the channel then.
  instance->Owner = nullptr;
  TRef<TMusicChannel> held = std::move(*found);
  Instances.erase(found);
  if (instance->GetSourceEnded() && OnEnd) OnEnd(this);
}

int32_t TChannelMusic::InstanceCount() {
  TCriticalSectionHold hold(*Lock);
  return static_cast<int32_t>(Instances.size());
}

void TChannelMusic::DetachOwner() { Owner.Reset(); }

void TChannelMusic::DISPOSE() {
  std::vector<TRef<TMusicChannel>> idle;
  {
    TCriticalSectionHold hold(*Lock);
    for (auto it = Instances.begin(); it != Instances.end();) {
      const auto state = (*it)->GetState();
      if (state == TMusicChannel::kIdle) {
        (*it)->Owner = nullptr;
        idle.push_back(std::move(*it));
        it = Instances.erase(it);
        continue;
      }
      if (state == TMusicChannel::kPlaying) (*it)->STOP(10);
      ++it;
    }
  }
  idle.clear();
  // The killer takes this channel's lock to report an end: wait without holding it.
  const uint32_t start = WPTIMEUTILS::TIMEGETTIME();
  const auto limit = static_cast<uint32_t>(std::max(0, ChannelKiller::DISPOSALWAITLIMIT.load()));
  while (InstanceCount() > 0 && WPTIMEUTILS::TIMEGETTIME() - start < limit)
    WPTIMEUTILS::SLEEP(10);
  std::vector<TRef<TMusicChannel>> unclaimed;
  {
    // The killer frees an instance it took from the list before it lets go of this lock: once
    // the lock is ours, none of this channel's instances is still being freed.
    std::lock_guard<std::mutex> owners(ChannelKiller::OWNERLOCK());
    TCriticalSectionHold hold(*Lock);
    if (!Instances.empty()) {
      SP_ASSERT(false, "TChannelMusic.Destroy: instances still playing");
      for (auto& instance : Instances)
        if (!instance->DETACH()) unclaimed.push_back(instance);
      Instances.clear();
    }
  }
  // Instances the killer never got (their play thread stalled or ended) are freed here.
  unclaimed.clear();
  if (Owner) Owner->RELEASECHANNEL(this);
  TCustomChannel::DISPOSE();
}

// ---- Unit

namespace MusicClasses {

THook<TCompositeMediaInfo> COMPOSITEGETMEDIAINFO = nullptr;

TMusicPlayer* DIRECTSOUNDMUSICALLOCATOR() {
  TRef<TMusicPlayerClass> player;
  try {
    player.Reset(new TMusicPlayerClass());
    if (player->GetDevice()) {
      TRef<TTimerChannel> check(player->GetDevice()->CREATETIMER());
    }
  } catch (...) {
    return nullptr;
  }
  return player.Detach();
}

void InitUnit() { wpMusic3::MUSICALLOC = DIRECTSOUNDMUSICALLOCATOR; }
void DoneUnit() { wpMusic3::MUSICALLOC = nullptr; }

}  // namespace MusicClasses
}  // namespace sp
