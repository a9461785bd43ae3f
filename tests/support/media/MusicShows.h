// Shows with music for the music source and the music player tests: project texts with a show's
// "Music" object (tracks, items, options, comment), slides with their own music objects and video
// objects, and clips; the members of a composite description written out as one line; and an
// output player without sound whose audio clock the test moves. Header-only.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ProjectTextBuilder.h"
#include "media/composite/CompositeDecoder.h"
#include "media/output/wpMusic3.h"

namespace sp::test {

using Keys = std::vector<std::pair<std::string, std::string>>;

// An object block of the project text with its keys and nested objects.
struct MusicObject {
  std::string Class;
  Keys Values = {};
  std::vector<MusicObject> Children = {};
};

inline MusicObject Item(const std::string& file, int duration, Keys more = {}) {
  Keys keys{{"FileName", file}, {"Duration", std::to_string(duration)}};
  keys.insert(keys.end(), more.begin(), more.end());
  return {"TMusicItem", keys};
}
inline MusicObject Track(std::vector<MusicObject> items, Keys keys = {}) {
  return {"TMusicTrack", std::move(keys), std::move(items)};
}
inline MusicObject Options(Keys keys) { return {"TMusicOptions", std::move(keys)}; }
inline MusicObject Comment(const std::string& file, int duration, Keys more = {}) {
  Keys keys{{"FileName", file}, {"Duration", std::to_string(duration)}};
  keys.insert(keys.end(), more.begin(), more.end());
  return {"TSoundComment", keys};
}
// A "Music" object holding the given objects.
inline MusicObject Music(std::vector<MusicObject> children, Keys keys = {}) {
  return {"Music", std::move(keys), std::move(children)};
}
inline MusicObject Video(Keys keys) { return {"Video", std::move(keys)}; }

inline void WriteObject(ProjectTextBuilder& b, const MusicObject& o, int& counter) {
  b.Object(o.Class + std::to_string(++counter), o.Class);
  for (const auto& [key, value] : o.Values) b.Key(key, value);
  for (const MusicObject& child : o.Children) WriteObject(b, child, counter);
  b.End();
}

struct MusicShow {
  // The end of each slide, ms ("opt_synchpos"); empty entries of SlideObjects follow it.
  std::vector<int> Ends;
  Keys Main = {};
  // The show's objects in [Main] (usually one "Music").
  std::vector<MusicObject> ShowObjects = {};
  // Per slide: keys and objects of its section.
  std::vector<Keys> SlideKeys = {};
  std::vector<std::vector<MusicObject>> SlideObjects = {};
  // Objects of the "Tracks" section (video clips).
  std::vector<MusicObject> Tracks = {};
  // Leave out every "opt_synchpos" key.
  bool WithoutTimes = false;
};

inline std::string MusicShowText(const MusicShow& show) {
  ProjectTextBuilder b;
  int counter = 0;
  b.Section("Main");
  for (const auto& [key, value] : show.Main) b.Key(key, value);
  for (const MusicObject& o : show.ShowObjects) WriteObject(b, o, counter);
  b.Section("Times").Key("opt_slidescount", std::to_string(show.Ends.size()));
  if (!show.WithoutTimes)
    for (size_t i = 0; i < show.Ends.size(); ++i)
      b.Key("opt_synchpos" + std::to_string(i + 1), std::to_string(show.Ends[i]));
  for (size_t i = 0; i < show.Ends.size(); ++i) {
    b.Section("Slide" + std::to_string(i + 1));
    if (i < show.SlideKeys.size())
      for (const auto& [key, value] : show.SlideKeys[i]) b.Key(key, value);
    if (i < show.SlideObjects.size())
      for (const MusicObject& o : show.SlideObjects[i]) WriteObject(b, o, counter);
  }
  if (!show.Tracks.empty()) {
    b.Section("Tracks");
    for (const MusicObject& o : show.Tracks) WriteObject(b, o, counter);
  }
  return b.Text();
}

inline std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// "duration| file@timeline+begin:length (t:level,...) ...; ..." for a composite name; "" when it
// does not load.
inline std::string Describe(const std::u16string& name) {
  TRef<TCompositeParams> params(new TCompositeParams);
  if (!params->SETPARAMSTR(name)) return {};
  std::string out = std::to_string(params->Duration) + "|";
  for (size_t i = 0; i < params->Items.size(); ++i) {
    const TCompositeItem& m = *params->Items[i];
    out += (i ? "; " : " ") + Utf8(m.FileName) + "@" + std::to_string(m.TimeLine) + "+" +
           std::to_string(m.BeginTime) + ":" + std::to_string(m.Duration);
    for (const auto& envelope : m.Volumes->Items) {
      if (envelope->Temp) continue;
      out += " (";
      for (size_t k = 0; k < envelope->Points.size(); ++k)
        out.append(k ? "," : "")
            .append(std::to_string(envelope->Points[k].Time))
            .append(":")
            .append(std::to_string(envelope->Points[k].Level));
      out += ")";
    }
  }
  if (params->MainVolume && !params->MainVolume->Items.empty()) out += " master";
  return out;
}

// A channel that plays nothing and remembers what it was told.
class FakeMusicChannel : public TChannel {
 public:
  FakeMusicChannel(TMusicPlayer* owner, std::u16string name, int32_t position, int32_t duration)
      : Owner(owner), Name(std::move(name)), Position(position), Duration(duration) {}
  TMusicPlayer* GETOWNER() override { return Owner; }
  std::u16string GETFILENAME() override { return Name; }
  float GETVOLUME() override { return 1.0f; }
  void SETVOLUME(float) override {}
  int32_t GETDURATION() override { return Duration; }
  int32_t GETPOSITION() override { return Position; }
  void SETPOSITION(int32_t ms) override { Position = ms; }
  bool PLAY(int32_t) override {
    if (Playing.exchange(true)) return false;
    ++Plays;
    return true;
  }
  bool PLAYLATE(int32_t fadeMs, double lateMs) override {
    LastLate = lateMs;
    return PLAY(fadeMs);
  }
  bool STOP(int32_t) override {
    if (!Playing.exchange(false)) return false;
    ++Stops;
    return true;
  }
  bool ISPLAYED() override { return Playing; }

  TMusicPlayer* Owner;
  const std::u16string Name;
  std::atomic<int32_t> Position;
  const int32_t Duration;
  std::atomic<bool> Playing{false};
  std::atomic<int> Plays{0};
  std::atomic<int> Stops{0};
  // How late the last start was told it was; -1 before any.
  std::atomic<double> LastLate{-1};
};

// An open output whose audio clock is Time, set by the test; composite sounds open with their
// description's length, other names from Lengths, anything else fails.
class FakeOutputPlayer : public TMusicPlayer {
 public:
  std::atomic<double> Time{0};
  // How long the sound takes through the output: the heard clock trails Time by it.
  std::atomic<double> Latency{0};
  std::vector<std::pair<std::u16string, int32_t>> Lengths;

  bool GETISOPEN() override { return true; }
  void SETONRELEASESTREAM(TOnReleaseStream) override {}
  void SETONGETSTREAM(TOnGetStream) override {}
  TOnGetStream GETONGETSTREAM() override { return {}; }
  TOnReleaseStream GETONRELEASESTREAM() override { return {}; }
  double GETTIME() override { return Time; }
  double GETHEARDTIME() override { return Time - Latency; }
  // Set: Time is taken for a sound device's clock, which keeps pace with real time.
  std::atomic<bool> RealTime{false};
  bool GETREALTIMECLOCK() override { return RealTime; }
  // Set: the output went away.
  std::atomic<bool> Lost{false};
  bool GETLOST() override { return Lost || GivenUp; }
  // Set by GIVEUP: its owner let it go because its clock stood.
  std::atomic<bool> GivenUp{false};
  void GIVEUP() override { GivenUp = true; }
  TChannel* CREATECHANNEL(const std::u16string& name, int32_t position) override {
    int32_t length = -1;
    TMediaInfo info;
    if (CompositeDecoder::COMPOSITEDECODER_GETMEDIAINFO(name, info))
      length = static_cast<int32_t>(info.Duration);
    for (const auto& [file, ms] : Lengths)
      if (file == name) length = ms;
    if (length < 0) return nullptr;
    auto* channel = new FakeMusicChannel(this, name, position, length);
    std::lock_guard<std::mutex> hold(Lock);
    Made.push_back(TRef<FakeMusicChannel>::Share(channel));
    return channel;
  }
  std::vector<TRef<FakeMusicChannel>> Channels() {
    std::lock_guard<std::mutex> hold(Lock);
    return Made;
  }
  int Playing() {
    std::lock_guard<std::mutex> hold(Lock);
    return static_cast<int>(
        std::count_if(Made.begin(), Made.end(), [](const auto& c) { return c->ISPLAYED(); }));
  }

 protected:
  void DISPOSE() override {
    Made.clear();
    TMusicPlayer::DISPOSE();
  }

 private:
  std::mutex Lock;
  std::vector<TRef<FakeMusicChannel>> Made;
};

// Puts an output player behind the music-allocator hook for its lifetime (nil: no output). Made
// and destroyed while no thread runs.
class OutputBehindHook {
 public:
  explicit OutputBehindHook(TMusicPlayer* output) : Previous(wpMusic3::MUSICALLOC) {
    Current = output;
    wpMusic3::MUSICALLOC = &Alloc;
  }
  ~OutputBehindHook() {
    wpMusic3::MUSICALLOC = Previous;
    Current = nullptr;
  }

 private:
  static TMusicPlayer* Alloc() {
    if (Current) Current->_ADDREF();
    return Current;
  }
  static inline TMusicPlayer* Current = nullptr;
  wpMusic3::TMusicAlloc Previous;
};

}  // namespace sp::test
