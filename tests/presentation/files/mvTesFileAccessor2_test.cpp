/*
 * Tests the way from a file name to a stream or a shared picture. A picture request first asks the
 * callbacks registered on the source, then reads and decodes a file, and ends in a drawn
 * placeholder if that fails; equal names on one source share the result while a picture lives. For
 * real files, loose spellings and folder tokens are resolved before opening. The vectorizer hook
 * and the list of path modifiers are process-wide, so tests that replace them put the old value
 * back.
 */
#include "presentation/files/mvTesFileAccessor2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "ImageCacheFixtures.h"
#include "ShowFixtures.h"
#include "TempFolder.h"
#include "base/files/WPFILEUTILS.h"
#include "base/text/mvUTF8.h"
#include "imaging/text/mvTextVectorizer.h"
#include "presentation/files/LooseFileNames.h"

namespace sp {
namespace {

using test::ReadAll;
using test::U16;

using test::TestLoader;
using test::TMemoryFileSource;

// The photo stands under two spellings, and its text "4 x 3" is what the test loader turns into
// Width 4 and Height 3. The text of broken.tst does not decode.
class ImageCacheTest : public ::testing::Test {
 protected:
  ImageCacheTest() {
    Source->Files = {{u"photo.tst", "4 x 3"}, {u"PHOTO.TST", "4 x 3"}, {u"broken.tst", "nonsense"}};
  }
  test::TestLoaderScope Loader;
  test::RecordingVectorizerScope Vectorizer;
  TRef<TMemoryFileSource> Source{new TMemoryFileSource};
};

TEST_F(ImageCacheTest, OneDecodePerNameAndSourceWhateverTheLetterCase) {
  TRef<TFileAccessor> first(new TFileAccessor(Source.get()));
  TRef<TFileAccessor> second(first->DUPLICATE());
  // The tests compare with this starting count, so entries that already exist do not matter.
  const int32_t before = IMAGESCOUNT();
  TRef<TImage> a(first->GETIMAGE(u"photo.tst"));
  TRef<TImage> b(second->GETIMAGE(u"PHOTO.TST"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Store, b->Store);
  EXPECT_EQ(a->Params.Width, 4);
  EXPECT_EQ(a->Params.Height, 3);
  EXPECT_EQ(TestLoader::TotalDecodes(), 1);
  EXPECT_EQ(IMAGESCOUNT(), before + 1);

  // Another source decodes the same name for itself.
  TRef<TMemoryFileSource> other(new TMemoryFileSource);
  other->Files = Source->Files;
  TRef<TFileAccessor> third(new TFileAccessor(other.get()));
  TRef<TImage> c(third->GETIMAGE(u"Photo.tst"));
  EXPECT_NE(c->Store, a->Store);
  EXPECT_EQ(IMAGESCOUNT(), before + 2);

  // Duplicates share the entry too.
  TRef<TImage> d(a->DUPLICATE());
  EXPECT_EQ(d->Store, a->Store);
  EXPECT_EQ(d->Params.Width, 4);
  // The duplicate d still holds the first entry after a and b are gone, so the count stays at
  // before + 2. It falls back when d and c are released as well.
  a.Reset();
  b.Reset();
  EXPECT_EQ(IMAGESCOUNT(), before + 2);
  d.Reset();
  c.Reset();
  EXPECT_EQ(IMAGESCOUNT(), before);
}

// The first picture is freed at once, so its decode cannot be reused and the second request
// decodes again. The third finds that picture still held and adds nothing: 1 + 1 + 0 = 2.
TEST_F(ImageCacheTest, ReleasingTheLastPictureEmptiesTheEntrySoTheNextRequestDecodesAgain) {
  TRef<TFileAccessor> accessor(new TFileAccessor(Source.get()));
  Free(accessor->GETIMAGE(u"photo.tst"));
  TRef<TImage> again(accessor->GETIMAGE(u"photo.tst"));
  TRef<TImage> shared(accessor->GETIMAGE(u"photo.tst"));
  EXPECT_EQ(TestLoader::TotalDecodes(), 2);
}

// A callback that returns null passes the request on, and the first picture returned ends the
// search. So late is not asked for the generated picture, but is asked for the photo before its
// file is read.
TEST_F(ImageCacheTest, LoadCallbacksAreAskedInRegistrationOrderBeforeAnyFile) {
  std::vector<std::string> asked;
  auto none = [&](TFileSource*, const std::u16string&) -> TImage* {
    asked.push_back("none");
    return nullptr;
  };
  auto generator = [&](TFileSource* source, const std::u16string& name) -> TImage* {
    asked.push_back("generator");
    if (source != Source.get() || name.rfind(u"Gen:", 0) != 0) return nullptr;
    TRef<TSysBitmap> b(test::PatternBitmap(7, 2, PF_BGRA8));
    // Detach gives the bitmap up to the new image; otherwise b would release it on return.
    return ALLOCIMAGEFROMBITMAP(b.Detach(), true, name);
  };
  auto late = [&](TFileSource*, const std::u16string&) -> TImage* {
    asked.push_back("late");
    return nullptr;
  };
  TRef<TCallbackHandle> h1(Source->REGISTERLOADCALLBACK(none));
  TRef<TCallbackHandle> h2(Source->REGISTERLOADCALLBACK(generator));
  TRef<TCallbackHandle> h3(Source->REGISTERLOADCALLBACK(late));
  TRef<TFileAccessor> accessor(new TFileAccessor(Source.get()));
  TRef<TImage> generated(accessor->GETIMAGE(u"Gen: seven"));
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated->Params.Width, 7);
  EXPECT_EQ(asked, (std::vector<std::string>{"none", "generator"}));
  EXPECT_EQ(Source->StreamsMade, 0);

  asked.clear();
  TRef<TImage> file(accessor->GETIMAGE(u"photo.tst"));
  EXPECT_EQ(asked, (std::vector<std::string>{"none", "generator", "late"}));
  // The one decode is the photo's, since the generated picture came from a ready bitmap.
  EXPECT_EQ(TestLoader::TotalDecodes(), 1);

  // A released handle is asked no more, whatever the order of release.
  h2.Reset();
  asked.clear();
  Free(accessor->GETIMAGE(u"other.tst"));
  EXPECT_EQ(asked, (std::vector<std::string>{"none", "late"}));
  // Handles may outlive their source.
  h1.Reset();
  // h3 is still held here and is released at the end of the test, after the references below are
  // dropped.
  Source.Reset();
  accessor.Reset();
  generated.Reset();
  file.Reset();
}

// A failed request still yields an image with a bitmap, and the text drawn on it tells a missing
// file from one that does not decode. The second line shows the name without its folders:
// pictures\holiday\missing.jpg becomes missing.jpg.
TEST_F(ImageCacheTest, MissingAndUndecodablePicturesBecomeThePlaceholderWithTheirTwoLines) {
  TRef<TFileAccessor> accessor(new TFileAccessor(Source.get()));
  struct Case {
    std::u16string Name;
    std::u16string FirstLine;
    std::u16string SecondLine;
  };
  const std::vector<Case> cases = {
      {u"pictures\\holiday\\missing.jpg", u" Image not found ", u" missing.jpg "},
      {u"broken.tst", u" Image load error: ", u" broken.tst "},
  };
  for (const Case& c : cases) {
    test::TRecordingVectorizer::Lines.clear();
    TRef<TImage> image(accessor->GETIMAGE(c.Name));
    ASSERT_TRUE(image);
    ASSERT_NE(image->GETORIGINALBITMAP(), nullptr);
    const auto& lines = test::TRecordingVectorizer::Lines;
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.FirstLine), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.SecondLine), lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const auto& l) { return l != c.FirstLine && l != c.SecondLine; }),
              0);
    // Cached as it is: no second attempt while the picture lives.
    TRef<TImage> again(accessor->GETIMAGE(c.Name));
    EXPECT_EQ(again->Store, image->Store);
  }
  // The single stream is for broken.tst: the missing file opens none, and the repeated requests
  // come from the cache.
  EXPECT_EQ(Source->StreamsMade, 1);
}

// Memory runs out while a picture is made (a shadow's blur) and again while its placeholder's
// text is laid out: the object is left without a picture, and the slide's preparation goes on.
TEST_F(ImageCacheTest, WithoutMemoryForThePictureOrItsPlaceholderTheObjectHasNoPicture) {
  auto outOfMemory = [](TFileSource*, const std::u16string&) -> TImage* { throw std::bad_alloc(); };
  TRef<TCallbackHandle> handle(Source->REGISTERLOADCALLBACK(outOfMemory));
  TRef<TFileAccessor> accessor(new TFileAccessor(Source.get()));
  // The allocator is a global function pointer. It is put back right after the request and before
  // the result is checked, so later placeholders can draw their text again.
  const TAllocVectorizerFunc kept = ALLOCVECTORIZER;
  ALLOCVECTORIZER = []() -> TVectorizer* { throw std::bad_alloc(); };
  TImage* image = nullptr;
  EXPECT_NO_THROW(image = accessor->GETIMAGE(u"Shadow: huge"));
  ALLOCVECTORIZER = kept;
  EXPECT_EQ(image, nullptr);
  Free(image);
  // Memory back, a later picture loads as before.
  handle.Reset();
  // The throwing callback had to be released first, because callbacks are asked before any file
  // and it would fail this request too.
  TRef<TImage> photo(accessor->GETIMAGE(u"photo.tst"));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->Params.Width, 4);
}

// LoadError chooses between "not found" and "load error", Video between the two subjects. The line
// for the failure comes first, then the name without its folders.
TEST(ErrorBitmap, NamesTheKindOfFailure) {
  test::RecordingVectorizerScope vectorizer;
  const struct {
    bool LoadError, Video;
    std::u16string Line;
  } cases[] = {{false, false, u" Image not found "},
               {true, false, u" Image load error: "},
               {false, true, u" Video not found "},
               {true, true, u" Video load error: "}};
  for (const auto& c : cases) {
    test::TRecordingVectorizer::Lines.clear();
    TRef<TImage> image(CREATEERRORBITMAP(u"a\\b\\clip.mp4", c.LoadError, c.Video));
    ASSERT_TRUE(image);
    ASSERT_GE(test::TRecordingVectorizer::Lines.size(), 2u);
    EXPECT_EQ(test::TRecordingVectorizer::Lines[0], c.Line);
    EXPECT_EQ(test::TRecordingVectorizer::Lines[1], u" clip.mp4 ");
  }
}

// Separators, letter case, "." and ".." steps and a parameter after "|" must not keep a file from
// opening. The beach.jpg.txt beside it makes sure that a name which merely begins alike is not
// taken.
TEST(RealFileSource, LooseNamesWithBackslashesAndWrongLetterCaseOpen) {
  test::TempFolder folder;
  folder.Put("Pictures/Holiday/Beach.JPG", "sand");
  folder.Put("Pictures/Holiday/beach.jpg.txt", "other");
  TRef<TFileAccessor> accessor(ALLOCREALFILEACCESSOR());
  const std::string root = folder.Path();
  for (const std::string& name :
       {root + "/Pictures/Holiday/Beach.JPG", root + "\\pictures\\holiday\\beach.jpg",
        root + "/PICTURES/Holiday\\BEACH.jpg", root + "/Pictures/Holiday/Beach.JPG|2",
        root + "/pictures/./holiday/../Holiday/beach.jpg"}) {
    TRef<TStream> s(accessor->GETSTREAM(U16(name)));
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(ReadAll(s.get()), "sand") << name;
  }
  for (const std::string& name : {root + "/Pictures/Holiday/Beach", root + "/Pictures/Holiday",
                                  root + "/Pictures/Other/Beach.JPG"})
    EXPECT_FALSE(TRef<TStream>(accessor->GETSTREAM(U16(name)))) << name;

  // The direct lookup tries the base folder with the name's file part last.
  accessor->BasePath = U16(root + "/pictures/HOLIDAY/");
  // The folder in this name does not exist here, so the file part beach.jpg is looked up in
  // BasePath. On success the argument is overwritten with the path as spelled on disk.
  std::u16string name = u"C:\\Shows\\beach.jpg";
  EXPECT_TRUE(accessor->FINDDIRECTFILE(name));
  EXPECT_EQ(name, U16(root + "/Pictures/Holiday/Beach.JPG"));
  TRef<TStream> direct(accessor->GETSTREAMDIRECT(u"elsewhere/BEACH.JPG"));
  ASSERT_TRUE(direct);
  EXPECT_EQ(ReadAll(direct.get()), "sand");
  name = u"nowhere.jpg";
  EXPECT_FALSE(accessor->FINDDIRECTFILE(name));
}

// Folders with the same token are tried in list order, and the first that holds the file wins:
// a.png is in themes, b.png only in mine. The search ignores letter case and a "|3" suffix, but
// the rest of the name is returned as it was written. If no folder has the file, the default entry
// is used; unknown tokens and plain names come back unchanged.
TEST(PathModifiers, RestorePathChoosesTheFolderHoldingTheFile) {
  test::TempFolder folder;
  const std::string root = folder.Path();
  folder.Put("themes/a.png", "a");
  folder.Put("mine/b.png", "b");
  folder.Put("mine/Sub/c.png", "c");
  folder.Put("effects/x.fx", "x");
  TPathModifiersList list;
  // ADD returns the index of the new entry. Tokens are stored in lower case, and paths with
  // forward slashes and no slash at the end, which RESTOREPATH relies on when it joins the rest of
  // the name.
  EXPECT_EQ(list.ADD(u"%Styles%", U16(root + "/themes/"), false), 0);
  EXPECT_EQ(list.ADD(u"%styles%", U16(root + "\\mine"), true), 1);
  EXPECT_EQ(list.ADD(u"%STYLES%", U16(root + "/none"), false), 2);
  // Inserting at 0 moves the others up, so Item(1) below is the themes entry added first. Indexes
  // outside the list are refused.
  EXPECT_TRUE(list.INSERT(0, u"%effects%", U16(root + "/effects"), false));
  EXPECT_FALSE(list.INSERT(9, u"%x%", u"/x", false));
  EXPECT_FALSE(list.INSERT(-1, u"%x%", u"/x", false));
  EXPECT_EQ(list.Item(1).Token, u"%styles%");
  EXPECT_EQ(list.Item(1).Path, U16(root + "/themes"));

  const std::u16string themes = U16(root + "/themes");
  const std::u16string mine = U16(root + "/mine");
  const struct {
    std::u16string Name, Expected;
  } cases[] = {
      {u"%styles%/a.png", themes + u"/a.png"},
      {u"%STYLES%\\b.png", mine + u"\\b.png"},
      {u"%styles%\\sub\\C.PNG", mine + u"\\sub\\C.PNG"},
      // In no folder: the default folder.
      {u"%styles%/z.png", mine + u"/z.png"},
      {u"%styles%/a.png|3", themes + u"/a.png|3"},
      {u"%Effects%/x.fx", U16(root + "/effects/x.fx")},
      {u"%unknown%/a.png", u"%unknown%/a.png"},
      {u"plain/a.png", u"plain/a.png"},
      {u"100% sure %", u"100% sure %"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(list.RESTOREPATH(c.Name), c.Expected) << WIDESTRINGTOUTF8(c.Name);

  // Without a default the token stays when no folder holds the file.
  TPathModifiersList strict;
  strict.ADD(u"%styles%", U16(root + "/themes"), false);
  EXPECT_EQ(strict.RESTOREPATH(u"%styles%/b.png"), u"%styles%/b.png");

  // The process-wide list: replaced whole, used by the real files.
  const TPathModifiersList saved = GETPATHMODIFIERSLIST();
  SETPATHMODIFIERSLIST(list);
  TRef<TFileAccessor> accessor(ALLOCREALFILEACCESSOR());
  TRef<TStream> s(accessor->GETSTREAM(u"%Styles%\\B.png"));
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadAll(s.get()), "b");
  SETPATHMODIFIERSLIST(TPathModifiersList());
  EXPECT_EQ(FILEPATHMODIFIER(u"%styles%/a.png"), u"%styles%/a.png");
  // The old list must return, because the next test reads the process-wide list and expects its
  // defaults.
  SETPATHMODIFIERSLIST(saved);
}

// Each token has two folders, the second being the default: a file in the first one wins, and a
// name found in neither resolves to the second. Paths are stored ready for use, with no percent
// sign left in them.
TEST(PathModifiers, DefaultsStandAtStart) {
  const TPathModifiersList list = GETPATHMODIFIERSLIST();
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Item(0).Token, u"%styles%");
  EXPECT_EQ(list.Item(0).Path, RELATIVETOFULLPATH(u"All/Themes"));
  EXPECT_FALSE(list.Item(0).Default);
  EXPECT_TRUE(list.Item(1).Default);
  EXPECT_TRUE(list.Item(1).Path.ends_with(u"/Morvel/Styles"));
  EXPECT_EQ(list.Item(1).Path.find(u'%'), std::u16string::npos);
  EXPECT_EQ(list.Item(2).Token, u"%effects%");
  EXPECT_TRUE(list.Item(3).Path.ends_with(u"/Morvel/Effects"));
  // The cut is made at the first bar, so further parameters go with it.
  EXPECT_EQ(REMPAR(u"clip.mp4|3|x"), u"clip.mp4");
  EXPECT_EQ(REMPAR(u"clip.mp4"), u"clip.mp4");
}

}  // namespace
}  // namespace sp
