#include "media/music/mvTesMusicLoader2.h"

#include "base/log/wpLog.h"
#include "base/time/WPTIMEUTILS.h"
#include "media/music/MusicConverterUtils.h"

namespace sp {

namespace {

void LogTimed(std::u16string_view prefix, const std::u16string& name, std::u16string_view middle,
              uint32_t start) {
  TRef<TLog> log = LOG();
  std::u16string line(prefix);
  line += name;
  line += middle;
  std::string ms = std::to_string(static_cast<int32_t>(WPTIMEUTILS::TIMEGETTIME() - start));
  line.append(ms.begin(), ms.end());
  log->STR(line);
}

}  // namespace

// ---- TTesChannel

void TTesChannel::PLAY(double late) {
  if (!Created || Playing) return;
  Playing = true;
  Late = EverPlayed ? 0 : late;
  EverPlayed = true;
  Operator->ADD(this);
}

void TTesChannel::STOP() {
  if (!Playing) return;
  Playing = false;
  const int32_t waiting = Operator->INDEXOF(this);
  if (waiting >= 0) {
    Operator->DELETE(waiting);
    return;
  }
  if (Music) {
    const uint32_t start = WPTIMEUTILS::TIMEGETTIME();
    Music->STOP(10);
    LogTimed(u"+++++++++++++++++++ Channel ", Name, u" Stop Time ", start);
  }
  StopDone = true;
}

void TTesChannel::DISPOSE() {
  if (Music) {
    const uint32_t start = WPTIMEUTILS::TIMEGETTIME();
    if (Playing && !StopDone) Music->STOP(10);
    // Freeing waits until the sound has faded out and its instances are gone.
    FreeAndNil(Music);
    LogTimed(u"+++++++++++++++++++ Destroy Channel ", Name, u" Time ", start);
  }
  TRefObject::DISPOSE();
}

// ---- TChannelOperator

void TChannelOperator::PROCESS() {
  for (int32_t i = 0; i < GetCount(); ++i) {
    TTesChannel* channel = Item(i);
    if (!channel || !channel->Music) continue;
    const uint32_t start = WPTIMEUTILS::TIMEGETTIME();
    channel->Music->PLAYLATE(10, channel->Late);
    channel->StopDone = false;
    LogTimed(u"+++++++++++++++++++ Play Channel ", channel->Name, u" Time ", start);
  }
  CLEAR();
}

// ---- TMusicLoader

namespace {

// Carries the output player of kChangePlayer.
class TPlayerChange : public TRefObject {
 public:
  explicit TPlayerChange(TMusicPlayer* player) : Player(TRef<TMusicPlayer>::Share(player)) {}
  TRef<TMusicPlayer> Player;
};

}  // namespace

TMusicLoader::TMusicLoader(TFileAccessor* files, TMusicPlayer* player, TThreadEventList* replyTo)
    : Lock(new TSafeCriticalSection),
      Player(TRef<TMusicPlayer>::Share(player)),
      ReplyTo(replyTo),
      Files(TRef<TFileAccessor>::Share(files)) {
  SP_ASSERT(files != nullptr, "TMusicLoader.Create: no file accessor");
  InstallStreamCallbacks(player);
}

void TMusicLoader::InstallStreamCallbacks(TMusicPlayer* player) {
  if (!player) return;
  // The callbacks hold the accessor, not the loader: sound instances may open and release
  // streams after the loader has gone.
  TRef<TFileAccessor> accessor = Files;
  player->SETONGETSTREAM([accessor](TObject*, const std::u16string& name) {
    return OpenSourceStream(accessor.get(), name);
  });
  player->SETONRELEASESTREAM([](TObject*, TStream* stream) { Free(stream); });
}

void TMusicLoader::SETPLAYER(TMusicPlayer* player) {
  InstallStreamCallbacks(player);
  GETEVENTLIST()->POST(kChangePlayer, new TPlayerChange(player));
}

void TMusicLoader::STOP() {
  TTesThread::STOP();
  Player.Reset();
}

void TMusicLoader::DISPOSE() {
  if (GETBUSY()) STOP();
  Released.clear();
  Player.Reset();
  Files.Reset();
  Lock.Reset();
  TTesThread::DISPOSE();
}

TRef<TStream> TMusicLoader::OpenSourceStream(TFileAccessor* files, const std::u16string& name) {
  if (!files) return {};
  if (std::u16string_view(name).starts_with(DIRECTLOADPREFIX))
    return TRef<TStream>(files->GETSTREAMDIRECT(name.substr(DIRECTLOADPREFIX.size())));
  return TRef<TStream>(files->GETSTREAM(name));
}

TRef<TStream> TMusicLoader::DOGETSTREAM(TObject*, const std::u16string& name) {
  return OpenSourceStream(Files.get(), name);
}

void TMusicLoader::DORELEASESTREAM(TObject*, TStream* stream) { Free(stream); }

void TMusicLoader::RETURNCHANNEL(TTesChannel* channel) {
  if (!channel || !ReplyTo) return;
  ReplyTo->POST(kChannelReady, new TChannelContainer(channel));
}

void TMusicLoader::CreateChannel(TTesChannel* channel) {
  if (channel->ItemId.load() >= 0 && Player) {
    channel->Music = Player->CREATECHANNEL(channel->Name, channel->Position);
    if (!channel->Music) LOG()->STR(u"+++++++++++++++++++ Channel Create ERROR");
  }
  if (channel->Music) {
    // Nothing plays past the end of the source.
    const double sourceEnd =
        channel->StartTime + channel->Music->GETDURATION() - static_cast<double>(channel->Position);
    channel->EndTime = std::min(channel->EndTime, sourceEnd);
  }
  RETURNCHANNEL(channel);
}

void TMusicLoader::DOPERFORMEVENT(TThreadEventList*, uint32_t eventId, TRefObject* data,
                                  bool& handled) {
  auto* container = dynamic_cast<TChannelContainer*>(data);
  if (eventId == kRequestChannel) {
    if (container && container->Channel) CreateChannel(container->Channel.get());
    handled = true;
  } else if (eventId == kReleaseChannel) {
    // The container goes with the message; the loader's reference to the request is let go once
    // the requests queued beside it are served.
    if (container && container->Channel)
      Released.push_back(TRef<TTesChannel>::Share(container->Channel.get()));
    handled = true;
  } else if (eventId == kChangePlayer) {
    if (auto* change = dynamic_cast<TPlayerChange*>(data)) Player = change->Player;
    handled = true;
  }
}

void TMusicLoader::MAINLOOP() {
  GETEVENTLIST()->PROCESSEVENTS();
  // One at a time, the queue served in between: sounds asked for again after a stall or a seek
  // come before the ones they replace have faded out.
  while (!Released.empty()) {
    Released.pop_front();
    GETEVENTLIST()->PROCESSEVENTS();
  }
  WPTIMEUTILS::SLEEP(10);
}

namespace mvTesMusicLoader2 {
void INITMUSICPARAMS(TFileAccessor*, TIniFile*) {}
void DEINITMUSICPARAMS() {}
void InitUnit() {}
void DoneUnit() { DEINITMUSICPARAMS(); }
}  // namespace mvTesMusicLoader2

}  // namespace sp
