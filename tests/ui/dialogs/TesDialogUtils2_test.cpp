/*
 * These tests run the shell's dialog functions against scripted dialogs, so no window opens and no
 * user is needed. A test writes a project text, makes it the current show, queues its answers in
 * the order the dialogs will ask, and then makes one call. Afterwards it compares the return
 * value, the recorded dialogs, the screen requests and the files on disk. The answers and the show
 * must be in place before the call, because the functions ask and read while they run.
 */
#include "ui/dialogs/TesDialogUtils2.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "GifWriter.h"
#include "JpegFixtures.h"
#include "LogLines.h"
#include "ShellShowFixture.h"
#include "base/streams/mvStream.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {
namespace {

using test::ProjectTextBuilder;

std::u16string U(const std::string& s) { return UTF8TOWIDESTRING(s); }

// --- The password gate ---------------------------------------------------------------------

struct PasswordCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  // False leaves the key opt_usepass out of the project altogether instead of writing a 0.
  bool usePass;
  const char* stored;  // nil: the project stores no password
  // False plays the cancel button; the typed text is still handed over, so a cancelled row can
  // carry the right password.
  bool confirm;
  std::u16string typed;
  bool opens;
};

// The parameter comes through WithParamInterface because ShellShowTest already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class PasswordGate : public test::ShellShowTest,
                     public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordGate, OpensOnlyForTheExactPassword) {
  const PasswordCase& c = GetParam();
  ProjectTextBuilder project;
  project.Section("Main");
  if (c.usePass) project.Key("opt_usepass", "1");
  if (c.stored) project.EscapedKey("opt_pass", c.stored);
  OpenShow(project);
  test::TLogLines log;
  TDialogAnswer answer;
  answer.Accept = c.confirm;
  answer.Text = c.typed;
  // Queued for every row, even the one that must not ask; there the empty record list shows that
  // it was not used.
  Dialogs.ANSWER(answer);

  EXPECT_EQ(TESPROTECTION(nullptr, Show()), c.opens);

  if (c.usePass) {
    ASSERT_EQ(Dialogs.Records.size(), 1u);
    EXPECT_EQ(Dialogs.Records[0].Kind, "password");
    EXPECT_EQ(Dialogs.Records[0].Title, u"Password required");
    EXPECT_EQ(Dialogs.Records[0].Text, u"Enter password:");
  } else {
    EXPECT_TRUE(Dialogs.Records.empty()) << "a show without a password asks nothing";
  }
  for (const std::u16string& line : log.Lines) {
    // An empty text is found at position 0 of any line, so rows that type nothing would fail on
    // the first logged line.
    if (!c.typed.empty()) {
      EXPECT_EQ(line.find(c.typed), std::u16string::npos) << "logged";
    }
  }
}

// The refused rows each differ from an accepted entry in one respect: letter case, a blank at the
// end, nothing typed, or cancel. "Grüße€😀" has characters of one, two, three and four bytes in
// UTF-8, 14 bytes in all, and 8 units in UTF-16, since the last character takes a surrogate pair;
// a faulty conversion on either side would keep the gate shut.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordGate,
    testing::Values(PasswordCase{"NoPasswordAsked", false, "secret", true, u"", true},
                    PasswordCase{"ProjectPassword", true, "Grüße€😀", true, u"Grüße€😀", true},
                    PasswordCase{"DefaultPassword", true, nullptr, true, u"kqzt71mwpreyvbxhn38Ufao",
                                 true},
                    PasswordCase{"DefaultIsNotEmpty", true, nullptr, true, u"", false},
                    PasswordCase{"LetterCase", true, "Secret", true, u"secret", false},
                    PasswordCase{"TrailingBlankTyped", true, "secret", true, u"secret ", false},
                    PasswordCase{"Wrong", true, "secret", true, u"guess", false},
                    PasswordCase{"Empty", true, "secret", true, u"", false},
                    PasswordCase{"Cancelled", true, "secret", false, u"secret", false}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

TEST(PasswordGateWithoutShow, NilProjectTextOrLocatorIsRefusedWithoutAsking) {
  TScriptedDialogs dialogs;
  // The two functions answer in opposite senses: true here means the password is wrong, false from
  // TESPROTECTION means the show stays shut. Both therefore refuse on nil.
  EXPECT_TRUE(TESPASSWORDWRONG(nullptr));
  EXPECT_FALSE(TESPROTECTION(nullptr, nullptr));
  EXPECT_TRUE(dialogs.Records.empty());
}

using PasswordWindowTexts = test::ShellShowTest;

TEST_F(PasswordWindowTexts, ComeFromTheProject) {
  ProjectTextBuilder project;
  // Section and key are written in another letter case than in PasswordGate, so the gate must find
  // them whatever their case.
  project.Section("main")
      .Key("OPT_USEPASS", "1")
      .Key("opt_lng_password_caption", "Kennwort")
      .Key("opt_lng_password_label", "Bitte eingeben:");
  OpenShow(project);
  // No answer is queued, so the dialog is recorded as unscripted and the gate stays shut.
  EXPECT_FALSE(TESPROTECTION(nullptr, Show()));
  ASSERT_EQ(Dialogs.Records.size(), 1u);
  EXPECT_EQ(Dialogs.Records[0].Title, u"Kennwort");
  EXPECT_EQ(Dialogs.Records[0].Text, u"Bitte eingeben:");
  EXPECT_TRUE(Dialogs.Records[0].Unscripted);
}

// --- Message, open dialog, translocation ---------------------------------------------------------

TEST(ShellDialogs, ErrorMessageHasAnEmptyTitle) {
  TScriptedDialogs dialogs;
  TESERRORMESSAGE(nullptr, u"Slide-show File Damaged");
  ASSERT_EQ(dialogs.Records.size(), 1u);
  EXPECT_EQ(dialogs.Records[0].Kind, "message");
  EXPECT_EQ(dialogs.Records[0].Title, u"");
  EXPECT_EQ(dialogs.Records[0].Text, u"Slide-show File Damaged");
}

// The three calls share one name, which is both input and output: the first two must leave it
// alone, and only the third may replace it.
TEST(ShellDialogs, OpenDialogRules) {
  TScriptedDialogs dialogs;
  std::u16string name = u"/keep/me.tesshow";

  // A file is supplied in spite of the cancel, to show that it is not taken over.
  dialogs.ANSWER({false, {}, {u"/ignored"}, {}, {}});  // cancel
  EXPECT_FALSE(TESOPENDIALOG(name));
  EXPECT_EQ(name, u"/keep/me.tesshow");

  dialogs.ANSWER({true, {}, {}, {}, {}});  // success without a file
  EXPECT_FALSE(TESOPENDIALOG(name));
  EXPECT_EQ(name, u"/keep/me.tesshow");

  // Of several files the first one wins.
  dialogs.ANSWER({true, {}, {u"/shows/a.tesshow", u"/shows/b.tesshow"}, {}, {}});
  EXPECT_TRUE(TESOPENDIALOG(name));
  EXPECT_EQ(name, u"/shows/a.tesshow");
  EXPECT_EQ(dialogs.Records.size(), 3u);
}

// The dialog object itself clears its FileName when it succeeds without a file, whereas
// TESOPENDIALOG keeps the caller's name in the same case. Code that uses the object directly must
// not expect the old name back.
TEST(ShellDialogs, PortableOpenDialogSuccessWithoutFileGivesEmptyName) {
  TScriptedDialogs dialogs;
  dialogs.ANSWER({true, {}, {}, {}, {}});
  TRef<TFrameFormOpenDialog> dialog(ALLOCOPENDIALOG(nullptr, nullptr));
  dialog->FileName = u"old";
  EXPECT_FALSE(dialog->EXECUTE());
  EXPECT_EQ(dialog->FileName, u"");
}

TEST(ShellDialogs, Translocation) {
  struct Case {
    bool translocated;
    std::u16string bundle, path, expected;
  };
  // In the second row the bundle path loses Viewer.app, Resources, Contents and Show.app, which
  // leaves /Users/x/Downloads, and the show's file name is put behind it. The third row does the
  // same with lower-case folders and a slash at the end. In the fourth the bundle is not
  // Viewer.app, so just the bare file name remains. Without translocation the path stays as it is,
  // even with its "..".
  const Case cases[] = {
      {false, u"", u"/Downloads/Show.app/../show.tesshow", u"/Downloads/Show.app/../show.tesshow"},
      {true, u"/Users/x/Downloads/Show.app/Contents/Resources/Viewer.app",
       u"/private/var/folders/T/Show.app/show.tesshow", u"/Users/x/Downloads/show.tesshow"},
      {true, u"/Users/x/Show.app/contents/resources/viewer.app/", u"/t/a.tesshow",
       u"/Users/x/a.tesshow"},
      {true, u"/Users/x/Show.app/Contents/Resources/Player.app", u"/t/a.tesshow", u"a.tesshow"},
  };
  for (const Case& c : cases) {
    TScriptedDialogs dialogs;
    dialogs.Translocated = c.translocated;
    dialogs.UntranslocatedPath = c.bundle;
    // ISTRANSLOCATED rewrites its argument in place, so it gets a copy of the constant row.
    std::u16string path = c.path;
    EXPECT_EQ(ISTRANSLOCATED(path), c.translocated);
    EXPECT_EQ(path, c.expected);
  }
}

// What counts is the text after a dot in the last path part: "dir.x/b.Jpe" passes despite the dot
// in its folder, while "jpg" has no dot and "a.jpg/" ends in a separator.
TEST(ShellDialogs, IsJpgByLowerCasedExtension) {
  for (const char16_t* yes : {u"a.jpg", u"a.JPEG", u"dir.x/b.Jpe", u"c.jfif"}) {
    EXPECT_TRUE(ISJPG(yes)) << std::string(yes, yes + std::char_traits<char16_t>::length(yes));
  }
  for (const char16_t* no : {u"a.png", u"jpg", u"a.jpg/", u"a.jpgx", u""}) EXPECT_FALSE(ISJPG(no));
}

// --- The print window ---------------------------------------------------------------------------

class PrintWindow : public test::ShellShowTest {
 protected:
  // Recording starts before the window can run, so its first request is caught. No show is opened
  // here; each test does that with its own project text. A row of 7 pixels takes 21 bytes at three
  // bytes a pixel and is padded to 24 in a BMP, so an error in the row length shows up.
  void SetUp() override {
    RecordScreenRequests();
    TRef<TSysBitmap> bitmap = test::PatternBitmap(7, 5, PF_BGRA8);
    Snapshot.Reset(ALLOCIMAGEFROMBITMAP(bitmap.Detach(), true, u"snapshot"));
    ASSERT_TRUE(Snapshot);
  }
  // The base version must be called as well: without it the show would stay current for the next
  // test, and the event hook would keep a pointer to this fixture after its end.
  void TearDown() override {
    Snapshot.Reset();
    ShellShowTest::TearDown();
  }
  // Runs the print window on the answers queued, capturing standard output.
  std::string Run(int32_t slideIndex = 0) {
    // slideIndex counts from 0, while file names and project sections count from 1: index 2 is
    // offered as "Slide 3" and index 1 reads "Slide2".
    test::CaptureStdout out;
    TESPRINTDIALOG(nullptr, Snapshot.get(), slideIndex);
    return out.Finish();
  }
  std::string RunPrintWindow(TDialogAnswer answer) {
    Dialogs.ANSWER(std::move(answer));
    return Run();
  }
  // Both lists hold control indexes of the window, with the buttons counted before the check box.
  // An empty click list leaves the window without pressing anything.
  TDialogAnswer Click(std::vector<int32_t> clicks, std::vector<int32_t> ticks = {}) {
    TDialogAnswer answer;
    answer.Ticks = std::move(ticks);
    answer.Clicks = std::move(clicks);
    return answer;
  }
  // Accept keeps its default, which the saving tests rely on to mean yes.
  TDialogAnswer SaveAs(const std::string& path) {
    TDialogAnswer answer;
    answer.Files = {U(path)};
    return answer;
  }
  // The saved files get a folder of their own because OpenShow puts show.tes into Folder itself;
  // checks on the folder's contents would otherwise count it.
  std::string SavePath(const std::string& name) { return Folder.Path() + "/out/" + name; }
  void MakeOutFolder() { std::filesystem::create_directories(Folder.Path() + "/out"); }

  TRef<TImage> Snapshot;
};

TEST_F(PrintWindow, DefaultsOfAShowWithoutTextsOfferOnlyPrint) {
  ProjectTextBuilder project;
  project.Section("Main");
  OpenShow(project);
  // The project lacks CanRestore, so Save is not offered and the check box follows Print directly.
  const std::string out = RunPrintWindow(Click({}));
  ASSERT_EQ(Dialogs.Records.size(), 1u);
  const TDialogRecord& window = Dialogs.Records[0];
  EXPECT_EQ(window.Kind, "buttons");
  EXPECT_EQ(window.Title, u"Print");
  EXPECT_EQ(window.Buttons, std::vector<std::u16string>{u"Print"});
  EXPECT_EQ(window.CheckBoxes, std::vector<std::u16string>{u"Only Main Image"});
  // One release before the window and one restore after it, in that order.
  EXPECT_EQ(ScreenRequests, "RS");
  EXPECT_EQ(out, "sending screen restore!\n");
}

TEST_F(PrintWindow, TextsFromTheProjectAndSaveWhenAllowed) {
  ProjectTextBuilder project;
  project.Section("Main")
      .Key("CanRestore", "1")
      .Key("opt_lng_print_caption", "Drucken")
      .Key("opt_lng_print_button5", "Drucken…")
      .Key("opt_lng_print_button6", "Sichern")
      .Key("opt_lng_print_button7", "Nur das Hauptbild");
  OpenShow(project);
  RunPrintWindow(Click({0}));  // nothing prints behind an empty print seam; the window stays
  ASSERT_EQ(Dialogs.Records.size(), 1u);
  EXPECT_EQ(Dialogs.Records[0].Title, u"Drucken");
  EXPECT_EQ(Dialogs.Records[0].Buttons, (std::vector<std::u16string>{u"Drucken…", u"Sichern"}));
  EXPECT_EQ(Dialogs.Records[0].CheckBoxes, std::vector<std::u16string>{u"Nur das Hauptbild"});
  EXPECT_EQ(ScreenRequests, "RS");
}

// Control indexes of the window of a show that allows saving: Print, Save, the check box.
constexpr int32_t kSave = 1;
// Holds only when Save is present, so tests that use it must set CanRestore.
constexpr int32_t kOnlyMainImage = 2;

TEST_F(PrintWindow, SnapshotIsSavedAsBmpThatBothReadersReadBack) {
  ProjectTextBuilder project;
  project.Section("Main").Key("CanRestore", "1");
  OpenShow(project);
  MakeOutFolder();
  // The window's answer comes first, then the save panel's; swapped, each dialog would get the
  // other's answer.
  Dialogs.ANSWER(Click({kSave}));
  Dialogs.ANSWER(SaveAs(SavePath("shot.png")));
  Run(2);

  ASSERT_EQ(Dialogs.Records.size(), 2u);
  EXPECT_EQ(Dialogs.Records[1].Kind, "save");
  EXPECT_EQ(Dialogs.Records[1].Text, u"Slide 3.bmp") << "offered with its final extension";
  EXPECT_FALSE(std::filesystem::exists(SavePath("shot.png")));
  const std::string saved = SavePath("shot.bmp");
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(std::filesystem::directory_iterator(Folder.Path() + "/out")->path(), saved)
      << "no temporary file is left";

  TBitmap* original = Snapshot->Store->GETBITMAP(0, PF_BGRA8, nullptr);
  std::ifstream file(saved, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  TRef<TStringStream> stream(new TStringStream(bytes));
  TRef<TImage> ours(LOADIMAGE(stream.get(), U(saved)));
  ASSERT_TRUE(ours);
  TBitmap* read = ours->Store->GETBITMAP(0, PF_BGRA8, nullptr);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->Width, 7);
  ASSERT_EQ(read->Height, 5);

  // A second, independent reader: a mistake made alike by our writer and our reader would cancel
  // out in the comparison above.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(saved.c_str(), nullptr);
  ASSERT_NE(pixbuf, nullptr);
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), 7);
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), 5);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      const TFColorA want = test::PixelA(original, x, y);
      const TFColorA ourPixel = test::PixelA(read, x, y);
      EXPECT_EQ((std::array{ourPixel.R, ourPixel.G, ourPixel.B}),
                (std::array{want.R, want.G, want.B}));
      // Rows may be padded and a pixel may have three or four channels, so both steps are taken
      // from the pixbuf. Alpha is left out of the comparison.
      const guchar* p = pixels + y * gdk_pixbuf_get_rowstride(pixbuf) + x * channels;
      EXPECT_EQ((std::array{p[0], p[1], p[2]}), (std::array{want.R, want.G, want.B}));
    }
  }
  g_object_unref(pixbuf);
}

TEST_F(PrintWindow, MainJpegIsWrittenByteForByteUnderJpgWhateverItsCase) {
  const test::TBytes jpeg = test::MakeJpeg({});
  Folder.Put("Pics/Photo.JPEG", std::string(jpeg.begin(), jpeg.end()));
  ProjectTextBuilder project;
  project.Section("Main").Key("CanRestore", "1");
  project.Section("Slide2").Key("picture", Folder.Path() + "/Pics/Photo.JPEG");
  OpenShow(project);
  MakeOutFolder();
  // With the box ticked the slide's own picture is saved instead of the snapshot. Equal bytes show
  // that the JPEG is copied and not encoded again, which would lose quality.
  Dialogs.ANSWER(Click({kSave}, {kOnlyMainImage}));
  Dialogs.ANSWER(SaveAs(SavePath("photo.jpg")));
  Run(1);

  ASSERT_GE(Dialogs.Records.size(), 2u);
  EXPECT_EQ(Dialogs.Records[1].Text, u"Slide 2.jpg");
  EXPECT_EQ(Folder.Get("out/photo.jpg"), std::string(jpeg.begin(), jpeg.end()));
}

TEST_F(PrintWindow, OtherMainPictureIsSavedAsBmp) {
  test::TGifSpec gif;
  gif.Width = 3;
  gif.Height = 2;
  // Entries are in blue, green, red, alpha order, so index 0 is red and index 2 is blue.
  gif.GlobalPalette = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {9, 9, 9, 255}};
  test::TGifFrameSpec frame;
  frame.Width = 3;
  frame.Height = 2;
  // Two rows of three, top row first: 0 1 2, then 3 2 1.
  frame.Indices = {0, 1, 2, 3, 2, 1};
  gif.Frames = {frame};
  Folder.Put("pic.gif", test::WriteGif(gif));
  ProjectTextBuilder project;
  project.Section("Main").Key("CanRestore", "1");
  project.Section("Slide1").Key("picture", Folder.Path() + "/pic.gif");
  OpenShow(project);
  MakeOutFolder();
  Dialogs.ANSWER(Click({kSave}, {kOnlyMainImage}));
  // The panel's .jpg is replaced by .bmp, because the extension follows the data written and not
  // the name chosen.
  Dialogs.ANSWER(SaveAs(SavePath("pic.jpg")));
  Run();

  const std::string bytes = Folder.Get("out/pic.bmp");
  // The pixels start at byte 54, after a file header of 14 bytes and an info header of 40.
  ASSERT_GT(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // Bottom row first: indices 3 2 1, as blue-green-red triples.
  EXPECT_EQ(bytes.substr(54, 9), std::string("\x09\x09\x09\xff\x00\x00\x00\xff\x00", 9));
}

TEST_F(PrintWindow, NoMainPictureWritesNoFileAndAsksForNoName) {
  ProjectTextBuilder project;
  project.Section("Main").Key("CanRestore", "1");
  project.Section("Slide1").Key("picture", Folder.Path() + "/missing.jpg");
  OpenShow(project);
  MakeOutFolder();
  Folder.Put("out/keep.jpg", "earlier");
  for (int32_t slide : {0, 4}) {  // a missing file; a slide without a picture key
    Dialogs.ANSWER(Click({kSave}, {kOnlyMainImage}));
    // Queued although no panel may open: if one did, it would aim at the existing file and the
    // last check would notice.
    Dialogs.ANSWER(SaveAs(SavePath("keep.jpg")));
    Run(slide);
  }
  for (const TDialogRecord& record : Dialogs.Records) EXPECT_NE(record.Kind, "save");
  EXPECT_EQ(Folder.Get("out/keep.jpg"), "earlier");
}

// The panel confirmed shot.png, but shot.bmp is what gets written, so the user has not yet agreed
// to lose that file. The three runs cover no, yes, and a name that needs no change.
TEST_F(PrintWindow, ChangedExtensionAsksBeforeReplacingAnotherFile) {
  ProjectTextBuilder project;
  project.Section("Main").Key("CanRestore", "1");
  OpenShow(project);
  MakeOutFolder();
  Folder.Put("out/shot.bmp", "precious");

  Dialogs.ANSWER(Click({kSave}));
  Dialogs.ANSWER(SaveAs(SavePath("shot.png")));
  Dialogs.ANSWER({false, {}, {}, {}, {}});  // no, keep it
  Run();
  // The window, the panel and the question.
  ASSERT_EQ(Dialogs.Records.size(), 3u);
  EXPECT_EQ(Dialogs.Records[2].Kind, "question");
  EXPECT_NE(Dialogs.Records[2].Text.find(u"shot.bmp"), std::u16string::npos);
  EXPECT_EQ(Folder.Get("out/shot.bmp"), "precious");

  // Records pile up over the runs, so they are cleared to let the counts and indexes start again.
  Dialogs.Records.clear();
  Dialogs.ANSWER(Click({kSave}));
  Dialogs.ANSWER(SaveAs(SavePath("shot.png")));
  Dialogs.ANSWER({true, {}, {}, {}, {}});  // yes
  Run();
  EXPECT_EQ(Folder.Get("out/shot.bmp").substr(0, 2), "BM");

  // The name the panel confirmed is replaced without a further question.
  Dialogs.Records.clear();
  Dialogs.ANSWER(Click({kSave}));
  Dialogs.ANSWER(SaveAs(SavePath("shot.bmp")));
  Run();
  EXPECT_EQ(Dialogs.Records.size(), 2u);
}

TEST_F(PrintWindow, FailedWriteKeepsTheOldFileAndIsReported) {
  ProjectTextBuilder project;
  project.Section("Main").Key("CanRestore", "1");
  OpenShow(project);
  MakeOutFolder();
  Folder.Put("out/shot.bmp", "precious");
  // A folder that cannot be written to: the temporary file cannot be made. (As the superuser,
  // which ignores permissions, a missing folder gives the failure instead.)
  const bool root = ::geteuid() == 0;
  const std::string target = root ? Folder.Path() + "/none/shot.bmp" : SavePath("shot.bmp");
  // Without write permission on the folder no new file can be made in it, though shot.bmp itself
  // could still be overwritten; its unchanged text shows that it was not written directly. The
  // mode is put back before the first ASSERT, which could leave the test early.
  if (!root) ::chmod((Folder.Path() + "/out").c_str(), 0555);
  Dialogs.ANSWER(Click({kSave}));
  Dialogs.ANSWER(SaveAs(target));
  Run();
  ::chmod((Folder.Path() + "/out").c_str(), 0755);

  // The window, the panel and the message. No question comes between, since the name already ends
  // in .bmp.
  ASSERT_EQ(Dialogs.Records.size(), 3u);
  EXPECT_EQ(Dialogs.Records[2].Kind, "message");
  EXPECT_NE(Dialogs.Records[2].Text.find(U(target)), std::u16string::npos);
  EXPECT_EQ(Folder.Get("out/shot.bmp"), "precious");
  // Just the old shot.bmp is left, so the failed attempt leaves no partial file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path() + "/out"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(PrintWindow, CancelledSavePanelWritesNothing) {
  ProjectTextBuilder project;
  project.Section("Main").Key("CanRestore", "1");
  OpenShow(project);
  // The folder has to exist, because is_empty throws on a missing path.
  MakeOutFolder();
  Dialogs.ANSWER(Click({kSave}));
  // The refused panel still names a file, so a save that ignored the cancel would leave x.bmp in
  // the folder.
  Dialogs.ANSWER({false, {}, {U(SavePath("x.bmp"))}, {}, {}});
  Run();
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path() + "/out"));
}

}  // namespace
}  // namespace sp
