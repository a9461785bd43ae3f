/*
 * Checks how buttons are put together from the nine parts of a skin and how the skins, their
 * pictures and the button names are read. A fake show supplies btn.ini as a stream and the
 * pictures by name; a host hands out one producer per skin name, the producer reads the ini text,
 * and its GETBTNBITMAP draws from pictures fetched through the global CACHE. The cache outlives
 * the single tests, so its entries are tied to the host's show key and leave with the host. Source
 * pixels encode picture and position, so a wrongly placed column shows up as a wrong colour.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BitmapFixtures.h"
#include "base/streams/mvStream.h"
#include "imaging/generators/ButtonGenerator2.h"

namespace sp {
namespace {

using test::PixelA;

// The files of one show as the button code reaches them: text files by stream, pictures by name.
// Every picture request is recorded; a missing picture gives nil.
class FakeShow {
 public:
  std::map<std::u16string, std::string> Files;
  std::map<std::u16string, TRef<TImage>> Pictures;
  std::vector<std::u16string> Loads;

  // A new stream is made for each call and the caller has to release it; nil stands for a missing
  // file.
  TStream* GetStream(const std::u16string& name) {
    auto it = Files.find(name);
    return it == Files.end() ? nullptr : new TStringStream(it->second);
  }
  // The request is recorded before the lookup, so Loads also shows repeated requests for absent
  // pictures. The added reference belongs to the caller, while the map keeps its own, which lets
  // the cache tests read the reference counts.
  TImage* LoadImage(const std::u16string& name) {
    Loads.push_back(name);
    auto it = Pictures.find(name);
    if (it == Pictures.end()) return nullptr;
    it->second->_ADDREF();
    return it->second.get();
  }
  // The callback holds a plain pointer to this show, so the show has to outlive the host. The
  // tests ensure that by declaring the show first.
  TBtnLoadImage Loader() {
    return [this](const std::u16string& name) { return LoadImage(name); };
  }
  void AddPicture(const std::u16string& name, TSysBitmap* bitmap) {
    Pictures[name] = TRef<TImage>(ALLOCIMAGEFROMBITMAP(bitmap, true, name));
  }
};

// The skin of these tests: every state's nine parts come from one 8 × 6 picture with a 2-pixel
// left border, a 3-pixel right border, a 1-pixel top and a 2-pixel bottom.
constexpr int32_t kSkinW = 8, kSkinH = 6;

// Each value is a file name followed by left, top, right and bottom, with right and bottom just
// outside the part: RightTop covers columns 5 to 7 of row 0. File names are relative to the skin's
// folder. Lines end in CR LF here and in a bare LF in the skins further down, and both have to be
// read.
const char* const kSkinIni =
    "[NormalState]\r\n"
    "LeftTop=n.png,0,0,2,1\r\nTop=n.png,2,0,5,1\r\nRightTop=n.png,5,0,8,1\r\n"
    "Left=n.png,0,1,2,4\r\nCenter=n.png,2,1,5,4\r\nRight=n.png,5,1,8,4\r\n"
    "LeftBottom=n.png,0,4,2,6\r\nBottom=n.png,2,4,5,6\r\nRightBottom=n.png,5,4,8,6\r\n"
    // Section and key names match whatever their case.
    "[hoverstate]\r\n"
    "lefttop=h.png,0,0,2,1\r\ntop=h.png,2,0,5,1\r\nrighttop=h.png,5,0,8,1\r\n"
    "left=h.png,0,1,2,4\r\ncenter=h.png,2,1,5,4\r\nright=h.png,5,1,8,4\r\n"
    "leftbottom=h.png,0,4,2,6\r\nbottom=h.png,2,4,5,6\r\nrightbottom=h.png,5,4,8,6\r\n"
    "[ClickState]\r\n"
    "LeftTop=c.png,0,0,2,1\r\nTop=c.png,2,0,5,1\r\nRightTop=c.png,5,0,8,1\r\n"
    "Left=c.png,0,1,2,4\r\nCenter=c.png,2,1,5,4\r\nRight=c.png,5,1,8,4\r\n"
    "LeftBottom=c.png,0,4,2,6\r\nBottom=c.png,2,4,5,6\r\nRightBottom=c.png,5,4,8,6\r\n"
    "[TextParams]\r\nColor=#FF8000\r\nBtnOffset=1.5\r\nBtnMinWidth=40\r\nFiltering=bilinear\r\n";

// A skin pixel that tells its picture (state) and position apart.
TFColorA SkinPixel(int32_t state, int32_t x, int32_t y) {
  return {uint8_t(x * 16 + y), uint8_t(state * 50 + 7), uint8_t(200 - x * 10), uint8_t(250 - y)};
}

TSysBitmap* SkinPicture(int32_t state, int32_t w = kSkinW, int32_t h = kSkinH) {
  TSysBitmap* b = ALLOCSYSBITMAP(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) test::SetPixelA(b, x, y, SkinPixel(state, x, y));
  return b;
}

// With one colour everywhere, a colour shift can be judged from a single pixel, and the picture's
// owner can be told by its colour.
TSysBitmap* PlainPicture(TFColorA colour, int32_t w = kSkinW, int32_t h = kSkinH) {
  TSysBitmap* b = ALLOCSYSBITMAP(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) test::SetPixelA(b, x, y, colour);
  return b;
}

void AddSkin(FakeShow& show, const std::u16string& skin) {
  show.Files[skin + u"\\btn.ini"] = kSkinIni;
  show.AddPicture(skin + u"\\n.png", SkinPicture(bsNormal));
  show.AddPicture(skin + u"\\h.png", SkinPicture(bsHover));
  show.AddPicture(skin + u"\\c.png", SkinPicture(bsClick));
}

// GETPRODUCER creates the producer if the host has none of that name. The result is borrowed from
// the host and may be used only while the host lives. The stream stays with this function and is
// released on return; for a missing file the producer is given nil.
TButtonProducer* LoadSkin(TButtonProducerHost* host, FakeShow& show, const std::u16string& skin) {
  TButtonProducer* producer = host->GETPRODUCER(skin);
  TRef<TStream> stream(show.GetStream(skin + u"\\" + std::u16string(DEF_INIFILE)));
  producer->READFROMSTREAM(stream.get(), skin);
  return producer;
}

TRef<TButtonProducerHost> HostOf(FakeShow& show) {
  TRef<TButtonProducerHost> host(new TButtonProducerHost);
  // The loader is set before a producer is asked for, and the producers are expected to have it
  // too.
  host->OnLoadImage = show.Loader();
  return host;
}

// The error pictures are drawn on blue: their corner shows it even without a text vectoriser.
bool IsErrorPicture(TImage* image) {
  TBitmap* b = image ? image->Store->GETBITMAP(0, PF_BGRA8, nullptr) : nullptr;
  return b && b->Width >= 1 && PixelA(b, 0, 0) == ERRBKCOLOR;
}

// The bitmap still belongs to the image, so callers keep the image held while they read pixels.
TBitmap* Level0(TImage* image) { return image->Store->GETBITMAP(0, PF_BGRA8, nullptr); }

TEST(ButtonIdentifier, WritesAndReadsTheSixFields) {
  // The fields are skin, state, width, hue, saturation and lightness, the order in which
  // GETBTNBITMAP takes the last five. A space in the skin name and a minus sign must survive the
  // round trip.
  const std::u16string id = BTNPARAMSTOSTRING(u"my skin", bsHover, 120, -30, 10, 0);
  EXPECT_EQ(id, u"Button: my skin:1:120:-30:10:0");
  EXPECT_EQ(STRINGTOBTNPARAMS(id), (TBtnParams{u"my skin", bsHover, 120, -30, 10, 0}));
}

TEST(ButtonIdentifier, ParsesDamagedAndShortenedStrings) {
  // Missing fields and text that is no number become 0 without disturbing the fields after them,
  // and surplus fields are ignored. In the case with the lone colons the fields are empty, empty,
  // one space and −7, so −7 lands in the hue. A number beyond 32 bits gives 0, not the nearest
  // limit. Spaces in the skin name are kept, and text shorter than the 8-character prefix leaves
  // the defaults.
  const struct {
    std::u16string_view text;
    TBtnParams expected;
  } cases[] = {
      {u"Button: aqua:2:90", {u"aqua", bsClick, 90, 0, 0, 0}},
      {u"Button: aqua:x:90:1:2:3", {u"aqua", 0, 90, 1, 2, 3}},
      {u"Button: aqua:1:2:3:4:5:6:7", {u"aqua", 1, 2, 3, 4, 5}},
      // The prefix is skipped by its length, whatever it says.
      {u"XXXXXXXXaqua:1:50", {u"aqua", 1, 50, 0, 0, 0}},
      {u"Button:  aqua :1", {u" aqua ", 1, 0, 0, 0, 0}},
      {u"Button: :: :-7", {u"", 0, 0, -7, 0, 0}},
      {u"Button: aqua:1:99999999999", {u"aqua", 1, 0, 0, 0, 0}},
      {u"Butt", {}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(STRINGTOBTNPARAMS(c.text), c.expected);
  }
}

TEST(ButtonSkinFile, ReadsPartValues) {
  // The same rules hold for part values, with commas as separators: a space before a number is
  // accepted, a bad or missing number is 0, and numbers after the fourth are ignored.
  const struct {
    std::u16string_view text;
    TBtnIniString expected;
  } cases[] = {
      {u"a.png,1,2,3,4", {u"a.png", 1, 2, 3, 4}},
      {u"a.png,1,2,3,x", {u"a.png", 1, 2, 3, 0}},
      {u"a.png, 1, -2", {u"a.png", 1, -2, 0, 0}},
      {u"a.png,1,2,3,4,5,6", {u"a.png", 1, 2, 3, 4}},
      {u",5", {u"", 5, 0, 0, 0}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(TOBTNINISTRING(c.text), c.expected);
  }
}

TEST(ButtonSkinFile, ReadsSectionsAndTextParams) {
  FakeShow show;
  AddSkin(show, u"aqua");
  TRef<TButtonProducerHost> host = HostOf(show);
  TButtonProducer* p = LoadSkin(host.get(), show, u"aqua");
  EXPECT_TRUE(p->Loaded);
  EXPECT_EQ(p->SkinName, u"aqua");
  // The skin's size is not stated in the ini text. It follows from the rectangles of NormalState:
  // 8 is the right edge of Right and 6 the bottom edge of Bottom.
  EXPECT_EQ(p->SkinWidth, kSkinW);
  EXPECT_EQ(p->SkinHeight, kSkinH);
  EXPECT_EQ(p->HoverState.RightBottom, (TBtnIniString{u"h.png", 5, 4, 8, 6}));
  EXPECT_EQ(p->ClickState.Center, (TBtnIniString{u"c.png", 2, 1, 5, 4}));
  EXPECT_EQ(p->TextColor, FCOLOR(255, 128, 0));
  EXPECT_EQ(p->BtnOffset, 1.5f);
  EXPECT_EQ(p->BtnMinWidth, 40.0f);
  EXPECT_EQ(p->Filtering, 1);
}

TEST(ButtonSkinFile, TextParamDefaultsAndFilteringWords) {
  // An unknown filtering word gives the same 2 as Default. A colour may have fewer than three
  // components, the others being 0, so 255 alone is pure red; five components are refused and
  // leave black.
  const struct {
    const char* textParams;
    uint8_t filtering;
    TFColor color;
  } cases[] = {
      {"", 2, CL_BLACK},
      {"[TextParams]\nFiltering=NEAREST\nColor=255", 0, FCOLOR(255, 0, 0)},
      {"[textparams]\nfiltering=Default\ncolor=10,20,30", 2, FCOLOR(10, 20, 30)},
      {"[TextParams]\nFiltering=smooth\nColor=1,2,3,4,5", 2, CL_BLACK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.textParams);
    TRef<TButtonProducer> p(new TButtonProducer);
    TRef<TStream> stream(new TStringStream(c.textParams));
    p->READFROMSTREAM(stream.get(), u"s");
    EXPECT_EQ(p->Filtering, c.filtering);
    EXPECT_EQ(p->TextColor, c.color);
    EXPECT_EQ(p->BtnOffset, 0);
    // Without a NormalState section there is no Bottom part to take a height from.
    EXPECT_EQ(p->SkinHeight, 0);
  }
}

// Source column of every destination column: borders copied, the inner area repeating column 2.
// Narrower than both borders, the right border overwrites the left one, except in the bottom
// rows, where the left bottom corner is drawn last.
TEST(ButtonAssembly, PixelExactInEveryStateAtThreeWidths) {
  FakeShow show;
  AddSkin(show, u"aqua");
  TRef<TButtonProducerHost> host = HostOf(show);
  TButtonProducer* p = LoadSkin(host.get(), show, u"aqua");
  // Width 12 leaves 12 − 2 − 3 = 7 inner columns, and width 5 leaves none. At width 3 the right
  // border starts at column 0 and covers everything; in the bottom rows the left corner then takes
  // back columns 0 and 1, which leaves only source column 7.
  const struct {
    int32_t width;
    std::vector<int32_t> upperColumns, bottomColumns;
  } widths[] = {
      {12, {0, 1, 2, 2, 2, 2, 2, 2, 2, 5, 6, 7}, {0, 1, 2, 2, 2, 2, 2, 2, 2, 5, 6, 7}},
      {5, {0, 1, 5, 6, 7}, {0, 1, 5, 6, 7}},
      {3, {5, 6, 7}, {0, 1, 7}},
  };
  for (TButtonState state : {bsNormal, bsHover, bsClick}) {
    for (const auto& w : widths) {
      SCOPED_TRACE(testing::Message() << "state " << state << " width " << w.width);
      TRef<TImage> image(p->GETBTNBITMAP(state, w.width, 0, 0, 0));
      ASSERT_TRUE(image);
      // The image is named by the very identifier that STRINGTOBTNPARAMS can take apart again.
      EXPECT_EQ(image->Params.Name, BTNPARAMSTOSTRING(u"aqua", state, w.width, 0, 0, 0));
      TBitmap* b = Level0(image.get());
      ASSERT_EQ(b->Width, w.width);
      ASSERT_EQ(b->Height, kSkinH);
      // Rows 0 to 3 belong to the top and middle parts, rows 4 and 5 to the bottom ones. Rows are
      // not stretched, so the source row is the same y.
      for (int32_t y = 0; y < kSkinH; ++y)
        for (int32_t x = 0; x < w.width; ++x)
          ASSERT_EQ(PixelA(b, x, y),
                    SkinPixel(state, (y < 4 ? w.upperColumns : w.bottomColumns)[size_t(x)], y))
              << "at " << x << "," << y;
    }
  }
  // Each picture was loaded once and then taken from the cache.
  EXPECT_EQ(show.Loads, (std::vector<std::u16string>{u"aqua\\n.png", u"aqua\\h.png",
                                                      u"aqua\\c.png"}));
}

TEST(ButtonAssembly, PartsFromSeveralPicturesAndRowsMovedToTheBottom) {
  // A 4 × 5 skin: the bottom border (rows 3..4) comes from its own picture; the button keeps the
  // skin's height, its inner rows repeating the center's column.
  FakeShow show;
  show.AddPicture(u"s\\a.png", SkinPicture(0, 4, 5));
  // State 1 serves here only as a mark for the second picture; the button itself is drawn in the
  // normal state.
  show.AddPicture(u"s\\b.png", SkinPicture(1, 4, 5));
  show.Files[u"s\\btn.ini"] =
      "[NormalState]\nLeftTop=a.png,0,0,1,1\nTop=a.png,1,0,3,1\nRightTop=a.png,3,0,4,1\n"
      "Left=a.png,0,1,1,3\nCenter=a.png,1,1,3,3\nRight=a.png,3,1,4,3\n"
      "LeftBottom=b.png,0,3,1,5\nBottom=b.png,1,3,3,5\nRightBottom=b.png,3,3,4,5\n";
  TRef<TButtonProducerHost> host = HostOf(show);
  TButtonProducer* p = LoadSkin(host.get(), show, u"s");
  TRef<TImage> image(p->GETBTNBITMAP(bsNormal, 6, 0, 0, 0));
  TBitmap* b = Level0(image.get());
  ASSERT_EQ(b->Width, 6);
  ASSERT_EQ(b->Height, 5);
  // One column of left border, 6 − 1 − 1 = 4 inner columns and one of right border. Center is two
  // columns wide, yet only its first, column 1, is repeated.
  const int32_t columns[] = {0, 1, 1, 1, 1, 3};
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(PixelA(b, x, y), SkinPixel(y >= 3 ? 1 : 0, columns[x], y)) << x << "," << y;
}

TEST(ButtonAssembly, ColourShiftsKeepAlpha) {
  FakeShow show;
  show.Files[u"red\\btn.ini"] =
      "[NormalState]\nLeftTop=r.png,0,0,1,1\nTop=r.png,1,0,2,1\nRightTop=r.png,2,0,3,1\n"
      "Left=r.png,0,1,1,2\nCenter=r.png,1,1,2,2\nRight=r.png,2,1,3,2\n"
      "LeftBottom=r.png,0,2,1,3\nBottom=r.png,1,2,2,3\nRightBottom=r.png,2,2,3,3\n";
  show.AddPicture(u"red\\r.png", PlainPicture(FCOLORA(255, 0, 0, 200), 3, 3));
  TRef<TButtonProducerHost> host = HostOf(show);
  TButtonProducer* p = LoadSkin(host.get(), show, u"red");
  // Pixel (2, 1) lies in the center part of the 5 × 3 button, clear of the borders.
  auto pixel = [&](int32_t hue, int32_t saturation, int32_t lightness) {
    TRef<TImage> image(p->GETBTNBITMAP(bsNormal, 5, hue, saturation, lightness));
    EXPECT_EQ(image->Params.Name, BTNPARAMSTOSTRING(u"red", 0, 5, hue, saturation, lightness));
    return PixelA(Level0(image.get()), 2, 1);
  };
  EXPECT_EQ(pixel(0, 0, 0), FCOLORA(255, 0, 0, 200));
  // Red turned by 120 degrees is green. Red and blue may be off by up to 2 to allow for rounding
  // in the conversion, but alpha has to stay exactly 200.
  const TFColorA green = pixel(120, 0, 0);
  EXPECT_EQ(green.G, 255);
  EXPECT_LE(green.R, 2);
  EXPECT_LE(green.B, 2);
  EXPECT_EQ(green.A, 200);
  EXPECT_EQ(pixel(0, 0, -100), FCOLORA(0, 0, 0, 200));
  const TFColorA grey = pixel(0, -100, 0);
  EXPECT_TRUE(grey.R == grey.G && grey.G == grey.B) << int(grey.R) << " " << int(grey.G);
  EXPECT_EQ(grey.A, 200);
}

TEST(ButtonAssembly, ProgressStopEndsEachPartAfterOneColumn) {
  FakeShow show;
  AddSkin(show, u"aqua");
  TRef<TButtonProducerHost> host = HostOf(show);
  // The stop is raised at the first report, which comes after a column has been drawn. Each part
  // therefore keeps one column and the rest of the button stays transparent, and the unfinished
  // picture is still returned.
  host->OnProgress = [](TObject*, bool& stop) { stop = true; };
  TButtonProducer* p = LoadSkin(host.get(), show, u"aqua");
  TRef<TImage> image(p->GETBTNBITMAP(bsNormal, 12, 0, 0, 0));
  TBitmap* b = Level0(image.get());
  // Column 2 is the first of the center part and column 3 its second; below, columns 0 and 1 are
  // those of the left top corner.
  EXPECT_EQ(PixelA(b, 2, 2), SkinPixel(0, 2, 2));
  EXPECT_EQ(PixelA(b, 3, 2), CLA_TRANSPARENT);
  EXPECT_EQ(PixelA(b, 0, 0), SkinPixel(0, 0, 0));
  EXPECT_EQ(PixelA(b, 1, 0), CLA_TRANSPARENT);
}

// The nine parts of the 8 × 6 skin from one picture "p.png".
const char* const kRegularParts =
    "LeftTop=p.png,0,0,2,1\nTop=p.png,2,0,5,1\nRightTop=p.png,5,0,8,1\n"
    "Left=p.png,0,1,2,4\nCenter=p.png,2,1,5,4\nRight=p.png,5,1,8,4\n"
    "LeftBottom=p.png,0,4,2,6\nBottom=p.png,2,4,5,6\nRightBottom=p.png,5,4,8,6\n";

// Skins written by hand or damaged: every case gives a picture, never an access outside one.
TEST(ButtonHostileSkins, OutOfRangeRectanglesAndWidths) {
  // In the second case the left border is 7 wide and the right one 8 in a button of 4, so the
  // inner area would run from 7 to 4 − 8 = −4. The last three cases use regular parts and change
  // only the width, which is brought into the range 1 to MAXIMAGESIDE.
  const struct {
    const char* normalState;
    int32_t width;
    int32_t expectedWidth;
  } cases[] = {
      // Rectangles beyond the picture, negative, reversed and at the integer limits.
      {"LeftTop=p.png,-5,-5,40,40\nTop=p.png,7,0,9000,1\n"
       "RightTop=p.png,2147483647,0,-2147483648,1\n"
       "Left=p.png,-2147483648,-2147483648,2147483647,2147483647\nCenter=p.png,8,1,2,4\n"
       "Right=p.png,-3,1,8,4\nLeftBottom=p.png,0,4,2,6\nBottom=p.png,-1,4,5,6\n"
       "RightBottom=p.png,5,4,8,6",
       10, 10},
      // Borders wider than the button: the inner area runs backwards.
      {"LeftTop=p.png,0,0,2,1\nTop=p.png,2,0,5,1\nRightTop=p.png,5,0,8,1\n"
       "Left=p.png,0,1,7,4\nCenter=p.png,2,1,5,4\nRight=p.png,0,1,8,4\n"
       "LeftBottom=p.png,0,0,2,6\nBottom=p.png,2,-100,5,6\nRightBottom=p.png,5,4,8,6",
       4, 4},
      // Zero, negative and huge widths.
      {kRegularParts,
       0, 1},
      {kRegularParts,
       -50, 1},
      {kRegularParts,
       2147483647, int32_t(MAXIMAGESIDE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.normalState << " width " << c.width);
    FakeShow show;
    show.AddPicture(u"x\\p.png", SkinPicture(0));
    // Skin width and height come from Right's right and Bottom's bottom: 8 × 6 in all cases.
    show.Files[u"x\\btn.ini"] = std::string("[NormalState]\n") + c.normalState + "\n";
    TRef<TButtonProducerHost> host = HostOf(show);
    TButtonProducer* p = LoadSkin(host.get(), show, u"x");
    ASSERT_EQ(p->SkinWidth, kSkinW);
    ASSERT_EQ(p->SkinHeight, kSkinH);
    TRef<TImage> image(p->GETBTNBITMAP(bsNormal, c.width, 0, 0, 0));
    ASSERT_TRUE(image);
    // The name keeps the width that was asked for, even where the bitmap got another one: a width
    // of −50 is named −50 and drawn 1 wide.
    EXPECT_EQ(image->Params.Name, BTNPARAMSTOSTRING(u"x", 0, c.width, 0, 0, 0));
    TBitmap* b = Level0(image.get());
    EXPECT_EQ(b->Width, c.expectedWidth);
    EXPECT_EQ(b->Height, kSkinH);
  }
}

TEST(ButtonHostileSkins, MissingOrWronglySizedPicturesGiveTheErrorPicture) {
  // A picture has to match the skin's 8 × 6 exactly, so one pixel less or more is enough to refuse
  // it. Bottom without numbers has a bottom edge of 0 and so gives a skin without height. State 7
  // has no section to take its parts from.
  const struct {
    const char* name;
    int32_t pictureW, pictureH;  // 0: no picture at all
    TButtonState state;
    const char* normalOverrides;
  } cases[] = {
      {"missing picture", 0, 0, bsNormal, ""},
      {"one pixel narrower", kSkinW - 1, kSkinH, bsNormal, ""},
      {"one pixel taller", kSkinW, kSkinH + 1, bsNormal, ""},
      {"no skin height", kSkinW, kSkinH, bsNormal, "Bottom=p.png"},
      {"skin beyond every image limit", kSkinW, kSkinH, bsNormal,
       "Bottom=p.png,0,0,5,2000000000\nRight=p.png,0,0,2000000000,4"},
      {"state without a section", kSkinW, kSkinH, 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShow show;
    if (c.pictureW) show.AddPicture(u"x\\p.png", SkinPicture(0, c.pictureW, c.pictureH));
    // Later keys of the same name win: each case's lines replace the regular ones.
    show.Files[u"x\\btn.ini"] =
        std::string("[NormalState]\n") + kRegularParts + c.normalOverrides + "\n";
    // The host goes away at the end of each round of the outer loop and takes its cached pictures
    // along, so the next case does not meet the x\p.png of this one.
    TRef<TButtonProducerHost> host = HostOf(show);
    TButtonProducer* p = LoadSkin(host.get(), show, u"x");
    // The second request repeats the first to show that a failure is stable and costs no further
    // load.
    for (int round = 0; round < 2; ++round) {
      TRef<TImage> image(p->GETBTNBITMAP(c.state, 20, 0, 0, 0));
      EXPECT_TRUE(IsErrorPicture(image.get()));
    }
    // An absent picture is remembered as absent, not asked for again.
    EXPECT_LE(show.Loads.size(), 1u);
  }
}

TEST(ButtonHostileSkins, NoCacheGivesTheErrorPicture) {
  FakeShow show;
  AddSkin(show, u"aqua");
  TRef<TButtonProducerHost> host = HostOf(show);
  TButtonProducer* p = LoadSkin(host.get(), show, u"aqua");
  // The cache is global and later tests need it, so it is put back right after the call and before
  // the checks. Pictures are fetched through the cache alone, so the show is not asked for one
  // here.
  THashBitmaps* saved = std::exchange(CACHE, nullptr);
  TRef<TImage> image(p->GETBTNBITMAP(bsNormal, 12, 0, 0, 0));
  CACHE = saved;
  EXPECT_TRUE(IsErrorPicture(image.get()));
  EXPECT_TRUE(show.Loads.empty());
}

TEST(ButtonProducerHost, OneProducerPerExactSkinName) {
  FakeShow show;
  AddSkin(show, u"aqua");
  TRef<TButtonProducerHost> host = HostOf(show);
  TButtonProducer* aqua = LoadSkin(host.get(), show, u"aqua");
  // The show has no folder of this spelling, so READFROMSTREAM gets a nil stream. The producer is
  // kept in the host's list all the same, which makes two.
  TButtonProducer* upper = LoadSkin(host.get(), show, u"Aqua");
  EXPECT_NE(aqua, upper);
  EXPECT_EQ(host->GETPRODUCER(u"aqua"), aqua);
  EXPECT_EQ(host->GETPRODUCER(u"Aqua"), upper);
  EXPECT_EQ(host->GetProducers()->GetCount(), 2);
  EXPECT_EQ(aqua->ShowKey, host->GetShowKey());
  EXPECT_TRUE(aqua->OnLoadImage);
}

// Two shows whose skins share a name: each button is built from its own show's pictures, and a
// closed show's pictures leave the cache.
TEST(ButtonCache, KeyedByShow) {
  FakeShow showA, showB;
  for (FakeShow* show : {&showA, &showB})
    show->Files[u"aqua\\btn.ini"] =
        "[NormalState]\nLeftTop=p.png,0,0,1,1\nTop=p.png,1,0,2,1\nRightTop=p.png,2,0,3,1\n"
        "Left=p.png,0,1,1,2\nCenter=p.png,1,1,2,2\nRight=p.png,2,1,3,2\n"
        "LeftBottom=p.png,0,2,1,3\nBottom=p.png,1,2,2,3\nRightBottom=p.png,2,2,3,3\n";
  showA.AddPicture(u"aqua\\p.png", PlainPicture(FCOLORA(255, 0, 0, 255), 3, 3));
  showB.AddPicture(u"aqua\\p.png", PlainPicture(FCOLORA(0, 0, 255, 255), 3, 3));
  // A plain pointer is enough, since the show's map holds a reference until the end of the test.
  TImage* pictureA = showA.Pictures[u"aqua\\p.png"].get();

  TRef<TButtonProducerHost> hostA = HostOf(showA);
  TButtonProducer* a = LoadSkin(hostA.get(), showA, u"aqua");
  TRef<TImage> buttonA(a->GETBTNBITMAP(bsNormal, 4, 0, 0, 0));
  EXPECT_EQ(PixelA(Level0(buttonA.get()), 1, 1), FCOLORA(255, 0, 0, 255));
  EXPECT_EQ(pictureA->GetRefCount(), 2);  // the show's and the cache's

  TRef<TButtonProducerHost> hostB = HostOf(showB);
  TButtonProducer* b = LoadSkin(hostB.get(), showB, u"aqua");
  TRef<TImage> buttonB(b->GETBTNBITMAP(bsNormal, 4, 0, 0, 0));
  EXPECT_EQ(PixelA(Level0(buttonB.get()), 1, 1), FCOLORA(0, 0, 255, 255));
  ASSERT_EQ(showB.Loads.size(), 1u);

  hostA.Reset();
  // The count falls to the show's own reference although buttonA is still held: a finished button
  // keeps no hold on the pictures it was drawn from.
  EXPECT_EQ(pictureA->GetRefCount(), 1);
  // The other show keeps its cached picture.
  buttonB.Reset(b->GETBTNBITMAP(bsNormal, 6, 0, 0, 0));
  EXPECT_EQ(PixelA(Level0(buttonB.get()), 1, 1), FCOLORA(0, 0, 255, 255));
  // The new width needs a new button but not a new picture, so the load count stays at 1.
  EXPECT_EQ(showB.Loads.size(), 1u);
  // With its producers gone the cache loads through nobody.
  EXPECT_EQ(CACHE->GETBITMAP(u"aqua\\none.png"), nullptr);
}

TEST(ButtonCache, AddBitmapKeepsTheFirstPicture) {
  TRef<TImage> first(ALLOCIMAGEFROMBITMAP(PlainPicture(CLA_WHITE, 2, 2), true, u"first"));
  TRef<TImage> second(ALLOCIMAGEFROMBITMAP(PlainPicture(CLA_BLACK, 2, 2), true, u"second"));
  TRef<TButtonProducer> producer(new TButtonProducer);
  // Entries are filed under the show key of the cache's current producer, so the key and the
  // producer have to be set before ADDBITMAP. REMOVESHOW below then finds the entry by the same
  // key.
  producer->ShowKey = 0x7FFFFFF0;
  CACHE->Producer = producer.get();
  CACHE->ADDBITMAP(u"k\\p.png", first.get());
  CACHE->ADDBITMAP(u"k\\p.png", second.get());
  // The pointer is borrowed: no reference is added for the caller, as the count of 1 after
  // REMOVESHOW proves. The second picture also ends at 1, because the cache holds nothing of it.
  EXPECT_EQ(CACHE->GETBITMAP(u"k\\p.png"), first.get());
  CACHE->REMOVESHOW(producer->ShowKey);
  EXPECT_EQ(first->GetRefCount(), 1);
  EXPECT_EQ(second->GetRefCount(), 1);
}

}  // namespace
}  // namespace sp
