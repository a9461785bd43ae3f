// The demo show as the build makes it: the generator run into a temporary folder, the show opened
// by the locator and read by the player's own loaders (show source, slides, pictures, music), and
// the show folder assembled around a stand-in player.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "ShowFixtures.h"
#include "SlideFixtures.h"
#include "TempFolder.h"
#include "base/text/mvUTF8.h"
#include "imaging/colour/mvColorProfile.h"
#include "media/composite/CompositeDecoder.h"
#include "media/convert/oggConverter.h"
#include "media/music/mvTesMusicSource2.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/objects/ImageObject.h"
#include "presentation/objects/TextObject.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"

namespace sp {
namespace {

using test::U16;

// Runs a program with its arguments (no shell); its exit status, or -1 when it did not exit.
int RunProgram(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

// The show the tests read, made by the generator in the build tree once for each build of the
// generator: every test runs in a process of its own, and the first to find the show missing or
// older than the generator makes it (under a name of its own, then moved into place, so that
// processes running at the same time never see half a show).
std::string SharedShow() {
  namespace fs = std::filesystem;
  const fs::path show = fs::path(SP_DEMO_TEST_DIR) / "Demo.tesshow";
  std::error_code error;
  const auto made = fs::last_write_time(show, error);
  if (!error && made >= fs::last_write_time(SP_DEMO_GENERATOR)) return show.string();
  fs::create_directories(show.parent_path(), error);
  const fs::path mine = show.parent_path() / ("Demo." + std::to_string(getpid()) + ".tesshow");
  if (RunProgram({SP_DEMO_GENERATOR, mine.string()}) != 0) return {};
  fs::rename(mine, show, error);
  return error ? std::string() : show.string();
}

class DemoShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Folder = new test::TempFolder;
    Shared = SharedShow();
  }
  static void TearDownTestSuite() {
    delete Folder;
    Folder = nullptr;
  }
  static const std::string& ShowPath() { return Shared; }

  void SetUp() override {
    ASSERT_FALSE(ShowPath().empty()) << "the generator failed";
    std::u16string error;
    Show = TRef<TTesShowLocator>(GETEXESHOW(U16(ShowPath()), error));
    ASSERT_TRUE(Show) << "error: " << WIDESTRINGTOUTF8(error);
    ASSERT_TRUE(Show->GETSOURCE());
  }
  ~DemoShow() override {
    Show.Reset();
    SETPATHMODIFIERSLIST(SavedModifiers);
    DISABLECOLORMANAGEMENT = false;
    SETDEFCOLORPROFILE(nullptr, false);
  }

  static inline test::TempFolder* Folder = nullptr;
  static inline std::string Shared;
  TPathModifiersList SavedModifiers = GETPATHMODIFIERSLIST();
  TRef<TTesShowLocator> Show;
};

TEST_F(DemoShow, FiveSlidesWithTheirTransitionsAndTheShowClosesAtItsEnd) {
  TTesSource* source = Show->GETSOURCE();
  EXPECT_TRUE(Show->FromContainer);
  ASSERT_EQ(source->SlidesCount, 5);
  EXPECT_EQ(source->EndAction, 1);  // close
  EXPECT_EQ(source->Duration, 15000);
  // The default, as users' shows have it: held while another window is active.
  EXPECT_TRUE(source->PauseWhenInactive);

  // Into each slide: a cut from black, a dissolve, a push from the right, a cut, a dissolve.
  const struct {
    int32_t Kind;  // 0: none
    double Time;
  } expected[] = {{0, 0}, {1, 1000}, {7, 800}, {0, 0}, {1, 1000}};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    double time = -1, smooth = 0;
    TRef<TTesEffect> effect(source->GETEFFPARAMS(i, time, smooth));
    EXPECT_EQ(effect ? effect->Kind : 0, expected[i].Kind);
    EXPECT_EQ(time, expected[i].Time);
    TSlideTimes times;
    source->GETSLIDETIMESWITHREP(i, times);
    EXPECT_EQ(times.Start, i * 3000);
    EXPECT_EQ(times.End, (i + 1) * 3000);
    // The last slide has no transition after it: the show closes there.
    EXPECT_EQ(times.NextEffect, i + 1 < 5 ? expected[i + 1].Time : 0);
  }
  double time = 0, smooth = 0;
  TRef<TTesEffect> push(source->GETEFFPARAMS(2, time, smooth));
  ASSERT_TRUE(push);
  // The first flag is the push whose incoming slide comes from the right.
  EXPECT_EQ(push->Flags, (std::vector<bool>{true, false, false, false}));
}

TEST_F(DemoShow, SlidesHoldTheirPicturesAndTexts) {
  test::TSlideStage stage(Show->Accessor, {1280, 720});
  const struct {
    std::vector<std::u16string> Pictures;
    std::vector<std::u16string> Lines;
  } expected[] = {
      {{u"Pictures\\Dawn.jpg"}, {u"Slide player", u"a show made by its own build"}},
      {{u"Pictures\\Shapes.png"}, {}},
      {{u"Pictures\\Colours.jpg"}, {}},
      {{}, {u"Pictures painted, music synthesised", u"and packed by the project's own tools"}},
      {{u"Pictures\\Dawn.jpg"}, {u"The end"}},
  };
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    TRef<TTesSlide> slide = stage.Produce(Show->Ini, i, 0, 0, {1280, 720});
    slide->SETTIME(slide->SlideStart + 2000, true);
    std::vector<std::u16string> pictures, lines;
    for (TTesObject* object : slide->Items) {
      if (auto* text = dynamic_cast<TTesText*>(object)) {
        for (int32_t k = 0; k < text->Lines->GETCOUNT(); ++k)
          lines.push_back(text->Lines->GETSTRING(k));
        // Outlined from an installed font and rendered.
        EXPECT_TRUE(text->Image);
      } else if (auto* image = dynamic_cast<TTesImage*>(object)) {
        pictures.push_back(image->ImageName);
      }
    }
    EXPECT_EQ(pictures, expected[i].Pictures);
    EXPECT_EQ(lines, expected[i].Lines);
  }
}

TEST_F(DemoShow, PicturesDecodeToWhatWasPainted) {
  const struct {
    std::u16string Name;
    int32_t Width, Height;
    // A pixel and what it shows, within a tolerance for the JPEG's losses.
    int32_t X, Y;
    TFColorA Colour;
  } cases[] = {
      // The top of the dawn sky is deep blue; the sun is pale yellow.
      {u"Pictures\\Dawn.jpg", 1280, 720, 640, 2, {74, 28, 18, 255}},
      {u"Pictures\\Dawn.jpg", 1280, 720, 896, 432, {190, 236, 255, 255}},
      // The shapes lie on a transparent ground; the disc is opaque teal.
      {u"Pictures\\Shapes.png", 960, 720, 2, 2, {0, 0, 0, 0}},
      {u"Pictures\\Shapes.png", 960, 720, 259, 259, {190, 196, 64, 255}},
      // The first tile of the pattern is a dark red, the middle one a light blue.
      {u"Pictures\\Colours.jpg", 1280, 720, 40, 40, {16, 34, 112, 255}},
      {u"Pictures\\Colours.jpg", 1280, 720, 680, 360, {223, 187, 32, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WIDESTRINGTOUTF8(c.Name) + " at " + std::to_string(c.X) + "," + std::to_string(c.Y));
    TRef<TImage> image(Show->Accessor->GETIMAGE(c.Name));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Params.Width, c.Width);
    EXPECT_EQ(image->Params.Height, c.Height);
    TBitmap* level0 = image->Store->GETBITMAP(0, PF_BGRA8, nullptr);
    ASSERT_TRUE(level0);
    const TFColorA got = test::PixelA(level0, c.X, c.Y);
    EXPECT_NEAR(got.R, c.Colour.R, 6);
    EXPECT_NEAR(got.G, c.Colour.G, 6);
    EXPECT_NEAR(got.B, c.Colour.B, 6);
    EXPECT_EQ(got.A, c.Colour.A);
  }
}

TEST_F(DemoShow, MusicPlaysUnderTheWholeShow) {
  TRef<TTesMusicSource> music(new TTesMusicSource(Show->GETSOURCE()));
  EXPECT_TRUE(music->Enabled);
  EXPECT_FALSE(music->Repeat);
  ASSERT_EQ(music->PlayList->GETCOUNT(), 1);
  const TMusicItemInfo item = music->PlayList->GETITEMREP(0);
  EXPECT_EQ(item.Start, 0);
  EXPECT_EQ(item.Duration, 15000);
  TRef<TCompositeParams> composite(new TCompositeParams);
  ASSERT_TRUE(composite->SETPARAMSTR(item.Name));
  ASSERT_EQ(composite->Items.size(), 1u);
  EXPECT_EQ(composite->Items[0]->FileName, u"Music\\Dawn chords.ogg");

  // The stored file is Vorbis of the show's length, audible and below full scale.
  TStream* stream = Show->Accessor->GETSTREAM(u"Music\\Dawn chords.ogg");
  ASSERT_TRUE(stream);
  TRef<TOggVorbisFile> vorbis(new TOggVorbisFile(stream, true));
  ASSERT_TRUE(vorbis->OPEN());
  EXPECT_EQ(vorbis->Channels(), 2);
  EXPECT_EQ(vorbis->Rate(), 44100);
  EXPECT_NEAR(vorbis->TOTALTIME(), 15.0, 0.01);
  std::vector<uint8_t> buffer(16384);
  double sumOfSquares = 0;
  int64_t samples = 0;
  int32_t peak = 0;
  int link = 0;
  for (long got; (got = vorbis->DECODE(buffer.data(), static_cast<int32_t>(buffer.size()), link)) > 0;) {
    for (long i = 0; i + 1 < got; i += 2) {
      const int16_t s = static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8);
      sumOfSquares += double(s) * s;
      peak = std::max(peak, std::abs(int32_t(s)));
      ++samples;
    }
  }
  EXPECT_NEAR(samples / 2, 15 * 44100, 64);
  const double rms = std::sqrt(sumOfSquares / std::max<int64_t>(samples, 1)) / 32768;
  EXPECT_GT(rms, 0.05);
  EXPECT_LT(peak, 32768 * 0.8);
}

// A run of its own makes the show byte for byte as the suite's run did, and leaves no
// temporary file behind.
TEST_F(DemoShow, EveryRunMakesTheSameShow) {
  const std::string again = Folder->Path() + "/Again.tesshow";
  ASSERT_EQ(RunProgram({SP_DEMO_GENERATOR, again}), 0);
  EXPECT_FALSE(std::filesystem::exists(again + ".part"));
  EXPECT_TRUE(ReadFile(again) == ReadFile(ShowPath()));
}

TEST_F(DemoShow, WithoutAnOutputTheGeneratorSaysHowToCallIt) {
  EXPECT_EQ(RunProgram({SP_DEMO_GENERATOR}), 2);
  // A folder that does not exist: no show, no leftover.
  const std::string nowhere = Folder->Path() + "/none/Demo.tesshow";
  EXPECT_EQ(RunProgram({SP_DEMO_GENERATOR, nowhere}), 1);
  EXPECT_FALSE(std::filesystem::exists(nowhere + ".part"));
}

// The show folder around a stand-in player reached through a link: the launcher runs the copy
// inside the folder with its own arguments, and the show and the library lie where the player
// looks for them.
TEST_F(DemoShow, ShowFolderIsAssembledAroundThePlayer) {
  const std::string root = Folder->Path() + "/folder";
  Folder->Put("folder/player/standin",
              "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$STANDIN_OUT\"\n");
  chmod((root + "/player/standin").c_str(), 0755);
  std::filesystem::create_symlink(root + "/player/standin", root + "/slideplayer");
  Folder->Put("folder/libspvideowrapper.so", "library");
  const std::string app = root + "/Demo.app";
  // An earlier folder is replaced whole.
  Folder->Put("folder/Demo.app/stale", "old");
  ASSERT_EQ(RunProgram({SP_CMAKE_COMMAND, "-DSHOW=" + ShowPath(), "-DPLAYER=" + root + "/slideplayer",
                 "-DWRAPPER=" + root + "/libspvideowrapper.so", "-DFOLDER=" + app, "-P",
                 SP_SHOW_FOLDER_SCRIPT}),
            0);

  namespace fs = std::filesystem;
  EXPECT_FALSE(fs::exists(app + "/stale"));
  EXPECT_FALSE(fs::exists(app + ".part"));
  EXPECT_TRUE(ReadFile(app + "/Contents/Resources/slideshow.dat") == ReadFile(ShowPath()));
  const std::string player = app + "/Contents/Resources/viewer.app/Contents/Linux/slideplayer";
  EXPECT_FALSE(fs::is_symlink(player));
  EXPECT_EQ(ReadFile(player), ReadFile(root + "/player/standin"));
  EXPECT_EQ(ReadFile(app + "/Contents/Resources/viewer.app/Contents/Resources/libspvideowrapper.so"),
            "library");

  // The show opens from the folder as the player will open it.
  std::u16string error;
  EXPECT_TRUE(TRef<TTesShowLocator>(
      GETEXESHOW(U16(app + "/Contents/Resources/slideshow.dat"), error)));

  const std::string out = root + "/out.txt";
  setenv("STANDIN_OUT", out.c_str(), 1);
  EXPECT_EQ(RunProgram({app + "/Demo", "-slide", "2 words"}), 0);
  unsetenv("STANDIN_OUT");
  EXPECT_EQ(ReadFile(out), fs::canonical(player).string() + "|-slide|2 words|");
}

}  // namespace
}  // namespace sp
