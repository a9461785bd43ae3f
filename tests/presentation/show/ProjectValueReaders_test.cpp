/*
 * GoogleTest cases that pin down how text from an INI-style slide show project becomes sizes,
 * colours, paths, clip start times and slide order. Each project is built in memory: Ini parses a
 * string into a TIniFile, and Value with ItemOf narrows that to a single item handed to a reader.
 * Readers are also given a null item, which has to yield the caller's default. The clip tests
 * share the text from ClipProject and append further sections to it, while the slide order test
 * depends on a list shared between projects with the same path. The expected values record edge
 * cases, such as partial defaults and ties, that callers may rely on.
 */
#include "presentation/show/ProjectValueReaders.h"

#include <gtest/gtest.h>

#include <string>

#include "ProjectTextBuilder.h"
#include "base/text/mvUTF8.h"
#include "imaging/text/Tes_MacrosToTextParser.h"
#include "presentation/show/PresentationPaths.h"
#include "presentation/show/ProjectClips.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {
namespace {

// Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions need a function returning
// void. A failed load is therefore reported, but the file is still returned and the test goes on.
TRef<TIniFile> Ini(const std::string& text) {
  TRef<TIniFile> ini(new TIniFile);
  TRef<TStream> s(new TStringStream(text));
  EXPECT_TRUE(ini->LOADFROMSTREAM(s.get()));
  return ini;
}

// The value as the item "V" of a one-line section.
TRef<TIniFile> Value(const std::string& value) { return Ini("[S]\r\nV=" + value + "\r\n"); }
// Returns a raw pointer, so the TIniFile must stay alive while the item is used. A temporary from
// Value lasts until the end of the full expression; an item needed in several statements requires
// a named TRef, like red below. Section S and key V must exist, as nothing here checks for null.
const TIniItem* ItemOf(const TRef<TIniFile>& ini) {
  return ini->FINDSECTION(u"S")->FINDIDENT(u"V");
}

TEST(ValueReaders, SizesRectanglesAndPoints) {
  const TSize def{7, 8};
  const struct {
    std::string Text;
    // The number of parts must be exactly two or the whole default is used, so "10" and "10,20,30"
    // both give {7, 8}. With two parts, each unreadable one falls back alone: "x,20" gives {7, 20}
    // and "1," gives {1, 8}.
    TSize Expected;
  } sizes[] = {{"10,20", {10, 20}}, {"10", def}, {"10,20,30", def}, {"x,20", {7, 20}},
               {"-3, 4", {-3, 4}},  {"", def},   {"1,", {1, 8}}};
  for (const auto& c : sizes) EXPECT_EQ(READSIZE(ItemOf(Value(c.Text)), def), c.Expected) << c.Text;
  EXPECT_EQ(READSIZE(nullptr, def), def);

  const TDoubleRect rdef{1, 2, 3, 4};
  EXPECT_EQ(READFLOATRECT(ItemOf(Value("0.5,1.25,-2,1e3")), rdef),
            (TDoubleRect{0.5, 1.25, -2, 1000}));
  EXPECT_EQ(READFLOATRECT(ItemOf(Value("0.5,1.25,-2")), rdef), rdef);
  // The same per-part fallback with four values: a and b are unreadable, so the first and third
  // come from rdef while 1.25 and 9 are kept.
  EXPECT_EQ(READFLOATRECT(ItemOf(Value("a,1.25,b,9")), rdef), (TDoubleRect{1, 1.25, 3, 9}));
  EXPECT_EQ(READFLOATRECT(nullptr, rdef), rdef);
  const TDouble3DPoint pdef{9, 9, 9};
  EXPECT_EQ(READ3DPOINT(ItemOf(Value("1,2.5,3")), pdef), (TDouble3DPoint{1, 2.5, 3}));
  EXPECT_EQ(READ3DPOINT(ItemOf(Value("1,2")), pdef), pdef);
  EXPECT_EQ(READ3DPOINT(ItemOf(Value("1,2,3,4")), pdef), pdef);
}

TEST(ValueReaders, ColoursAndFontStyles) {
  const TFColorA def = FCOLORA(1, 2, 3, 4);
  const TRef<TIniFile> red = Value("255,0,0");
  EXPECT_EQ(READRGBA(ItemOf(red), def), BYTESTRTOFCOLORA(GETDATA(ItemOf(red)), def));
  EXPECT_EQ(READRGBA(nullptr, def), def);
  // Unreadable text is compared with what BYTESTRTOFCOLORA itself returns, so the reader has to
  // pass both the raw data and the default through to it unchanged.
  const TFColorA unreadable = READRGBA(ItemOf(Value("not a colour")), def);
  EXPECT_EQ(unreadable, BYTESTRTOFCOLORA(GETDATA(ItemOf(Value("not a colour"))), def));
  const TFColorA a = READRGBA(ItemOf(red), def);
  // The three-channel reader must agree with the four-channel one, with alpha dropped. The
  // expected value is initialised in the order B, G, R.
  EXPECT_EQ(READRGB(ItemOf(red), FCOLOR(1, 2, 3)), (TFColor{a.B, a.G, a.R}));

  const struct {
    std::string Text;
    // Style names match exactly, including case and blanks: "bold" is ignored, and so is " Bold"
    // after a comma and a space. Unknown names such as Shadow are skipped without losing the
    // others.
    TFontStyleSet Expected;
  } styles[] = {{"bold,Italic", fsItalic},
                {"Bold,Italic,Underline,StrikeOut", fsBold | fsItalic | fsUnderline | fsStrikeOut},
                {"Underline,Shadow", fsUnderline},
                {"", 0},
                {"Italic, Bold", fsItalic}};
  for (const auto& c : styles)
    EXPECT_EQ(READFONTSTYLE(ItemOf(Value(c.Text))), c.Expected) << c.Text;
  EXPECT_EQ(READFONTSTYLE(nullptr), 0);
}

TEST(ValueReaders, SmallConversions) {
  EXPECT_TRUE(STR2BOOL_(u"1"));
  // Only the exact text "1" counts as true; "true", "11" and a leading blank do not.
  for (const char16_t* text : {u"0", u"", u"true", u"11", u" 1"}) EXPECT_FALSE(STR2BOOL_(text));
  EXPECT_EQ(FLOAT2STR_(1.5), u"1.5");
  EXPECT_EQ(FLOAT2STR_(2.0), u"2");
  // Long fractions are rounded, here to 0.123457, and whole numbers lose their decimal point.
  EXPECT_EQ(FLOAT2STR_(0.1234567), u"0.123457");
  EXPECT_EQ(FLOAT2STR_(-3.25), u"-3.25");
}

TEST(ValueReaders, TextAndSizeOfSizedTextNames) {
  // The first 13 characters, the length of "TextWithSize:", are skipped without being compared,
  // which is why "ABCDEFGHIJKLM1:2:xyz" still gives {1, 2} and "xyz". After the second number's
  // colon everything is text: leading blanks go, while later colons and trailing blanks stay.
  const struct {
    std::u16string Name;
    TSize Expected;
    std::u16string Text;
  } cases[] = {
      {u"TextWithSize:640:480:Hello", {640, 480}, u"Hello"},
      {u"TextWithSize: 12:  34:  a: b ", {12, 34}, u"a: b "},
      {u"TextWithSize:x:5:t", {0, 5}, u"t"},
      {u"TextWithSize:640", {640, -1}, u""},
      {u"TextWithSize:640:480", {640, 480}, u""},
      {u"TextWithSize:640:", {640, 0}, u""},
      {u"TextWithSize:", {0, -1}, u""},
      {u"ABCDEFGHIJKLM1:2:xyz", {1, 2}, u"xyz"},
      {u"Text", {0, -1}, u""},
  };
  for (const auto& c : cases) {
    // Starting from -1 makes a missing height visible: "TextWithSize:640" ends with -1, whereas
    // "TextWithSize:640:" has an empty height that reads as 0.
    TSize size{-1, -1};
    EXPECT_EQ(STRING2TEXTANDSIZE(c.Name, size), c.Text) << WIDESTRINGTOUTF8(c.Name);
    EXPECT_EQ(size, c.Expected) << WIDESTRINGTOUTF8(c.Name);
  }
}

TEST(PresentationPaths, NamesAndFoldersSplitAtBackslashes) {
  // One trailing backslash is ignored before splitting, so "a\b\" names b inside a. A forward
  // slash is an ordinary character, leaving "x/y.jpg" whole with no folder.
  const struct {
    std::u16string Path, Name, FolderWith, FolderWithout;
  } cases[] = {
      {u"a\\b\\c.jpg", u"c.jpg", u"a\\b\\", u"a\\b"},
      {u"a\\b\\", u"b", u"a\\", u"a"},
      {u"c.jpg", u"c.jpg", u"", u""},
      {u"", u"", u"", u""},
      {u"\\", u"", u"", u""},
      {u"\\c.jpg", u"c.jpg", u"\\", u""},
      {u"x/y.jpg", u"x/y.jpg", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PresentationPaths::EXTRACTFN4PRESENTATION(c.Path), c.Name)
        << WIDESTRINGTOUTF8(c.Path);
    EXPECT_EQ(PresentationPaths::EXTRACTFILEPATH4PRESENTATION(c.Path, true), c.FolderWith)
        << WIDESTRINGTOUTF8(c.Path);
    EXPECT_EQ(PresentationPaths::EXTRACTFILEPATH4PRESENTATION(c.Path, false), c.FolderWithout)
        << WIDESTRINGTOUTF8(c.Path);
  }
  // The imaging layer's hooks are these routines.
  ASSERT_NE(sp::EXTRACTFN4PRESENTATION, nullptr);
  EXPECT_EQ(sp::EXTRACTFN4PRESENTATION(u"a\\b.png"), u"b.png");
  EXPECT_EQ(sp::EXTRACTFILEPATH4PRESENTATION(u"a\\b.png", false), u"a");
}

// Builds a project whose GUIDs and types differ in case and whose clips sit at different depths.
// {CCC} appears in Slide1 only beneath a KeyPoint and again in Slide3 within a Frame; {DDD} is in
// both Slide1 and Slide4.
std::string ClipProject() {
  return test::ProjectTextBuilder()
      .Section("Main")
      .Object("Clip1", "VideoClip")
      .Key("ClipGUID", "{AAA}")
      .End()
      .Object("Clip2", "videoclip")
      .Key("ClipGUID", "{bbb}")
      .End()
      .Section("Times")
      .Key("opt_slidescount", "4")
      .Key("opt_synchpos2", "7500.5")
      .Key("opt_synchpos3", "9000")
      .Section("Slide1")
      .Object("Root", "Container")
      .Object("K", "KeyPoint")
      .Object("V", "Video")
      .Key("ClipGUID", "{CCC}")
      .End()
      .End()
      .Object("V0", "Video")
      .Key("ClipGUID", "{DDD}")
      .End()
      .End()
      .Section("Slide2")
      .Object("Root", "Container")
      .Object("V", "Video")
      .Key("ClipGUID", "")
      .End()
      .End()
      .Section("Slide3")
      .Object("Root", "Container")
      .Object("Frame", "Frame")
      .Object("V", "VIDEO")
      .Key("ClipGUID", "{ccc}")
      .End()
      .End()
      .End()
      .Section("Slide4")
      .Object("Root", "Container")
      .Object("V", "Video")
      .Key("ClipGUID", "{DDD}")
      .End()
      .End()
      .Text();
}

TEST(ProjectClips, ClipRecordsAndTheirFirstSlide) {
  const TRef<TIniFile> project = Ini(ClipProject());
  const TIniSection* main = project->FINDSECTION(u"Main");
  // Both the GUID and the object type are matched without regard to case: {BBB} finds Clip2,
  // stored as {bbb} with type "videoclip".
  EXPECT_EQ(GETNAME(FINDVIDEOCLIPBYGUID(main, u"{aaa}")), u"Clip1");
  EXPECT_EQ(GETNAME(FINDVIDEOCLIPBYGUID(main, u"{BBB}")), u"Clip2");
  EXPECT_EQ(FINDVIDEOCLIPBYGUID(main, u"{CCC}"), nullptr);
  // Slide2 does hold a Video with an empty GUID, yet searching for an empty GUID must not match
  // it.
  EXPECT_FALSE(FINDVIDEORECBYGUID(project->FINDSECTION(u"Slide2"), u""));

  // The position keys count from zero, so Slide3 starts at opt_synchpos2. {CCC} gives 7500.5
  // because the copy under the KeyPoint in Slide1 is passed over; {DDD} gives 0 from Slide1, not
  // 9000 from Slide4. A result of -1 means not found.
  const struct {
    std::u16string Guid;
    double Start;
  } cases[] = {{u"{DDD}", 0.0}, {u"{CCC}", 7500.5}, {u"{EEE}", -1.0}, {u"", -1.0}};
  for (const auto& c : cases)
    EXPECT_EQ(FINDSTARTTIMEOFFIRSTSLIDEWHERECLIPGUIDISISED(project.get(), c.Guid), c.Start)
        << WIDESTRINGTOUTF8(c.Guid);
  EXPECT_EQ(FINDSTARTTIMEOFFIRSTSLIDEWHERECLIPGUIDISISED(nullptr, u"{DDD}"), -1.0);
  // Slides beyond the count are not searched; a huge count is bounded.
  const TRef<TIniFile> few = Ini(ClipProject() + "[Times]\r\nopt_slidescount=2000000000\r\n");
  EXPECT_EQ(READSLIDESCOUNT(few.get()), MAXSLIDESCOUNT);
  const TRef<TIniFile> none = Ini(test::ProjectTextBuilder()
                                      .Section("Main")
                                      .Section("Times")
                                      .Key("opt_slidescount", "-5")
                                      .Text());
  // A negative count becomes 0, which leaves the search below no slides to visit.
  EXPECT_EQ(READSLIDESCOUNT(none.get()), 0);
  EXPECT_EQ(FINDSTARTTIMEOFFIRSTSLIDEWHERECLIPGUIDISISED(none.get(), u"{DDD}"), -1.0);
}

TEST(ProjectClips, RootObjectsAndCycleIdentifiers) {
  const TRef<TIniFile> project = Ini(ClipProject() + "[Empty]\r\n");
  TIniSection* slide = project->FINDSECTION(u"Slide1");
  EXPECT_EQ(GETROOTOBJECTINSLIDESECTION(slide), slide->FINDOBJECT(u"Root"));
  TIniSection* empty = project->FINDSECTION(u"Empty");
  // A section without a root gets a new Container object. The second call must return that same
  // object instead of adding another.
  TIniObject* made = GETROOTOBJECTINSLIDESECTION(empty);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Data.TOSTRING(0, INT32_MAX), u"Container");
  EXPECT_EQ(GETROOTOBJECTINSLIDESECTION(empty), made);

  EXPECT_EQ(ADDCYCLENUMBERTOCLIPIDENT(u"2:{GUID}", 3), u"3:2:{GUID}");
  // Removal cuts through the first colon only, so it undoes exactly one addition and keeps an
  // earlier cycle number. Text without a colon gives an empty result.
  EXPECT_EQ(REMOVECYCLENUMBERFROMCLIPIDENT(ADDCYCLENUMBERTOCLIPIDENT(u"2:{GUID}", 3)), u"2:{GUID}");
  EXPECT_EQ(REMOVECYCLENUMBERFROMCLIPIDENT(u"a:b:c"), u"b:c");
  EXPECT_EQ(REMOVECYCLENUMBERFROMCLIPIDENT(u"none"), u"");
}

TEST(SlideSections, PositionsNameTheSlidesInOrder) {
  const std::string slides = "[Slide1]\r\nN=1\r\n[Slide2]\r\nN=2\r\n[Slide3]\r\nN=3\r\n";
  // Runs once without a project path, where no order list exists, and once with one, where slides
  // are looked up through the list. Both must give the same order.
  for (const char* path : {"", "/shows/one.tes"}) {
    const TRef<TIniFile> project = Ini(std::string("[Main]\r\nProjectFilePath=") + path +
                                       "\r\n[Times]\r\nopt_slidescount=2\r\n" + slides);
    // Position 2 still finds Slide3 although opt_slidescount is 2, so the lookup isn't limited by
    // that count.
    for (int32_t i = 0; i < 3; ++i) {
      TIniSection* section = GETSLIDESECTION(project.get(), i);
      ASSERT_TRUE(section) << path << i;
      EXPECT_EQ(TOINT(section->FINDIDENT(u"N"), 0), i + 1);
    }
    // Position 3 has no section but still extends the list to four entries. INT32_MAX must return
    // null without growing it, as the count checked below shows.
    EXPECT_EQ(GETSLIDESECTION(project.get(), 3), nullptr);
    EXPECT_EQ(GETSLIDESECTION(project.get(), INT32_MAX), nullptr);
    TSlideRandomList* order = GETINILIST(project.get());
    EXPECT_EQ(order != nullptr, *path != 0);
    if (order) {
      // Grown to cover the positions asked, and shared by every project of that path.
      EXPECT_EQ(order->Count(), 4);
      EXPECT_EQ(GETINILIST(Ini(std::string("[Main]\r\nProjectFilePath=") + path).get()), order);
      EXPECT_EQ(GETSLIDESECTION(project.get(), -1), nullptr);
    }
  }
}

TEST(Pairs, SortingAndRandomKeys) {
  std::vector<TPair> pairs = {{0, 5}, {1, 9}, {2, 1}, {3, 9}, {4, 0}};
  // Ties depend on position: with key 9 at 1 and 3 the later one wins, but a maximum in the first
  // place is kept, as firstWins shows. The second argument limits the scan to that many leading
  // pairs.
  EXPECT_EQ(FINDMAX(pairs, 5), 3);
  EXPECT_EQ(FINDMAX(pairs, 2), 1);
  std::vector<TPair> firstWins = {{0, 9}, {1, 9}, {2, 3}};
  EXPECT_EQ(FINDMAX(firstWins, 3), 0);
  SORTPAIRS(pairs, 5);
  EXPECT_EQ(pairs, (std::vector<TPair>{{4, 0}, {2, 1}, {0, 5}, {1, 9}, {3, 9}}));
  // Only the first count pairs move.
  std::vector<TPair> partly = {{0, 3}, {1, 2}, {2, 1}, {3, 0}};
  SORTPAIRS(partly, 3);
  EXPECT_EQ(partly, (std::vector<TPair>{{2, 1}, {1, 2}, {0, 3}, {3, 0}}));
  // A count above the vector's size is cut down to it, so the whole vector is sorted and {3, 0}
  // moves to the front.
  SORTPAIRS(partly, 99);
  EXPECT_EQ(partly.front(), (TPair{3, 0}));

  std::vector<TPair> play(200);
  // The key of -1 lies outside the random range, so a pair that never received a key fails the
  // lower bound check.
  for (int32_t i = 0; i < 200; ++i) play[i] = {i, -1};
  RANDOMIZEPAIRSLIST(play, 200);
  std::vector<bool> seen(200);
  for (size_t i = 0; i < play.size(); ++i) {
    EXPECT_GE(play[i].key, 0);
    EXPECT_LT(play[i].key, 1000000);
    if (i) {
      EXPECT_LE(play[i - 1].key, play[i].key);
    }
    seen[play[i].index] = true;
  }
  // With 200 pairs and 200 flags, all flags set means each index occurs exactly once: the shuffle
  // neither loses nor repeats an entry.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 200);
}

}  // namespace
}  // namespace sp
