// Show sources over hand-written project texts: the slide part of a project (count, synchrony
// points, each slide's transition record) written with ProjectTextBuilder, and a TTesSource made
// over the parsed text. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IniFixture.h"
#include "ProjectTextBuilder.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"

namespace sp::test {

// A slide's section: its own "TheEffect" record (none for an empty ref) and keys of its own.
struct SlideEffect {
  std::string Ref;
  std::string Time;  // empty: no "time" item
  std::vector<std::pair<std::string, std::string>> Options = {};
  std::vector<std::pair<std::string, std::string>> Keys = {};
};

// [Times] with the count and the synchrony points, then one [SlideN] per effect given.
inline void AddSlides(ProjectTextBuilder& b, const std::vector<int>& synchpos,
                      const std::vector<SlideEffect>& effects) {
  b.Section("Times").Key("opt_slidescount", std::to_string(synchpos.size()));
  for (size_t i = 0; i < synchpos.size(); ++i)
    b.Key("opt_synchpos" + std::to_string(i + 1), std::to_string(synchpos[i]));
  for (size_t i = 0; i < effects.size(); ++i) {
    b.Section("Slide" + std::to_string(i + 1));
    for (const auto& [name, value] : effects[i].Keys) b.Key(name, value);
    if (effects[i].Ref.empty()) continue;
    b.Object("TheEffect", "AnEffect").Key("ref", effects[i].Ref);
    if (!effects[i].Time.empty()) b.Key("time", effects[i].Time);
    for (const auto& [name, value] : effects[i].Options) b.Key(name, value);
    b.End();
  }
}

// Slides ending at synchpos whose transitions are push records with their own times; a time of
// 0 gives a slide without a transition.
inline std::string TimedShow(const std::vector<int>& synchpos, const std::vector<int>& effectTimes,
                             const std::string& repeat = "repeat") {
  ProjectTextBuilder b;
  b.Section("Main").Key("opt_repeat", repeat);
  b.Object("TheEffect", "AnEffect").Key("time", "2000");
  b.Object("push", "push").Key("stdidx", "9").Key("direction", "1000").End();
  b.End();
  std::vector<SlideEffect> effects;
  for (int t : effectTimes)
    effects.push_back(t ? SlideEffect{"push", std::to_string(t)} : SlideEffect{"quick", ""});
  AddSlides(b, synchpos, effects);
  return b.Text();
}

// The source owns the parsed text and a loose-file accessor.
inline TRef<TTesSource> MakeSource(const std::string& text) {
  TRef<TIniFile> ini = LoadIni(text);
  auto* source = new TTesSource(ALLOCMAPPEDFILEACCESSOR(), ini.Detach(), true);
  source->OwnsAccessor = true;
  return TRef<TTesSource>(source);
}

}  // namespace sp::test
