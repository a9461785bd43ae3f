// A show for the custom transition: two slides of plain colours and a custom section whose effect
// slide holds two image objects, buffer index 1 (the outgoing slide) in the left half and buffer
// index 2 (the incoming slide) in the right half, the second moving from the top to the bottom
// over the effect's second. The slides are made as the engine's loader makes them. Header-only:
// the engine's tests and benchmark use it.
#pragma once

#include <string>

#include "ContainerWriter.h"
#include "ShowFixtures.h"
#include "ShowSourceFixtures.h"
#include "SlideFixtures.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp::test {

// Delphi colour integers: 0xBBGGRR.
inline constexpr int32_t kOutgoingColour = 0x0000C8;  // red 200
inline constexpr int32_t kIncomingColour = 0xC80000;  // blue 200
inline constexpr int32_t kEffectColour = 0x00C800;    // green 200

// The custom section's keys beside its objects; "CustomEffTime" 1000.
inline std::string CustomEffectSection(const std::string& name, const std::string& keys,
                                       int32_t width, int32_t height) {
  std::string text = "[" + name + "]\r\n" +
                     "CustomEffTime=1000\r\nbstyle=1\r\nbcolor=" + std::to_string(kEffectColour) +
                     "\r\nopt_scr_width=" + std::to_string(width) +
                     "\r\nopt_scr_height=" + std::to_string(height) + "\r\n" + keys;
  const std::string objects =
      ObjectBlock("Image", "outgoing", {"ReplaceWithEffectBuffer=1"},
                  KeyAt(0, {"Position=-50,0", "ScaleX=50", "ScaleY=50"})) +
      ObjectBlock("Image", "incoming", {"ReplaceWithEffectBuffer=2"},
                  KeyAt(0, {"Position=50,-50", "ScaleX=50", "ScaleY=50"}) +
                      KeyAt(1000, {"Position=50,50", "ScaleX=50", "ScaleY=50"}));
  return text.append(Block("Container", objects, "Root"));
}

// Two slides of a second each, then the custom sections "Effect0" to "Effect3" with
// "CustomEffBg" 0 to 3 and "Clear" with "TransparentBg" set.
inline std::string CustomTransitionProject(int32_t width, int32_t height) {
  std::string text = Lines({"[Main]", "TesVersion=7.2", "opt_scr_width=" + std::to_string(width),
                            "opt_scr_height=" + std::to_string(height), "[Times]",
                            "opt_slidescount=2", "opt_synchpos1=1000", "opt_synchpos2=2000"});
  text += SlideSection(1, "bstyle=1\r\nbcolor=" + std::to_string(kOutgoingColour) + "\r\n", "");
  text += SlideSection(2, "bstyle=1\r\nbcolor=" + std::to_string(kIncomingColour) + "\r\n", "");
  for (int mode = 0; mode <= 3; ++mode)
    text += CustomEffectSection("Effect" + std::to_string(mode),
                                "CustomEffBg=" + std::to_string(mode) + "\r\n", width, height);
  text += CustomEffectSection("Clear", "TransparentBg=1\r\n", width, height);
  return text;
}

// The loader's side of one open show: its producer (which makes its own host) and the two
// slides, with a custom transition record per section.
struct TCustomTransitionShow {
  TCustomTransitionShow(TTesSource* source, int32_t width, int32_t height)
      : Source(TRef<TTesSource>::Share(source)),
        Loader(new TSlideProducer(source, nullptr, {width, height}, false)) {
    Loader->SETSIZE({width, height}, 100, 100, false);
    TRef<TTesFilter> none;
    Outgoing.Reset(Loader->GETTESSLIDE(0, none));
    Incoming.Reset(Loader->GETTESSLIDE(1, none));
  }
  ~TCustomTransitionShow() {
    Outgoing.Reset();
    Incoming.Reset();
    Loader.Reset();
  }
  // A custom transition record on a section of the show.
  TRef<TTesEffect> Effect(const char16_t* section) const {
    TRef<TTesEffect> effect(new TTesEffect(ekCustom));
    effect->Flags = {true};
    effect->SetSection(Source->Ini->FINDSECTION(section));
    return effect;
  }

  TRef<TTesSource> Source;
  TRef<TSlideProducer> Loader;
  TRef<TTesSlide> Outgoing;
  TRef<TTesSlide> Incoming;
};

// The show packed into a container at path and opened as the player opens it.
inline TRef<TTesShowLocator> PackCustomTransitionShow(const std::string& path, int32_t width,
                                                      int32_t height) {
  ContainerWriter writer;
  writer.Add("Project.tes", CustomTransitionProject(width, height));
  writer.WriteFile(path);
  std::u16string error;
  return TRef<TTesShowLocator>(GETEXESHOW(U16(path), error));
}

}  // namespace sp::test
