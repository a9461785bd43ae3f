#include "DemoProject.h"

#include <utility>
#include <vector>

#include "ProjectTextBuilder.h"

namespace sp::demo {
namespace {

using test::ProjectTextBuilder;
using TKeys = std::vector<std::pair<std::string, std::string>>;

// Colours as the project text stores integers: red in the low byte, blue in the high one.
std::string IntColour(int red, int green, int blue) {
  return std::to_string(red | green << 8 | blue << 16);
}

class TSlideWriter {
 public:
  explicit TSlideWriter(ProjectTextBuilder& b) : B(b) {}

  // The slide's section with its identifier, its own keys and the transition into it ("quick":
  // a plain cut).
  void Begin(int32_t number, const std::string& id, const std::string& transition,
             int32_t transitionMs, const TKeys& keys = {}, const TKeys& transitionKeys = {}) {
    B.Section("Slide" + std::to_string(number)).Key("slideid", id);
    for (const auto& [key, value] : keys) B.Key(key, value);
    B.Object("TheEffect", "AnEffect").Key("ref", transition);
    if (transitionMs > 0) B.Key("time", std::to_string(transitionMs));
    for (const auto& [key, value] : transitionKeys) B.Key(key, value);
    B.End();
    B.Object("Root", "Container");
  }
  void End() { B.End(); }

  // An object with its keys; KeyFrame and Close follow.
  void Open(const std::string& name, const std::string& className, const TKeys& keys) {
    B.Object(name, className).Key("GUID", NextGuid());
    for (const auto& [key, value] : keys) B.Key(key, value);
  }
  // Every key frame names all the values the object animates: unnamed ones take their defaults.
  void KeyFrame(int32_t ms, const TKeys& values) {
    B.Object("kf", "KeyPoint").Key("Time", std::to_string(ms));
    for (const auto& [key, value] : values) B.Key(key, value);
    B.End();
  }
  void Close() { B.End(); }

  // A text of one colour with its drop shadow; the lines are separated by '\n'.
  void Text(const std::string& name, const std::string& text, const std::string& style,
            const TKeys& from, const TKeys& to, int32_t toMs) {
    Open(name, "Text",
         {{"FontName", "DejaVu Sans"}, {"TextAlign", "Center"}, {"TextColor", "255,255,255"}});
    if (!style.empty()) B.Key("FontStyle", style);
    B.EscapedKey("Text", text);
    KeyFrame(0, from);
    KeyFrame(toMs, to);
    Close();
  }

 private:
  std::string NextGuid() {
    const std::string n = std::to_string(++Objects);
    return std::string("{6F1C2A40-D3E0-4B7A-9C15-").append(12 - n.size(), '0').append(n).append("}");
  }

  ProjectTextBuilder& B;
  int32_t Objects = 0;
};

void WriteMain(ProjectTextBuilder& b, int32_t musicMs) {
  b.Section("Main")
      .Key("TesVersion", "7.1.0.42")
      .Key("projectname", "Slide player demo")
      // A framed window of the show's own size, not the full screen.
      .Key("opt_scr_full", "0")
      .Key("opt_withoutborder", "0")
      .Key("opt_scr_caption", "Slide player demo")
      .Key("opt_scr_width", "1280")
      .Key("opt_scr_height", "720")
      // The demo closes itself after its last slide; like any show, it holds while another
      // window is the active one.
      .Key("opt_repeat", "close")
      .Key("opt_bstyle", "1")
      .Key("opt_bcolor", IntColour(0, 0, 0));
  // The transition catalogue holds no records of its own: slides name their transitions.
  b.Object("TheEffect", "AnEffect").Key("time", "1000").End();
  b.Object("Music", "Music")
      .Object("Track1", "TMusicTrack")
      .Object("Item1", "TMusicItem")
      .Key("FileName", kMusicFile)
      .Key("Duration", std::to_string(musicMs))
      .Key("Volume", "100")
      .End()
      .End()
      .End();
  b.Section("Times").Key("opt_slidescount", std::to_string(kSlideCount));
  for (int32_t i = 1; i <= kSlideCount; ++i)
    b.Key("opt_synchpos" + std::to_string(i), std::to_string(i * kSlideMs));
}

}  // namespace

std::string MakeDemoProject(int32_t musicMs) {
  ProjectTextBuilder b;
  WriteMain(b, musicMs);
  TSlideWriter s(b);

  // 1: the dawn, slowly coming closer, and the title fading in over it.
  s.Begin(1, "Title", "quick", 0);
  s.Open("Dawn", "Image", {{"ImageName", kDawnFile}, {"FitMode", "Cover"}});
  s.KeyFrame(0, {{"ScaleX", "100"}, {"ScaleY", "100"}});
  s.KeyFrame(kSlideMs, {{"ScaleX", "108"}, {"ScaleY", "108"}});
  s.Close();
  s.Text("Title", "Slide player", "Bold",
         {{"Opacity", "0"}, {"Position", "0,-40"}, {"ScaleX", "14"}, {"ScaleY", "14"}},
         {{"Opacity", "100"}, {"Position", "0,-40"}, {"ScaleX", "14"}, {"ScaleY", "14"}}, 900);
  s.Text("Subtitle", "a show made by its own build", "",
         {{"Opacity", "0"}, {"Position", "0,-12"}, {"ScaleX", "6"}, {"ScaleY", "6"}},
         {{"Opacity", "100"}, {"Position", "0,-12"}, {"ScaleX", "6"}, {"ScaleY", "6"}}, 1500);
  s.End();

  // 2, dissolving in: the shapes on a slate ground, turning a little.
  s.Begin(2, "Shapes", "dissolve", 1000,
          {{"bstyle", "1"}, {"bcolor", IntColour(38, 44, 58)}});
  s.Open("Shapes", "Image", {{"ImageName", kShapesFile}});
  s.KeyFrame(0, {{"ScaleX", "80"}, {"ScaleY", "80"}, {"Angle", "-4"}});
  s.KeyFrame(kSlideMs, {{"ScaleX", "86"}, {"ScaleY", "86"}, {"Angle", "4"}});
  s.Close();
  s.End();

  // 3, pushed in from the right: the colour pattern on a gradient.
  s.Begin(3, "Colours", "push", 800,
          {{"bstyle", "3"},
           {"bcolorstyle", "2"},
           {"bcolor1", IntColour(24, 20, 40)},
           {"bcolor2", IntColour(60, 40, 70)}},
          {{"direction", "0100"}});
  s.Open("Pattern", "Image", {{"ImageName", kColoursFile}});
  s.KeyFrame(0, {{"ScaleX", "84"}, {"ScaleY", "84"}});
  s.KeyFrame(kSlideMs, {{"ScaleX", "90"}, {"ScaleY", "90"}});
  s.Close();
  s.End();

  // 4, cut to: how the show was made.
  s.Begin(4, "Made here", "quick", 0, {{"bstyle", "1"}, {"bcolor", IntColour(28, 30, 48)}});
  s.Text("Story",
         "Pictures painted, music synthesised\nand packed by the project's own tools",
         "", {{"Opacity", "0"}, {"ScaleX", "16"}, {"ScaleY", "16"}},
         {{"Opacity", "100"}, {"ScaleX", "17"}, {"ScaleY", "17"}}, 600);
  s.End();

  // 5, dissolving in: the dawn again, drawing back, and the end.
  s.Begin(5, "The end", "dissolve", 1000);
  s.Open("Dawn", "Image", {{"ImageName", kDawnFile}, {"FitMode", "Cover"}});
  s.KeyFrame(0, {{"ScaleX", "112"}, {"ScaleY", "112"}});
  s.KeyFrame(kSlideMs, {{"ScaleX", "100"}, {"ScaleY", "100"}});
  s.Close();
  s.Text("End", "The end", "Bold",
         {{"Opacity", "0"}, {"Position", "0,-30"}, {"ScaleX", "12"}, {"ScaleY", "12"}},
         {{"Opacity", "100"}, {"Position", "0,-30"}, {"ScaleX", "12"}, {"ScaleY", "12"}}, 1200);
  s.End();
  return b.Text();
}

}  // namespace sp::demo
