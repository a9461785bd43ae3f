/*
 * Opens slide shows from real files in a temporary folder and checks what the opened show reports
 * and which files it lets be read. A show comes either packed in one container file, through
 * GETEXESHOW, or loose as a project text beside its files, through GETFILESHOW; both give a
 * TTesShowLocator whose Accessor finds streams and pictures by name. Opening also changes state
 * shared by the whole process: the path modifiers, the colour management switches and the default
 * profile. The current show and the show stack are shared too, so the fixture and the tests that
 * set them have to leave them clean for the next test.
 */
#include "presentation/show/mvTesLoader2.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BmpWriter.h"
#include "ContainerWriter.h"
#include "GfxWriter.h"
#include "ImageCacheFixtures.h"
#include "OpenFileModes.h"
#include "ProjectTextBuilder.h"
#include "ShowFixtures.h"
#include "TempFolder.h"
#include "base/text/mvUTF8.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/colour/ColorVolume.h"
#include "imaging/colour/mvColorProfile.h"

namespace sp {
namespace {

using test::OpenAccessModes;
using test::ReadAll;
using test::U16;

using test::ContainerWriter;
using test::ProjectTextBuilder;

std::string ReadNamed(TTesShowLocator* show, const std::u16string& name) {
  TRef<TStream> s(show->Accessor->GETSTREAM(name));
  return s ? ReadAll(s.get()) : "<none>";
}

// Keeps the process-wide switches of the colour management and the path modifiers as they were.
class LocatorTest : public ::testing::Test {
 protected:
  // The modifiers list is saved and put back, while the other settings go to fixed values: colour
  // management on, no default profile, no preview pair. The body runs before the members are
  // destroyed, so SavedModifiers is still valid here.
  ~LocatorTest() override {
    SETPATHMODIFIERSLIST(SavedModifiers);
    DISABLECOLORMANAGEMENT = false;
    SETDEFCOLORPROFILE(nullptr, false);
    mvTesLoader2::REPLACEEXEBYPREVIEWFILE = {};
  }
  // Writes the container over whatever stands at Path and opens it from there. A test that needs
  // the show in another folder changes Path first. The error text comes back through the
  // reference, and the returned TRef is null on failure.
  TRef<TTesShowLocator> OpenPacked(const ContainerWriter& writer, std::u16string& error) {
    writer.WriteFile(Path);
    return TRef<TTesShowLocator>(GETEXESHOW(U16(Path), error));
  }
  // The smallest project text most tests need. The argument becomes the ColorManagement value: "1"
  // keeps it on and "*" selects another default profile.
  static std::string Project(const std::string& colorManagement = "1") {
    return ProjectTextBuilder()
        .Section("Main")
        .Key("TesVersion", "7.2")
        .Key("ColorManagement", colorManagement)
        .Text();
  }

  // Read while the fixture is constructed, before a test body can open a show and replace the
  // list.
  TPathModifiersList SavedModifiers = GETPATHMODIFIERSLIST();
  // Must stay declared before Path, whose initialiser asks it for the folder name.
  test::TempFolder Folder;
  std::string Path = Folder.Path() + "/Show.app";
};

TEST_F(LocatorTest, PackedShowOpensWithItsProjectText) {
  ContainerWriter w;
  w.Add("Project.tes", Project()).Add("Images\\Photo.jpg", "jpeg bytes");
  // Starts with a text so that the check below proves that a successful open clears it.
  std::u16string error = u"stale";
  auto show = OpenPacked(w, error);
  ASSERT_TRUE(show);
  EXPECT_EQ(error, u"");
  EXPECT_TRUE(show->FromContainer);
  EXPECT_TRUE(show->HASCOLORSPACES());
  EXPECT_EQ(show->Version, u"7.2");
  EXPECT_EQ(show->ProjectName, u"Project.tes");
  EXPECT_EQ(show->Accessor->BasePath, U16(Folder.Path() + "/"));
  // Stored as Images\Photo.jpg and asked for in other letter case: names in a container are
  // matched without regard to case.
  EXPECT_EQ(ReadNamed(show.get(), u"images\\PHOTO.JPG"), "jpeg bytes");
}

// A failed open gives a null locator, and the text tells the reason. The exception is a file that
// exists but is no container: it gives null with an empty text, which callers have to handle as
// its own case.
TEST_F(LocatorTest, ContainersThatCannotBeShownGiveTheirErrorText) {
  std::u16string error;
  ContainerWriter noProject;
  // The container itself is sound, but its project is not named Project.tes, and that name is what
  // the open looks for.
  noProject.Add("Other.tes", Project());
  EXPECT_FALSE(OpenPacked(noProject, error));
  EXPECT_EQ(error, u"Executable SlideShow Open Error");

  ContainerWriter damaged;
  damaged.Add("Project.tes", Project());
  damaged.DirectoryOffset = -1;
  EXPECT_FALSE(OpenPacked(damaged, error));
  EXPECT_EQ(error, u"Slide-show File Damaged");

  ContainerWriter moved;
  moved.Add("Project.tes", Project());
  moved.StrucPos = "12";
  EXPECT_FALSE(OpenPacked(moved, error));
  EXPECT_EQ(error, u"Slide-show File Modified");

  // Same name as Path, so the script replaces the last container. The error still holds the
  // "Modified" text at this point, which shows that the open empties it.
  Folder.Put("Show.app", "#!/bin/sh\nnot a container\n");
  EXPECT_FALSE(TRef<TTesShowLocator>(GETEXESHOW(U16(Path), error)));
  EXPECT_EQ(error, u"");

  EXPECT_FALSE(TRef<TTesShowLocator>(GETEXESHOW(U16(Folder.Path() + "/none.app"), error)));
  EXPECT_EQ(error, u"Slideshow File not Found");
}

// A path may come with backslashes and in any letter case, even though the disk tells the cases
// apart. The folder is found as Show and BasePath takes that spelling from the disk, not the one
// the caller gave.
TEST_F(LocatorTest, LooseShowFindsItsFilesWhateverTheSeparatorsAndLetterCase) {
  const std::string root = Folder.Path();
  Folder.Put("Show/Images/Photo.JPG", "loose bytes");
  Folder.Put("Show/Clip.mp4", "clip");
  Folder.Put("Show/Project.tes", ProjectTextBuilder()
                                     .Section("Main")
                                     .Key("TesVersion", "6")
                                     .Key("opt_exefn", root + "\\Show\\Show.exe")
                                     .Text());
  TRef<TTesShowLocator> show(GETFILESHOW(U16(root + "\\show\\PROJECT.TES")));
  ASSERT_TRUE(show);
  EXPECT_FALSE(show->FromContainer);
  EXPECT_FALSE(show->HASCOLORSPACES());
  EXPECT_EQ(show->Version, u"6");
  EXPECT_EQ(show->Accessor->BasePath, U16(root + "/Show/"));
  EXPECT_EQ(ReadNamed(show.get(), U16(root + "\\show\\images\\photo.jpg")), "loose bytes");
  // The tail "|3" is no part of the file name: the lookup drops it and finds Clip.mp4.
  EXPECT_EQ(ReadNamed(show.get(), U16(root + "/Show/clip.mp4|3")), "clip");
  EXPECT_FALSE(TRef<TTesShowLocator>(GETFILESHOW(U16(root + "/Show/none.tes"))));
}

// A show reads from disk only in its own folder and below; every file it reads is opened
// read-only.
TEST_F(LocatorTest, ShowsReadOnlyTheirOwnFolderAndOnlyForReading) {
  const std::string root = Folder.Path();
  using Modes = std::vector<int>;
  Folder.Put("secret.txt", "secret");
  Folder.Put("Packed/clip.mp4", "clip");
  Folder.Put("Loose/Images/Photo.jpg", "photo");
  Folder.Put("Loose/Project.tes", ProjectTextBuilder().Section("Main").Text());
  ContainerWriter w;
  w.Add("Project.tes", Project());
  // Puts the container one folder down, so that secret.txt lies outside the show's folder and
  // clip.mp4 inside it.
  Path = root + "/Packed/show.dat";
  std::u16string error;
  auto packed = OpenPacked(w, error);
  ASSERT_TRUE(packed);
  // The comparison asks for exactly one open handle on the container as well as for its read-only
  // mode.
  EXPECT_EQ(OpenAccessModes(Path), Modes{O_RDONLY});
  for (const char* name : {"/etc/passwd", "../secret.txt", "C:\\Shows\\..\\secret.txt"})
    EXPECT_FALSE(TRef<TStream>(packed->Accessor->GETSTREAMDIRECT(U16(name)))) << name;
  {
    // A path from another machine falls back to the show's own folder: C:\Shows\clip.mp4 is found
    // as Packed/clip.mp4. The stream has to stay open in this block, or there would be no handle
    // to inspect.
    TRef<TStream> clip(packed->Accessor->GETSTREAMDIRECT(u"C:\\Shows\\clip.mp4"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(OpenAccessModes(root + "/Packed/clip.mp4"), Modes{O_RDONLY});
  }

  TRef<TTesShowLocator> loose(GETFILESHOW(U16(root + "/loose/project.tes")));
  ASSERT_TRUE(loose);
  EXPECT_EQ(ReadNamed(loose.get(), U16(root + "/Loose/images/photo.jpg")), "photo");
  EXPECT_EQ(ReadNamed(loose.get(), u"/etc/passwd"), "<none>");
  EXPECT_EQ(ReadNamed(loose.get(), U16(root + "/Loose/../secret.txt")), "<none>");
  // Held until the end of the test so that the file is still open when its access mode is read.
  TRef<TStream> photo(loose->Accessor->GETSTREAM(U16(root + "/Loose/Images/Photo.jpg")));
  EXPECT_EQ(OpenAccessModes(root + "/Loose/Images/Photo.jpg"), Modes{O_RDONLY});
}

// The modifiers are one list for the process, and opening a loose project replaces it rather than
// adding to it. A Count of 0 therefore empties the list, even while the show that filled it is
// still held.
TEST_F(LocatorTest, PathModifiersOfALooseProjectReplaceTheWholeList) {
  const std::string root = Folder.Path();
  Folder.Put("pics/a.png", "a");
  Folder.Put("with.tes", ProjectTextBuilder()
                             .Section("Main")
                             .Section("PathModifiers")
                             .Key("Count", "2")
                             .Key("Env0", "%Pics%")
                             .Key("Path0", root + "/pics")
                             .Key("Def0", "1")
                             .Key("Env1", "%styles%")
                             .Key("Path1", root + "/styles")
                             .Text());
  Folder.Put(
      "none.tes",
      ProjectTextBuilder().Section("Main").Section("PathModifiers").Key("Count", "0").Text());
  // The count claims two billion entries where one is given. The list must follow the entries
  // found, not the number, or the open would run and allocate without end.
  Folder.Put("huge.tes", ProjectTextBuilder()
                             .Section("Main")
                             .Section("PathModifiers")
                             .Key("Count", "2000000000")
                             .Key("Env0", "%a%")
                             .Text());
  TRef<TTesShowLocator> with(GETFILESHOW(U16(root + "/with.tes")));
  ASSERT_TRUE(with);
  const TPathModifiersList list = GETPATHMODIFIERSLIST();
  ASSERT_EQ(list.Count(), 2);
  // Tokens are kept in lower case, which lets %PICS% below match %Pics% from the project. An entry
  // without a Def key, such as the second, is not a default.
  EXPECT_EQ(list.Item(0).Token, u"%pics%");
  EXPECT_TRUE(list.Item(0).Default);
  EXPECT_FALSE(list.Item(1).Default);
  // The token is replaced by its path, so %PICS%\A.png leads to pics/a.png below the root.
  EXPECT_EQ(ReadNamed(with.get(), u"%PICS%\\A.png"), "a");

  TRef<TTesShowLocator> none(GETFILESHOW(U16(root + "/none.tes")));
  EXPECT_EQ(GETPATHMODIFIERSLIST().Count(), 0);
  TRef<TTesShowLocator> huge(GETFILESHOW(U16(root + "/huge.tes")));
  EXPECT_LE(GETPATHMODIFIERSLIST().Count(), 3);
}

TEST_F(LocatorTest, FileMapLinesLeadToTheirTargets) {
  ContainerWriter w;
  w.Add("Project.tes", ProjectTextBuilder()
                           .Section("Main")
                           .Section("FileMap")
                           .Line(";\"My Photo.jpg\"=\"img\\p1.jpg\"")
                           .Line(";a.jpg=b=c.jpg")
                           .Line("\"x=y.jpg\" = img\\p1.jpg")
                           .Line(";dup.jpg=first.jpg")
                           .Line(";DUP.JPG=second.jpg")
                           .Line(";c1.jpg=c2.jpg")
                           .Line(";c2.jpg=c3.jpg")
                           .Line(";c3.jpg=C1.JPG")
                           .Line(";Case.jpg=CASE.JPG")
                           .Line(";chain.jpg=\"My Photo.jpg\"")
                           .Line("not a mapping")
                           .Text());
  w.Add("img\\p1.jpg", "p1").Add("b=c.jpg", "bc").Add("first.jpg", "1").Add("second.jpg", "2");
  w.Add("c1.jpg", "cycle").Add("case.jpg", "case");
  std::u16string error;
  auto show = OpenPacked(w, error);
  ASSERT_TRUE(show);
  // In a cycle the name that comes round again is looked up as it stands: c1 is stored, c2 not.
  const struct {
    // Asking for c2.jpg goes to c3.jpg, c1.jpg and back to c2.jpg, which is not stored. Case.jpg
    // maps to itself apart from letter case, so it ends at once with the stored file. The bare
    // p1.jpg fails because the container holds it under img.
    std::u16string Name;
    std::string Content;
  } cases[] = {
      {u"my photo.JPG", "p1"}, {u"A.jpg", "bc"},      {u"x=y.jpg", "p1"},
      {u"dup.jpg", "1"},       {u"c2.jpg", "<none>"}, {u"c1.jpg", "cycle"},
      {u"case.jpg", "case"},   {u"chain.jpg", "p1"},  {u"p1.jpg", "<none>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadNamed(show.get(), c.Name), c.Content) << WIDESTRINGTOUTF8(c.Name);
}

// The state 6 turns a picture clockwise and 8 anticlockwise, while 2 and a missing line leave it
// as it is. A quarter turn makes the 4 x 2 picture 2 x 4, and the reported size must agree with
// the turned pixels.
TEST_F(LocatorTest, RotationsTurnPicturesAndExchangeTheSizeTheyReport) {
  // Has to live as long as pictures are loaded: the entries hold the text "4 x 2", not a real
  // picture format.
  test::TestLoaderScope loader;
  ContainerWriter w;
  w.Add("Project.tes", ProjectTextBuilder()
                           .Section("Main")
                           .Section("RotationState")
                           .Line(";\"IMG1.TST\"=6")
                           .Line(";\"img2.tst\"=2")
                           .Line(";\"Img3.tst\"=8")
                           .Text());
  for (const char* name : {"img1.tst", "img2.tst", "img3.tst", "img4.tst"}) w.Add(name, "4 x 2");
  std::u16string error;
  auto show = OpenPacked(w, error);
  ASSERT_TRUE(show);
  TRef<TSysBitmap> original(test::PatternBitmap(4, 2, PF_BGRA8));
  TRef<TSysBitmap> clockwise(ALLOCSYSBITMAP(2, 4, PF_BGRA8));
  BMP32_ROTATE90CW(original.get(), clockwise.get());
  TRef<TSysBitmap> anticlockwise(ALLOCSYSBITMAP(2, 4, PF_BGRA8));
  BMP32_ROTATE90CCW(original.get(), anticlockwise.get());
  const struct {
    std::u16string Name;
    TSysBitmap* Expected;
  } cases[] = {{u"img1.tst", clockwise.get()},
               {u"IMG2.TST", original.get()},
               {u"img3.tst", anticlockwise.get()},
               {u"img4.tst", original.get()}};
  for (const auto& c : cases) {
    TRef<TImage> image(show->Accessor->GETIMAGE(c.Name));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Params.Width, c.Expected->Width) << WIDESTRINGTOUTF8(c.Name);
    EXPECT_EQ(image->Params.Height, c.Expected->Height);
    // The pixels are compared as well as the size, since both quarter turns give the same 2 x 4
    // size.
    TBitmap* level0 = image->Store->GETBITMAP(0, PF_BGRA8, nullptr);
    ASSERT_TRUE(level0);
    EXPECT_EQ(test::AllBytes(level0), test::AllBytes(c.Expected)) << WIDESTRINGTOUTF8(c.Name);
  }
}

// The switch goes one way: a project without ColorManagement turns it off, and opening one with
// "1" afterwards does not turn it on again. The embedded profile switch, in contrast, is set back
// by opening a show.
TEST_F(LocatorTest, AnEmptyColorManagementSwitchesItOffForEveryLaterShow) {
  const std::string root = Folder.Path();
  Folder.Put("on.tes", Project("1"));
  Folder.Put("off.tes", ProjectTextBuilder().Section("Main").Key("TesVersion", "1").Text());
  Folder.Put("funky.tes", Project("*"));
  DISABLEEMBEDEDCOLORPROFILES = true;
  TRef<TTesShowLocator> on(GETFILESHOW(U16(root + "/on.tes")));
  EXPECT_FALSE(DISABLECOLORMANAGEMENT);
  EXPECT_FALSE(DISABLEEMBEDEDCOLORPROFILES);
  TRef<TTesShowLocator> off(GETFILESHOW(U16(root + "/off.tes")));
  EXPECT_TRUE(DISABLECOLORMANAGEMENT);
  TRef<TTesShowLocator> onAgain(GETFILESHOW(U16(root + "/on.tes")));
  EXPECT_TRUE(DISABLECOLORMANAGEMENT);
  EXPECT_EQ(DEFCOLORPROFILE(), SRGB);
  // The value "*" changes the default profile from SRGB to FUNKYRGB, even with colour management
  // already off.
  TRef<TTesShowLocator> funky(GETFILESHOW(U16(root + "/funky.tes")));
  EXPECT_EQ(DEFCOLORPROFILE(), FUNKYRGB);
}

// With c current and a, b on the stack, the calls make b and then a current, last in first out.
// The third finds the stack empty, clears the current show and returns false.
TEST_F(LocatorTest, RestoreShowReturnsToTheShowsOnTheStack) {
  const std::string root = Folder.Path();
  Folder.Put("a.tes", Project("1"));
  Folder.Put("b.tes", ProjectTextBuilder().Section("Main").Text());
  Folder.Put("c.tes", Project("1"));
  auto& current = mvTesLoader2::CURRENTSHOW;
  ASSERT_EQ(current.load(), nullptr);
  TTesShowLocator* a = GETFILESHOW(U16(root + "/a.tes"));
  TTesShowLocator* b = GETFILESHOW(U16(root + "/b.tes"));
  TTesShowLocator* c = GETFILESHOW(U16(root + "/c.tes"));
  // Opening b has already switched colour management off. Clearing the switch here means that a
  // true value later can only come from making b current again.
  DISABLECOLORMANAGEMENT = false;
  mvTesLoader2::SHOWSTACK->ADD(a);
  mvTesLoader2::SHOWSTACK->ADD(b);
  current = c;
  DISABLEEMBEDEDCOLORPROFILES = true;
  EXPECT_TRUE(RESTORESHOW());
  EXPECT_EQ(current.load(), b);
  // Making b current again applies its colour management.
  EXPECT_TRUE(DISABLECOLORMANAGEMENT);
  EXPECT_FALSE(DISABLEEMBEDEDCOLORPROFILES);
  EXPECT_TRUE(RESTORESHOW());
  EXPECT_EQ(current.load(), a);
  EXPECT_FALSE(RESTORESHOW());
  EXPECT_EQ(current.load(), nullptr);
  EXPECT_EQ(mvTesLoader2::SHOWSTACK->GetCount(), 0);
}

// The program path matches its half of the pair in spite of the letter case, and no file is
// written at Path. The result is a loose show even though it was asked for through GETEXESHOW.
TEST_F(LocatorTest, PreviewFileReplacesTheProgramFile) {
  Folder.Put("preview.tes", Project());
  mvTesLoader2::REPLACEEXEBYPREVIEWFILE = {U16(Folder.Path() + "/SHOW.APP"),
                                           U16(Folder.Path() + "/preview.tes")};
  std::u16string error;
  TRef<TTesShowLocator> show(GETEXESHOW(U16(Path), error));
  ASSERT_TRUE(show);
  EXPECT_FALSE(show->FromContainer);
  EXPECT_EQ(show->Version, u"7.2");
}

TEST_F(LocatorTest, ThePlayersColourTransformReadsItsLookupImageFromTheOpenShow) {
  // A lookup image with the same value everywhere acts as a fixed offset: with (10, 0, 0), the
  // colour (100, 50, 33) becomes (110, 50, 33).
  const std::string lookup = test::WriteGfx(
      test::GfxFields(VOLUMEWIDTH, VOLUMEHEIGHT),
      test::RawDeflateText(test::UniformBmp24(VOLUMEWIDTH, VOLUMEHEIGHT, FCOLOR(10, 0, 0))));
  ContainerWriter w;
  w.Add("Project.tes", Project()).Add("ColorSpaceExe_sRGB].MVGFX", lookup, 1);
  std::u16string error;
  auto show = OpenPacked(w, error);
  ASSERT_TRUE(show);
  auto display = MakeRef<TColorProfile>(u"Display", TBYTEDYNARRAY{1});
  // Without a current show there is no place to read the lookup image from. The failure must not
  // be remembered, as the same call has to succeed once the show is current.
  EXPECT_FALSE(TRef<TColorTransform>(GETCOLORTRANSFORM(SRGB, display.get())));
  // Detach hands the reference to the global, so show no longer releases it. RESTORESHOW at the
  // end empties the global again, which the stack test relies on when it asserts a null current
  // show.
  mvTesLoader2::CURRENTSHOW = show.Detach();
  TRef<TColorTransform> transform(GETCOLORTRANSFORM(SRGB, display.get()));
  ASSERT_TRUE(transform);
  EXPECT_EQ(SRGB2PROFILECOLOR(display.get(), FCOLOR(100, 50, 33)), FCOLOR(110, 50, 33));
  EXPECT_FALSE(RESTORESHOW());
}

}  // namespace
}  // namespace sp

namespace sp {
namespace {

// A loose show has its source once it is open, while a packed one builds it at the first
// GETSOURCE. Later calls return the same object. The source works on the locator's own Ini and
// Accessor and does not own the accessor, so the locator has to outlive it.
TEST_F(LocatorTest, TheShowSourceIsBuiltOnceOverTheLocatorsProjectText) {
  const std::string project = ProjectTextBuilder()
                                  .Section("Main")
                                  .Section("Times")
                                  .Key("opt_slidescount", "2")
                                  .Key("opt_synchpos1", "3000")
                                  .Key("opt_synchpos2", "7000")
                                  .Text();
  Folder.Put("loose.tes", project);
  TRef<TTesShowLocator> loose(GETFILESHOW(U16(Folder.Path() + "/loose.tes")));
  ASSERT_TRUE(loose);
  // Opening a loose show builds it; it writes what it adds into the locator's project text.
  ASSERT_NE(loose->Source, nullptr);
  EXPECT_EQ(loose->GETSOURCE(), loose->Source);
  EXPECT_EQ(loose->Source->Ini, loose->Ini);
  // The length of the show is the last synchrony point, 7000, not the sum of the two.
  EXPECT_EQ(loose->Source->Duration, 7000);
  EXPECT_NE(loose->Ini->FINDSECTION(u"Main")->FINDOBJECT(u"TheEffect"), nullptr);

  ContainerWriter w;
  w.Add("Project.tes", project);
  std::u16string error;
  auto packed = OpenPacked(w, error);
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->Source, nullptr);
  TTesSource* source = packed->GETSOURCE();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(packed->GETSOURCE(), source);
  EXPECT_EQ(source->SlidesCount, 2);
  EXPECT_EQ(source->Accessor, packed->Accessor);
  EXPECT_FALSE(source->OwnsAccessor);
}

}  // namespace
}  // namespace sp
