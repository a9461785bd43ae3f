// A project text from arbitrary bytes turned into the show's music: the music source with its
// play list and slide sounds, whose descriptions must load again as composite sources, then a
// music player without sound output driven on this thread through seeks over three passes of the
// show, enabling and disabling its clock. Nothing may hang, however the slide times are set.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "MediaFuzz.h"
#include "media/composite/CompositeDecoder.h"
#include "media/music/mvTesMusicPlayer2.h"
#include "media/output/wpMusic3.h"
#include "presentation/show/mvTesLoader2.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

void CheckDescription(const std::u16string& name, double duration) {
  if (name.empty()) return;
  TRef<TCompositeParams> params(new TCompositeParams);
  CHECK(params->SETPARAMSTR(name));
  CHECK(params->Duration == duration);
}

void Play(TTesSource* source) {
  TRef<TTesMusicPlayer> player(new TTesMusicPlayer(source, false));
  const double pass = std::clamp(source->Duration, 0.0, 1e7);
  for (double time : {0.0, pass * 0.5, pass * 1.5, pass * 2.9, 3000.0, pass}) {
    player->SETTIMEEX(time, time + 20000);
    // Held, the requests of a time are all made in the first pass and answered by the third.
    for (int round = 0; round < 3; ++round) {
      player->Loader->GETEVENTLIST()->PROCESSEVENTS();
      player->PASS();
    }
    // Free music follows the audio clock even while the show's clock is held, and may be asking
    // for its next item at any pass: only synchronised shows are sure to be ready by now.
    if (player->SyncMode()) CHECK(player->Ready);
    player->SETENABLED(true);
    player->PASS();
    player->SETENABLED(false);
    player->PASS();
    CHECK(player->GETCURTIME() <= time + 20000);
  }
  player->STOP();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializePresentationOnce();
  InitializeMediaUnits();
  // No sound output: the player's clock runs on the system's clock.
  wpMusic3::MUSICALLOC = nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRef<TMemoryStream> stream = fuzz::StreamOf(data, size);
  TRef<TIniFile> ini(new TIniFile);
  if (!ini->LOADFROMSTREAM(stream.get())) return 0;
  TRef<TTesSource> source(new TTesSource(ALLOCMAPPEDFILEACCESSOR(), ini.Detach(), true));
  source->OwnsAccessor = true;
  {
    TRef<TTesMusicSource> music(new TTesMusicSource(source.get()));
    for (const TMusicItemInfo& item : music->PlayList->Items)
      CheckDescription(item.Name, item.Duration);
    for (int32_t i = 0; i < music->GETSLIDECOUNT(); ++i) {
      const TSlideMusicInfo* info = music->GETSLIDEINFO(i);
      CheckDescription(info->Sound, info->SoundDuration);
    }
  }
  Play(source.get());
  return 0;
}
