/*
 * Builds navigation bars from skin texts and compares their layout, pixels, redraw reports and
 * clicks with expected values. A picture server in the fixture answers the bar's requests by file
 * name, so its pictures and the bar's events must be set before INIT and SETORDER, which load, lay
 * out and draw. Mouse and time calls then change the state of places; the bar redraws what changed
 * and reports the rectangle through OnDraw, which the fixture records. Later tests feed skins with
 * huge, negative or malformed values, where the bar must stay bounded and usable.
 */
#include "ui/navigation/NavBar2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "IniFixture.h"
#include "NavFixtures.h"

namespace sp {
namespace {

using test::kBlue;
using test::kClear;
using test::kCyan;
using test::kGreen;
using test::kMagenta;
using test::kRed;
using test::kWhite;
using test::kYellow;
using test::SamePixels;
using test::TExpected;

// Two columns of one row: a 2 pixel wide cell and the main cell, both tiled red-green; in the main
// cell one 6 × 6 place with a 2 × 2 button, margins of 1 all round.
const std::string kSmallSkin =
    "[Common]\r\nColsCount=2\r\nRowsCount=1\r\n"
    "[CellWithObjects]\r\nCell=2,1\r\nLeftOffset=1\r\nTopOffset=1\r\nRightOffset=1\r\n"
    "BottomOffset=1\r\n"
    "[Cell(1:1)]\r\nBounds=1,0,2,1\r\nflnm_Texture=tex.bmp\r\n"
    "[Cell(2:1)]\r\nBounds=1,0,2,1\r\nflnm_Texture=TEX.bmp\r\n"
    "[Objects]\r\nCount=1\r\n"
    "[Object1]\r\nShiftPressed=1\r\n"
    "[Action-forward]\r\n"
    "BgTextureNormalBounds=0,0,6,6\r\nflnm_BgTextureNormal=bg.bmp\r\n"
    "BgTextureHoverBounds=0,0,6,6\r\nflnm_BgTextureHover=bgh.bmp\r\n"
    "BgTexturePressedBounds=0,0,6,6\r\nflnm_BgTexturePressed=bgp.bmp\r\n"
    "BgTextureDisabledBounds=0,0,6,6\r\nflnm_BgTextureDisabled=bg.bmp\r\n"
    "BtnTextureNormalBounds=0,0,2,2\r\nflnm_BtnTextureNormal=btn.bmp\r\n"
    "BtnTextureHoverBounds=0,0,2,2\r\nflnm_BtnTextureHover=btnh.bmp\r\n"
    "BtnTexturePressedBounds=0,0,2,2\r\nflnm_BtnTexturePressed=btnp.bmp\r\n"
    "BtnTextureDisabledBounds=1,1,2,2\r\nflnm_BtnTextureDisabled=btnd.bmp\r\n";

// The place and the button of the small skin, in bar pixels.
constexpr TRect kPlace{3, 1, 9, 7};
// The 2 × 2 button is centred in the 6 × 6 place, (6-2)/2 = 2 pixels in from its corner (3, 1).
constexpr TRect kButton{5, 3, 7, 5};

// Holds the pictures that the small skin names and records what a bar reports. A test that wants
// another picture replaces it in Server before it makes the bar. Bars are locals of the tests, so
// they are gone before the members their callbacks write to.
class NavBarTest : public ::testing::Test {
 protected:
  NavBarTest() {
    // One row of four pixels, of which the skin's bounds 1,0,2,1 cut the middle two. The yellow
    // ends would show up in the bar if the cut were off by one.
    Server.Pictures[u"tex.bmp"] = {{kYellow, kRed, kGreen, kYellow}};
    Server.Solid(u"bg.bmp", 6, 6, kBlue);
    Server.Solid(u"bgh.bmp", 6, 6, kCyan);
    Server.Solid(u"bgp.bmp", 6, 6, kMagenta);
    Server.Solid(u"btn.bmp", 2, 2, kWhite);
    Server.Solid(u"btnh.bmp", 2, 2, kYellow);
    Server.Solid(u"btnp.bmp", 2, 2, kGreen);
    // The skin cuts the lower right 2 × 2 pixels of this picture, from (1, 1) on; the clear row
    // and column around them reveal a cut taken from the corner.
    Server.Pictures[u"btnd.bmp"] = {{kClear, kClear, kClear},
                                    {kClear, FCOLORA(200, 100, 30, 200),
                                     FCOLORA(10, 20, 60, 255)},
                                    {kClear, FCOLORA(0, 0, 90, 100), kRed}};
  }

  // A bar from the skin with the order; its redraws are recorded.
  TRef<TNavBar> Make(const std::string& skin, std::vector<int32_t> order, bool background = true,
                     int32_t hue = 0) {
    // Everything the bar asks or calls is attached before INIT, since pictures are requested and
    // the first drawing is reported before this method returns. Detach hands the skin over to
    // INIT, which owns it from then on.
    TRef<TNavBar> bar(new TNavBar);
    Server.Attach(bar.get());
    bar->ShowBackground = background;
    bar->Hue = hue;
    bar->OnDraw = [this](TCustomNavBar*, const TRect& r) { Draws.push_back(r); };
    bar->OnObjectClick = [this](TCustomNavBar*, int32_t i) { Clicks.push_back(i); };
    bar->INIT(test::LoadIni(skin).Detach(), u"");
    bar->SETORDER(order, static_cast<int32_t>(order.size()));
    return bar;
  }

  // The small skin's picture: tiled cells, the place's background and its button.
  static TExpected SmallPicture(TFColorA bg, TFColorA button, const TRect& buttonRect = kButton) {
    // The first cell is 2 wide and the main cell 1+6+1 = 8, so the bar is 10 × 8.
    TExpected e(10, 8);
    // The main cell starts at the even column 2, so its tiling continues that of the first cell
    // and one parity test serves the whole bar.
    for (int32_t x = 0; x < 10; ++x) e.Fill({x, 0, x + 1, 8}, x % 2 == 0 ? kRed : kGreen);
    e.Fill(kPlace, bg).Fill(buttonRect, button);
    return e;
  }

  test::TPictureServer Server;
  std::vector<TRect> Draws;
  std::vector<int32_t> Clicks;
};

// ---- Layout

TEST_F(NavBarTest, LayoutOfCellsAndPlaces) {
  // Three columns, two rows, the main cell in column 2 of row 1.
  const std::string skin =
      "[Common]\r\nColsCount=3\r\nRowsCount=2\r\n"
      "[CellWithObjects]\r\nCell=2,1\r\nLeftOffset=3\r\nTopOffset=2\r\nRightOffset=4\r\n"
      "BottomOffset=1\r\n"
      "[Cell(1:1)]\r\nBounds=0,0,5,6\r\n[Cell(2:1)]\r\nBounds=0,0,7,7\r\n"
      "[Cell(3:1)]\r\nBounds=0,0,8,6\r\n[Cell(1:2)]\r\nBounds=0,0,5,4\r\n"
      "[Cell(2:2)]\r\nBounds=0,0,9,4\r\n[Cell(3:2)]\r\nBounds=0,0,8,4\r\n"
      "[Object1]\r\nSpace=2\r\n[Object2]\r\nSpace=5\r\n[Object3]\r\nSpace=1\r\n"
      "[Action-home]\r\nBgTextureNormalBounds=0,0,10,8\r\n"
      "[Action-forward]\r\nBgTextureNormalBounds=0,0,12,9\r\n";
  // A place is as wide as its action's background, while the space after it belongs to the
  // position. Order entries count the action sections in file order, here home (10 wide) as 0 and
  // forward (12 wide) as 1. So {1, 0, 1} takes 12+2, 10+5 and 12+1, together 42, and the side
  // margins 3+4 make the main cell 49 wide.
  struct Case {
    int32_t count;
    std::vector<int32_t> order;
    // Main cell size, place lefts, total size.
    int32_t mainW, mainH;
    std::vector<int32_t> lefts;
    int32_t totalW, totalH;
  } cases[] = {
      // No places: the main cell is its margins.
      {0, {0, 1}, 7, 3, {}, 5 + 7 + 8, 3 + 4},
      // Count below the order's length: one place.
      {1, {0, 1}, 7 + 10 + 2, 3 + 8, {5 + 3}, 5 + 19 + 8, 11 + 4},
      // Count above it: as many places as the order has; the first place gives the height.
      {5, {0, 1}, 7 + 12 + 17, 3 + 8, {8, 8 + 12}, 5 + 36 + 8, 11 + 4},
      {5, {1, 0, 1}, 7 + 14 + 15 + 13, 3 + 9, {8, 8 + 14, 8 + 14 + 15}, 5 + 49 + 8, 12 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TRef<TNavBar> bar =
        Make(skin + "[Objects]\r\nCount=" + std::to_string(c.count) + "\r\n", c.order);
    TNavCells* cells = bar->Cells();
    EXPECT_EQ(cells->GETCELL(2, 1)->Width, c.mainW);
    EXPECT_EQ(cells->GETCELL(2, 1)->Height, c.mainH);
    // The main cell's column and row take its sizes.
    EXPECT_EQ(cells->GETCELL(2, 2)->Width, c.mainW);
    // The skin gives this cell a height of 6 and the main cell's own bounds say 7; both give way
    // to the height worked out from margins and places.
    EXPECT_EQ(cells->GETCELL(1, 1)->Height, c.mainH);
    EXPECT_EQ(cells->GETCELL(3, 1)->Height, c.mainH);
    EXPECT_EQ(cells->GETCELL(1, 2)->Height, 4);
    // Columns start where the cells of row 1 end; rows where those of column 1 end.
    EXPECT_EQ(cells->GETCELL(3, 2)->Left, 5 + c.mainW);
    EXPECT_EQ(cells->GETCELL(2, 2)->Top, c.mainH);
    EXPECT_EQ(bar->TotalWidth(), c.totalW);
    EXPECT_EQ(bar->TotalHeight(), c.totalH);
    std::vector<int32_t> lefts;
    for (const auto& place : bar->Objects()) {
      // Lefts are in bar pixels: the first is the 5 of column 1 plus the left margin 3.
      lefts.push_back(place->Left);
      EXPECT_EQ(place->Top, 2);
    }
    EXPECT_EQ(lefts, c.lefts);
    // Cells count from 1 in both directions, and an index outside the grid gives null.
    EXPECT_EQ(cells->GETCELL(0, 1), nullptr);
    EXPECT_EQ(cells->GETCELL(4, 1), nullptr);
    EXPECT_EQ(cells->GETCELL(1, 3), nullptr);
  }
}

TEST_F(NavBarTest, MissingKeysGiveEmptyDefaults) {
  // Catches the report about the main cell, which is made while the bar is being built.
  test::CaptureStdout out;
  TRef<TNavBar> bar = Make("[Action-help]\r\n[Objects]\r\nCount=1\r\n", {0});
  // The main cell's value has no items.
  EXPECT_NE(out.Finish().find("\"Cell\""), std::string::npos);
  // A skin without any grid still counts as initialised, so callers can't take this flag to mean
  // that there is something to draw.
  EXPECT_TRUE(bar->Initialised());
  EXPECT_EQ(bar->Cells()->Columns(), 0);
  EXPECT_EQ(bar->Cells()->Rows(), 0);
  EXPECT_EQ(bar->MainColumn(), 0);
  EXPECT_EQ(bar->ActionNames->GETCOUNT(), 1);
  // Without cells there is no main cell, so no place, no bitmap and no redraw.
  EXPECT_TRUE(bar->Objects().empty());
  EXPECT_FALSE(bar->Bitmap);
  EXPECT_TRUE(Draws.empty());
}

// ---- Rendering

TEST_F(NavBarTest, RendersTiledCellsAndTheButtonCentredInItsPlace) {
  TRef<TNavBar> bar = Make(kSmallSkin, {0});
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), SmallPicture(kBlue, kWhite)));
  // INIT and SETORDER together report a single drawing, of the full bar.
  ASSERT_EQ(Draws.size(), 1u);
  EXPECT_EQ(Draws[0], (TRect{0, 0, 10, 8}));
}

TEST_F(NavBarTest, WithoutTheBackgroundOnlyThePlacesAreDrawn) {
  TRef<TNavBar> bar = Make(kSmallSkin, {0}, false);
  // The cells still take up their room when they are not drawn, so the bar keeps its size and the
  // place its position.
  TExpected e(10, 8);
  e.Fill(kPlace, kBlue).Fill(kButton, kWhite);
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), e));
  EXPECT_EQ(test::PixelAt(bar->Bitmap.get(), 0, 0).A, 0);
  EXPECT_EQ(test::PixelAt(bar->Bitmap.get(), 9, 7).A, 0);
}

TEST_F(NavBarTest, AStateChangeRedrawsAndReportsOnlyItsRectangle) {
  TRef<TNavBar> bar = Make(kSmallSkin, {0});
  Draws.clear();
  // The arguments are button, shift, x, y and action, with action 0 for a move, 1 for a press and
  // 2 for a release.
  bar->DOMOUSE(1, 0, 5, 3, 0);
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), SmallPicture(kCyan, kYellow)));
  ASSERT_EQ(Draws.size(), 1u);
  EXPECT_EQ(Draws[0], kPlace);

  // Pressed: the button moves by the shift, and the report grows by it.
  Draws.clear();
  bar->DOMOUSE(1, 0, 5, 3, 1);
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), SmallPicture(kMagenta, kGreen, {6, 4, 8, 6})));
  ASSERT_EQ(Draws.size(), 1u);
  // The shift of 1 is added to the right and bottom of the place: 9+1 = 10 and 7+1 = 8. This
  // covers the button wherever it was drawn, before or after the shift.
  EXPECT_EQ(Draws[0], (TRect{3, 1, 10, 8}));

  // A move that changes nothing draws nothing.
  Draws.clear();
  // Still over the same place with the button held, so the state stays pressed.
  bar->DOMOUSE(1, 0, 6, 3, 0);
  EXPECT_TRUE(Draws.empty());
}

TEST_F(NavBarTest, GreyAndDisabledPictures) {
  // The normal picture desaturated: each colour channel becomes their mean.
  std::string skin = kSmallSkin;
  // Inserted just before the action section, the two keys land at the end of [Object1], the
  // section of the place.
  skin.insert(skin.find("[Action-forward]"), "GrayNormal=1\r\nGrayDisabled=1\r\n");
  Server.Pictures[u"btn.bmp"] = {{FCOLORA(30, 60, 90, 255), FCOLORA(255, 0, 0, 255)},
                                 {FCOLORA(0, 0, 3, 255), FCOLORA(9, 9, 9, 255)}};
  TRef<TNavBar> bar = Make(skin, {0});
  TExpected e = SmallPicture(kBlue, kWhite);
  // The means are (30+60+90)/3 = 60, 255/3 = 85, 3/3 = 1 and 9; alpha stays 255.
  e.Fill({5, 3, 6, 4}, FCOLORA(60, 60, 60, 255))
      .Fill({6, 3, 7, 4}, FCOLORA(85, 85, 85, 255))
      .Fill({5, 4, 6, 5}, FCOLORA(1, 1, 1, 255))
      .Fill({6, 4, 7, 5}, FCOLORA(9, 9, 9, 255));
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), e));

  // No operation of the bar disables a place; set by hand, the grey copy of the disabled bounds
  // (a 2 × 2 cut from (1, 1)) shows with a quarter of its alpha over the background.
  TNavObject* place = bar->Objects()[0].get();
  // The bitmap is not checked until RENDER has been called, since the state is set here directly
  // and not through the mouse.
  place->SETSTATE(nosDisabled);
  bar->RENDER();
  // The button's corner shows the source pixel (200, 100, 30, 200): mean 110, alpha 200/4 = 50, so
  // the blue behind it shines through.
  const TFColorA a = test::PixelAt(bar->Bitmap.get(), 5, 3);
  EXPECT_NE(a, kWhite);
  EXPECT_EQ(test::PixelAt(bar->Bitmap.get(), 4, 2), kBlue);
  // The mouse never changes a disabled place.
  bar->DOMOUSE(1, 0, 5, 3, 1);
  bar->DOMOUSE(1, 0, 5, 3, 2);
  EXPECT_EQ(place->State, nosDisabled);
  EXPECT_TRUE(Clicks.empty());
}

TEST_F(NavBarTest, CutOutVariantsAreMadeOncePerRectangleAndClippedToThePicture) {
  TRef<TBmpCacheItem> item(new TBmpCacheItem(test::PictureOf(
      {{kRed, FCOLORA(10, 20, 30, 200)}, {FCOLORA(0, 90, 0, 8), kWhite}})));
  TRect r{0, 0, 2, 2};
  // The normal look needs no copy: the source itself comes back and the rectangle stays as it was.
  EXPECT_EQ(item->NORMAL(r), item->Source.get());
  EXPECT_EQ(r, (TRect{0, 0, 2, 2}));

  // Only column 1 of the 2 × 2 picture lies inside, so the copy is 1 × 2. The call rewrites the
  // rectangle to fit the copy, which starts at (0, 0), not at (1, 0).
  TRect grey{1, 0, 5, 9};
  TSysBitmap* g = item->GRAYED(grey);
  ASSERT_TRUE(g);
  EXPECT_EQ(grey, (TRect{0, 0, 1, 2}));
  EXPECT_EQ(test::PixelAt(g, 0, 0), FCOLORA(20, 20, 20, 200));
  // A fresh rectangle is needed, as the first call changed the other one; asking with that would
  // mean a different cut.
  TRect again{1, 0, 5, 9};
  EXPECT_EQ(item->GRAYED(again), g);

  TRect disabled{0, 1, 2, 2};
  TSysBitmap* d = item->DISABLED(disabled);
  ASSERT_TRUE(d);
  // Mean (0+90+0)/3 = 30 and alpha 8/4 = 2; for the white pixel 255/4 is rounded down to 63.
  EXPECT_EQ(test::PixelAt(d, 0, 0), FCOLORA(30, 30, 30, 2));
  EXPECT_EQ(test::PixelAt(d, 1, 0), FCOLORA(255, 255, 255, 63));
  // One grey and one disabled copy: neither the normal look nor the repeated request added any.
  EXPECT_EQ(item->VariantCount(), 2);

  // Nothing of the rectangle on the picture: no copy.
  TRect off{5, 5, 9, 9};
  EXPECT_EQ(item->GRAYED(off), nullptr);
  EXPECT_TRUE(off.IsEmpty());
  // Right and bottom lie before left and top, so this has to count as empty and not as a negative
  // size.
  TRect inverted{2, 2, -4, -4};
  EXPECT_EQ(item->DISABLED(inverted), nullptr);
}

TEST_F(NavBarTest, TheHueShiftTurnsEveryDrawnPixel) {
  // Replaces the fixture's white button, because white has no hue and would look the same after
  // any shift.
  Server.Solid(u"btn.bmp", 2, 2, kRed);
  TRef<TNavBar> bar = Make(kSmallSkin, {0}, false, 120);
  const TFColorA button = test::PixelAt(bar->Bitmap.get(), 5, 3);
  // Red turned by 120 degrees is green; the margin of 8 leaves room for rounding in the colour
  // conversion.
  EXPECT_LT(button.R, 8);
  EXPECT_GT(button.G, 247);
  EXPECT_LT(button.B, 8);
  EXPECT_EQ(button.A, 255);
  // Blue turned by a third of a turn becomes red.
  const TFColorA bg = test::PixelAt(bar->Bitmap.get(), 3, 1);
  EXPECT_GT(bg.R, 247);
  EXPECT_LT(bg.G, 8);
  // Pixels that nothing was drawn on stay fully transparent after the shift.
  EXPECT_EQ(test::PixelAt(bar->Bitmap.get(), 0, 0).A, 0);
}

TEST_F(NavBarTest, OneRequestPerFileNameWhateverItsCaseWithThePrefixJoined) {
  // Built without Make, which passes an empty prefix.
  TRef<TNavBar> bar(new TNavBar);
  Server.Attach(bar.get());
  // Only the texture exists under the prefix, so all the other names below are requests that fail.
  Server.Pictures[u"skins/blue/tex.bmp"] = Server.Pictures[u"tex.bmp"];
  bar->INIT(test::LoadIni(kSmallSkin).Detach(), u"skins/blue/");
  bar->SETORDER({0}, 1);
  int32_t texture = 0;
  for (const std::u16string& name : Server.Requests) {
    EXPECT_EQ(name.rfind(u"skins/blue/", 0), 0u);
    // Either spelling may be the one requested, depending on which cell asks first, but only one
    // of them may appear.
    if (name == u"skins/blue/tex.bmp" || name == u"skins/blue/TEX.bmp") ++texture;
  }
  EXPECT_EQ(texture, 1);
  // bg.bmp serves two states: asked once; names that are missing are asked once too.
  EXPECT_EQ(Server.Requests.size(), 8u);
  EXPECT_NE(bar->Cells()->GETCELL(1, 1)->Texture, nullptr);
}

TEST_F(NavBarTest, APictureTheRequestDoesNotDeliverStaysEmpty) {
  // With no picture for the button, the place's blue background has to show where the button would
  // be.
  Server.Pictures.erase(u"btn.bmp");
  TRef<TNavBar> bar = Make(kSmallSkin, {0});
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), SmallPicture(kBlue, kBlue)));
  // Without a request event the need is reported and the picture stays empty.
  TRef<TNavBar> bare(new TNavBar);
  test::CaptureStdout out;
  bare->INIT(test::LoadIni(kSmallSkin).Detach(), u"");
  EXPECT_FALSE(out.Finish().empty());
  EXPECT_EQ(bare->Cells()->GETCELL(1, 1)->Texture, nullptr);
}

// ---- Mouse

TEST_F(NavBarTest, MouseSequences) {
  // The values are the action numbers that DOMOUSE takes as its last argument.
  enum Kind { Move = 0, Down = 1, Up = 2 };
  // One mouse call and what must hold right after it; clicks is the running total for the case,
  // not the number this step adds.
  struct Step {
    int32_t mouse, x, y;
    uint32_t shift;
    TNavObjectState state;
    int32_t clicks;
  };
  // The whole place reacts, not just the button's picture: (4, 4) is off the button but hovers,
  // while (1, 1) and (1, 3) are on the bar outside the place. A press on the bar captures the
  // mouse. While it is held, only the place where it began can look pressed, and only a release
  // over that place is a click.
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"hover and leave the bar",
       {{Move, 5, 3, 0, nosHover, 0},
        {Move, 1, 1, 0, nosNormal, 0},
        {Move, 4, 4, 0, nosHover, 0},
        {Move, 20, 3, 0, nosNormal, 0}}},
      {"a click", {{Move, 5, 3, 0, nosHover, 0}, {Down, 5, 3, 0, nosPressed, 0}, {Up, 6, 4, 0, nosHover, 1}}},
      {"a drag off and a release off the button",
       {{Down, 5, 3, 0, nosPressed, 0},
        {Move, 1, 3, 0, nosNormal, 0},
        {Up, 1, 3, 0, nosNormal, 0}}},
      {"a drag off the bar and back",
       {{Down, 5, 3, 0, nosPressed, 0},
        {Move, 50, 50, 0, nosNormal, 0},
        {Move, 5, 3, 0, nosPressed, 0},
        {Up, 5, 3, 0, nosHover, 1}}},
      {"a release off the bar",
       {{Down, 5, 3, 0, nosPressed, 0},
        {Move, -3, 3, 0, nosNormal, 0},
        {Up, -3, 3, 0, nosNormal, 0},
        {Move, 5, 3, 0, nosHover, 0}}},
      {"a press begun off the buttons",
       {{Down, 1, 1, 0, nosNormal, 0},
        {Move, 5, 3, 0, nosNormal, 0},
        {Up, 5, 3, 0, nosHover, 0}}},
      {"a press off the bar is not the bar's",
       {{Down, 50, 3, 0, nosNormal, 0}, {Up, 5, 3, 0, nosHover, 0}}},
      {"the shift bit 0x10 freezes an uncaptured mouse",
       {{Move, 5, 3, 0x10, nosNormal, 0},
        {Move, 5, 3, 0, nosHover, 0},
        {Move, 1, 1, 0x10, nosHover, 0},
        {Down, 5, 3, 0, nosPressed, 0},
        {Move, 1, 1, 0x10, nosNormal, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list belongs to the fixture and is shared by the cases, while each case gets a new bar
    // so that no capture or state carries over.
    Clicks.clear();
    TRef<TNavBar> bar = Make(kSmallSkin, {0});
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      bar->DOMOUSE(1, s.shift, s.x, s.y, s.mouse);
      EXPECT_EQ(bar->Objects()[0]->State, s.state) << "step " << i;
      EXPECT_EQ(static_cast<int32_t>(Clicks.size()), s.clicks) << "step " << i;
    }
  }
}

TEST_F(NavBarTest, ClicksReportThePlaceIndexAndOtherButtonsPressNothing) {
  std::string skin = kSmallSkin;
  // The 18 characters replaced are the section header, its line break and "Count=1".
  skin.replace(skin.find("[Objects]\r\nCount=1"), 18, "[Objects]\r\nCount=2");
  // Two places side by side, the second at x 9..15.
  TRef<TNavBar> bar = Make(skin + "[Action-home]\r\nBgTextureNormalBounds=0,0,6,6\r\n", {1, 0});
  ASSERT_EQ(bar->Objects().size(), 2u);
  bar->DOMOUSE(1, 0, 10, 2, 1);
  bar->DOMOUSE(1, 0, 10, 2, 2);
  // Pressed on place 0 and released on place 1 below: neither gets a click, so the list keeps its
  // single entry.
  bar->DOMOUSE(1, 0, 4, 2, 1);
  // Released over the other place.
  bar->DOMOUSE(1, 0, 10, 2, 2);
  EXPECT_EQ(Clicks, (std::vector<int32_t>{1}));
  // A right button neither presses nor releases.
  bar->DOMOUSE(2, 0, 4, 2, 1);
  EXPECT_NE(bar->Objects()[0]->State, nosPressed);
  bar->DOMOUSE(1, 0, 4, 2, 1);
  // The left button is still down, so the release of the right one must leave the capture alone
  // and report no click.
  bar->DOMOUSE(2, 0, 4, 2, 2);
  EXPECT_TRUE(bar->Captured());
  EXPECT_EQ(Clicks, (std::vector<int32_t>{1}));
  // A mouse action above 2 is reported and ignored.
  test::CaptureStdout out;
  bar->DOMOUSE(1, 0, 4, 2, 3);
  EXPECT_FALSE(out.Finish().empty());
}

// ---- The play toggle

TEST_F(NavBarTest, ThePlayToggleShowsItsPlayPicturesAtTheFirstTimeUpdateAfterAPause) {
  // The skin text ends inside [Action-forward], so the added key belongs to that action.
  std::string skin = kSmallSkin + "flnm_BtnTextureNormalPlay=play.bmp\r\n";
  Server.Solid(u"play.bmp", 2, 2, kRed);
  bool playing = true;
  // Built by hand because Make offers no chance to set IsPlaying before INIT.
  TRef<TNavBar> bar(new TNavBar);
  Server.Attach(bar.get());
  bar->ShowBackground = true;
  bar->IsPlaying = [&](TCustomNavBar*) { return playing; };
  bar->OnDraw = [this](TCustomNavBar*, const TRect& r) { Draws.push_back(r); };
  bar->INIT(test::LoadIni(skin).Detach(), u"");
  bar->SETORDER({0}, 1);
  ASSERT_TRUE(bar->Objects()[0]->PlayToggle);
  bar->SETTIME(0);
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), SmallPicture(kBlue, kWhite)));

  playing = false;
  // Drawing everything again does not ask for the play state; SETTIME does, so the old picture
  // stays until then.
  bar->RENDERALL();
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), SmallPicture(kBlue, kWhite))) << "before the update";
  Draws.clear();
  bar->SETTIME(40);
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), SmallPicture(kBlue, kRed)));
  ASSERT_EQ(Draws.size(), 1u);
  // The report includes the pressed shift of 1 to the right and below, although the place is not
  // pressed.
  EXPECT_EQ(Draws[0], (TRect{3, 1, 10, 8}));
  // Unchanged: nothing is drawn.
  Draws.clear();
  bar->SETTIME(80);
  EXPECT_TRUE(Draws.empty());
  playing = true;
  bar->SETTIME(120);
  EXPECT_TRUE(SamePixels(bar->Bitmap.get(), SmallPicture(kBlue, kWhite)));
}

// ---- Damaged skins

TEST_F(NavBarTest, HugeAndNegativeCountsAndSizesNeitherHangNorAllocate) {
  // After the skin and order come the expected grid size, whether a bitmap is made, and the number
  // of places. The last two are independent: the case with saturating spaces lays out two places
  // on a bar that is too large to draw. Its order {0, 0} also shows that an action may be used
  // twice.
  struct Case {
    const char* name;
    std::string skin;
    std::vector<int32_t> order;
    int32_t columns, rows;
    bool bitmap;
    size_t places;
  } cases[] = {
      {"huge grid counts are clamped",
       "[Common]\r\nColsCount=2147483647\r\nRowsCount=100000\r\n[CellWithObjects]\r\nCell=1,1\r\n",
       {}, 256, 256, false, 0},
      {"negative grid counts are none",
       "[Common]\r\nColsCount=-4\r\nRowsCount=-2147483648\r\n", {}, 0, 0, false, 0},
      {"huge cells make the bar too large to draw",
       "[Common]\r\nColsCount=3\r\nRowsCount=1\r\n[CellWithObjects]\r\nCell=3,1\r\n"
       "[Cell(1:1)]\r\nBounds=0,0,2147483647,10\r\n[Cell(2:1)]\r\nBounds=0,0,2147483647,10\r\n",
       {}, 3, 1, false, 0},
      {"a bar 16385 pixels wide is not drawn",
       "[Common]\r\nColsCount=2\r\nRowsCount=1\r\n[Cell(1:1)]\r\nBounds=0,0,16384,1\r\n"
       "[Cell(2:1)]\r\nBounds=0,0,1,1\r\n",
       {}, 2, 1, false, 0},
      {"a bar 16384 pixels wide is drawn",
       "[Common]\r\nColsCount=1\r\nRowsCount=1\r\n[Cell(1:1)]\r\nBounds=0,0,16384,1\r\n",
       {}, 1, 1, true, 0},
      {"huge places and spaces saturate",
       "[Common]\r\nColsCount=1\r\nRowsCount=1\r\n[CellWithObjects]\r\nCell=1,1\r\n"
       "LeftOffset=2147483647\r\nRightOffset=2147483647\r\n[Objects]\r\nCount=2\r\n"
       "[Object1]\r\nSpace=2147483647\r\nShiftPressed=-5\r\n"
       "[Action-home]\r\nBgTextureNormalBounds=2147483647,0,2147483647,5\r\n",
       {0, 0}, 1, 1, false, 2},
      {"a negative object count is none",
       "[Common]\r\nColsCount=1\r\nRowsCount=1\r\n[CellWithObjects]\r\nCell=1,1\r\n"
       "[Objects]\r\nCount=-3\r\n[Action-home]\r\nBgTextureNormalBounds=0,0,4,4\r\n",
       {0}, 1, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draws.clear();
    test::CaptureStdout out;
    const auto start = std::chrono::steady_clock::now();
    TRef<TNavBar> bar = Make(c.skin, c.order);
    // A press, a move to the largest coordinates and a time update have to work on these bars too,
    // even where there is no bitmap.
    bar->DOMOUSE(1, 0, 0, 0, 1);
    bar->DOMOUSE(1, 0, 2147483647, 2147483647, 0);
    bar->SETTIME(0);
    out.Finish();
    // Unclamped counts would loop for hours; the clamped 256 x 256 grid alone takes seconds
    // under a sanitizer on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(bar->Cells()->Columns(), c.columns);
    EXPECT_EQ(bar->Cells()->Rows(), c.rows);
    EXPECT_EQ(bar->Bitmap.get() != nullptr, c.bitmap);
    // Where no bitmap was made, no drawing may be reported either.
    EXPECT_EQ(Draws.empty(), !c.bitmap);
    EXPECT_EQ(bar->Objects().size(), c.places);
    if (bar->Bitmap) {
      EXPECT_LE(bar->Bitmap->Width, NavBar2::MAXBARSIDE);
      EXPECT_LE(bar->Bitmap->Height, NavBar2::MAXBARSIDE);
    }
  }
}

TEST_F(NavBarTest, AMainCellOutsideTheGridLaysOutNoPlacesButDrawsTheCells) {
  // Too far right, zero, negative, and one or three items instead of two: all of them leave the
  // bar without a main cell that could hold places.
  for (const char* cell : {"Cell=3,1", "Cell=0,1", "Cell=1,-1", "Cell=1", "Cell=1,1,1"}) {
    SCOPED_TRACE(cell);
    std::string skin = kSmallSkin;
    skin.replace(skin.find("Cell=2,1"), 8, cell);
    test::CaptureStdout out;
    TRef<TNavBar> bar = Make(skin, {0});
    out.Finish();
    EXPECT_TRUE(bar->Objects().empty());
    // Both cells keep their own 2 × 1 size.
    TExpected e(4, 1);
    // Each cell shows the two-pixel texture once: red, green, red, green.
    e.Fill({0, 0, 1, 1}, kRed).Fill({1, 0, 2, 1}, kGreen);
    e.Fill({2, 0, 3, 1}, kRed).Fill({3, 0, 4, 1}, kGreen);
    EXPECT_TRUE(SamePixels(bar->Bitmap.get(), e));
  }
}

TEST_F(NavBarTest, MalformedCellBoundsAreReportedWithTheCell) {
  std::string skin = kSmallSkin;
  // The capital TEX picks out the second cell, as both cells have the same bounds. Only the 14
  // characters of the bounds are replaced, which leaves three items.
  skin.replace(skin.find("Bounds=1,0,2,1\r\nflnm_Texture=TEX"), 14, "Bounds=1,0,2");
  test::CaptureStdout out;
  TRef<TNavBar> bar = Make(skin, {0});
  const std::string text = out.Finish();
  EXPECT_NE(text.find("Incorrect number of parameters in field \"Bounds\" in [Cell(2:1)]"),
            std::string::npos)
      << text;
  // The faulty bounds give an empty source rectangle, and the bar is still built.
  EXPECT_TRUE(bar->Cells()->GETCELL(2, 1)->Source.IsEmpty());
}

TEST_F(NavBarTest, TheUnitInstallsTheCommonBarForEveryKindAndChains) {
  for (const char16_t* kind : {u"", u"video", u"other"}) {
    TRef<TCustomNavBar> bar(ALLOCREDUNDANTNAVBAR(kind));
    EXPECT_NE(dynamic_cast<TNavBar*>(bar.get()), nullptr);
  }
  // Other bar units chain in front of it: the whole chain still makes a common bar by default.
  TRef<TCustomNavBar> bar(ALLOCNAVBAR(u""));
  EXPECT_NE(dynamic_cast<TNavBar*>(bar.get()), nullptr);
  // The hook is global to the test program, so it is kept here and put back at the end for the
  // tests that run later.
  const TAllocNavBarProc installed = ALLOCNAVBAR;
  ALLOCNAVBAR = nullptr;
  NavBar2::InitUnit();
  // With nothing installed before it, the unit's own allocator becomes the hook, and DoneUnit
  // brings back the empty hook it found.
  EXPECT_EQ(static_cast<TAllocNavBarProc>(ALLOCNAVBAR), ALLOCREDUNDANTNAVBAR);
  NavBar2::DoneUnit();
  EXPECT_FALSE(ALLOCNAVBAR);
  ALLOCNAVBAR = installed;
}

}  // namespace
}  // namespace sp
