// The main form driven by a script over two shows of arbitrary project text: slide times, counts,
// end modes, identifiers, passwords, the show to run at exit. The input is three parts split by
// lines of "%%": the first show's project, the other show's project, then the script, whose first
// line is the player's command line and whose other lines are steps:
//   t TEXT          an action text, as a button carries it
//   a CODE INT TEXT an action by code
//   p POS PAUSED    the viewer's position and pause state, as the engine would report them
//   w SHIFT DELTA   the mouse wheel
//   k KEY ACTION    a key
//   c               the window's close button
//   e               the show reached its end
//   d ANSWER        the next answer of the dialogs ("ok", "text WORDS", "file PATH", ...)
// "$D" in the command line and in texts stands for the folder that holds the shows: Main.tesshow,
// Other.tesshow, sub/Third.tesshow (the other show again) and Loose.tes (the first project).
// The viewer is the recording one, the dialogs are scripted and the launcher records, so nothing
// is displayed or started. After every step the slide arithmetic is probed on the current show
// at the edges of the position range.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ContainerWriter.h"
#include "FuzzSetup.h"
#include "MainFormFixtures.h"
#include "app/AppUnits.h"
#include "app/mainform/MainUnit.h"
#include "app/mainform/ShowArithmetic.h"
#include "base/files/WPFILEUTILS.h"
#include "base/ini/mvIni.h"
#include "base/text/mvUTF8.h"
#include "platform/PlatformUnits.h"
#include "platform/launch/RUNAPPPROC.h"
#include "platform/screensaver/MVSCREENSAVERUTILS.h"
#include "presentation/actions/TESACTIONTYPES.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSlideRandom.h"
#include "presentation/show/mvTesSource2.h"
#include "ui/dialogs/mvScriptedDialogs.h"

using namespace sp;

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// Steps beyond these are dropped: a script of a few dozen steps reaches every path.
constexpr size_t kMaxSteps = 64;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string gFolder;
size_t gLaunches = 0;

void SetUpOnce() {
  static const bool done = [] {
    fuzz::InitializePresentationOnce();
    InitializePlatformUnits();
    InitializeAppUnits();
    // Every input rewrites the shows: in memory where the system has a memory file system.
    std::string pattern = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                          "/sp-mainform-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    gFolder = made;
    ::mkdir((gFolder + "/sub").c_str(), 0755);
    ::mkdir((gFolder + "/bin").c_str(), 0755);
    std::atexit([] { std::filesystem::remove_all(gFolder); });
    // Nothing is started and the screen saver is left alone.
    RUNAPPPROC::LAUNCHER = [](const TLaunchRequest&) {
      ++gLaunches;
      return true;
    };
    BLOCKSCREENSAVER = [] { return true; };
    INITSCREENSAVER = [] { return true; };
    ISALREADYSTARTED = [] { return false; };
    return true;
  }();
  (void)done;
}

std::vector<std::string_view> SplitParts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find("\n%%\n");
    if (at == std::string_view::npos || parts.size() == 2) break;
    parts.push_back(text.substr(0, at + 1));
    text.remove_prefix(at + 4);
  }
  parts.push_back(text);
  while (parts.size() < 3) parts.emplace_back();
  return parts;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The next word of a line (spaces between), the line then after it.
std::string_view Word(std::string_view& line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const size_t end = line.find(' ');
  const std::string_view word = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return word;
}

// A whole number, wrapped into 32 bits as the script means it; 0 when it is none.
int32_t Number(std::string_view word) {
  int64_t value = 0;
  std::from_chars(word.data(), word.data() + word.size(), value);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

std::string Expand(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == 'D') {
      out += gFolder;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::u16string Wide(std::string_view text) { return UTF8TOWIDESTRING(Expand(text)); }

void WriteFile(const std::string& relative, std::string_view content) {
  std::ofstream(gFolder + "/" + relative, std::ios::binary | std::ios::trunc)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Opening a show costs time with each slide, up to the cap of the count (seconds under the
// sanitizers); the arithmetic is no different with a few hundred.
constexpr int32_t kMaxFuzzedSlides = 500;

bool FewSlides(std::string_view project) {
  TRef<TMemoryStream> stream =
      fuzz::StreamOf(reinterpret_cast<const uint8_t*>(project.data()), project.size());
  TRef<TIniFile> ini(new TIniFile);
  return !ini->LOADFROMSTREAM(stream.get()) || READSLIDESCOUNT(ini.get()) <= kMaxFuzzedSlides;
}

// Packing costs more than the steps: a show whose text is unchanged since the last input stays.
void WriteShows(std::string_view first, std::string_view other) {
  static std::string lastFirst, lastOther;
  static bool written = false;
  if (!written || first != lastFirst) {
    test::ContainerWriter()
        .Add("Project.tes", std::string(first))
        .WriteFile(gFolder + "/Main.tesshow");
    WriteFile("Loose.tes", first);
    lastFirst = first;
  }
  if (!written || other != lastOther) {
    const std::string packed =
        test::ContainerWriter().Add("Project.tes", std::string(other)).Build();
    WriteFile("Other.tesshow", packed);
    WriteFile("sub/Third.tesshow", packed);
    lastOther = other;
  }
  written = true;
}

// The arithmetic at the edges: positions at the ends of the range and around the slides, indices
// far beyond the show. Nothing may trap, hang or convert out of range; stepping back never lands
// before the show, and an identifier finds the first slide that carries it.
void ProbeArithmetic(const TTesSource* source, int32_t position) {
  const int32_t count = source ? source->SlidesCount : 0;
  std::vector<int32_t> positions = {kMin, -1, 0, 1, 499, 500, position, kMax - 1, kMax};
  std::vector<int32_t> indices = {kMin, -1, 0, 1, count - 1, count, count + 1, kMax - 1, kMax};
  for (int32_t i = 0; i < std::min(count, 4); ++i) {
    const int64_t start = GETSLIDEPOSITION(source, i);
    for (int64_t offset : {-1, 0, 1, 500})
      positions.push_back(static_cast<int32_t>(std::clamp<int64_t>(start + offset, kMin, kMax)));
  }
  for (int32_t p : positions) {
    for (bool paused : {false, true}) GETNEXTSLIDEBEGIN(source, p, paused);
    Check(GETPREVSLIDEAFTEREFFECT(source, p) >= 0);
  }
  for (int32_t i : indices) {
    GETSLIDEPOSITION(source, i);
    ISLASTSLIDE(source, i);
  }
  if (!source) return;
  for (int32_t i = 0; i < std::min(count, 4); ++i) {
    const std::u16string& id = source->SlideInfo[size_t(i)].Name;
    const int32_t found = SLIDEID2INDEX(source, id);
    Check(found >= 0 && found <= i && source->SlideInfo[size_t(found)].Name == id);
  }
}

TTesSource* CurrentSource() {
  TTesShowLocator* show = mvTesLoader2::CURRENTSHOW.load();
  return show ? show->GETSOURCE() : nullptr;
}

void Step(TMainForm* form, test::TRecordingViewer* viewer, TScriptedDialogs& dialogs,
          std::string_view line) {
  const std::string_view op = Word(line);
  if (op == "t") {
    form->DOTESACTION(viewer, String2ActionInfo(Wide(line)));
  } else if (op == "a") {
    const int32_t code = Number(Word(line));
    const int32_t param = Number(Word(line));
    form->DOTESACTION(viewer, ActionInfo(static_cast<TTesAction>(code), param, Wide(line)));
  } else if (op == "p") {
    viewer->Position = Number(Word(line));
    viewer->Paused = Number(Word(line)) != 0;
  } else if (op == "w") {
    const auto shift = static_cast<TShiftState>(Number(Word(line)));
    form->WHEEL(shift, 10, 10, Number(Word(line)));
  } else if (op == "k") {
    auto key = static_cast<uint16_t>(Number(Word(line)));
    form->KEYPRESS(0, key, static_cast<TKeyAction>(Number(Word(line))));
  } else if (op == "c") {
    form->CLOSE();
  } else if (op == "e") {
    form->DOCHANGEPOS(viewer, true);
  } else if (op == "d") {
    dialogs.LOADSCRIPT(Expand(line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = SplitParts(input);
  if (!FewSlides(parts[0]) || !FewSlides(parts[1])) return -1;
  WriteShows(parts[0], parts[1]);
  const std::vector<std::string_view> script = Lines(parts[2]);

  std::vector<std::string> args = {gFolder + "/bin/player"};
  if (!script.empty()) {
    std::string_view line = script[0];
    for (std::string_view word = Word(line); !word.empty(); word = Word(line))
      args.push_back(Expand(word));
  }
  INITCOMMANDS(args);
  PROGRAMSTARTPATH = UTF8TOWIDESTRING(gFolder);
  TESPROGRAMFILE = UTF8TOWIDESTRING(gFolder + "/bin/player");

  {
    TScriptedDialogs dialogs;
    // The first answers may go to the first show's password.
    size_t next = 1;
    for (; next < script.size() && next <= kMaxSteps && script[next].starts_with("d "); ++next)
      dialogs.LOADSCRIPT(Expand(script[next].substr(2)));
    test::TFakePlayback playback;
    TRef<TMainForm> form(new TMainForm(test::AllocClosingFormController, &playback));
    auto* viewer = static_cast<test::TRecordingViewer*>(form->GETVIEWER());
    ProbeArithmetic(CurrentSource(), viewer->Position);
    for (; next < script.size() && next <= kMaxSteps; ++next) {
      Step(form.get(), viewer, dialogs, script[next]);
      ProbeArithmetic(CurrentSource(), viewer->Position);
      viewer->Calls.clear();
    }
    form.Reset();
  }
  Free(mvTesLoader2::CURRENTSHOW.exchange(nullptr));
  mvTesLoader2::REPLACEEXEBYPREVIEWFILE = {};
  return 0;
}
