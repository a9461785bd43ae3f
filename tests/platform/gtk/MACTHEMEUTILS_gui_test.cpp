// The desktop theme's controls drawn through style contexts, with the theme fixed (Adwaita, no
// user settings, scale 1), as one sheet compared with tests/platform/data/gtk_theme_sheet.png.
// SP_UPDATE_GOLDEN=1 writes the golden anew (look at it before committing it).
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FixedGtkTheme.h"
#include "SelfProcess.h"
#include "TempFolder.h"
#include "base/core/SysObj2.h"
#include "platform/cairo/macBitmap.h"
#include "platform/gtk/MACTHEMEUTILS.h"
#include "platform/gtk/macApplication.h"

namespace sp::test {
namespace {

// A role names the child process a test body is meant for; the starting test passes it to RunSelf
// and the body asks InChildProcess for it.
constexpr char kSheetRole[] = "gtk-theme-sheet";
constexpr char kHeadlessRole[] = "gtk-theme-headless";
constexpr int32_t kSheetWidth = 400;
constexpr int32_t kSheetHeight = 260;

// One picture and its place on the sheet. Draw is called when a sheet is drawn, so one list can
// serve several sheets and two cells can exchange their pictures. The bitmap it returns belongs to
// the caller.
struct TCell {
  const char* Name;
  TRect Place;
  std::function<TMacBitmap*()> Draw;
};

// The state and value are written after INITBUTTONINFO has prepared the structure, so that the
// arguments have the last word.
TThemeDrawInfo Info(TThemePart part, int state, uint8_t value = 0) {
  TThemeDrawInfo info;
  INITBUTTONINFO(info, part);
  info.State = GtkStateFlags(state);
  info.Value = value;
  return info;
}

// The offset starts at -1, -1, so the check proves that DRAWTHEMEDBUTTON wrote 0, 0. A null bitmap
// is passed on, and DrawSheet reports it with the cell's name.
TMacBitmap* Picture(TSize size, const TThemeDrawInfo& info) {
  TPoint offset{-1, -1};
  TMacBitmap* bitmap = DRAWTHEMEDBUTTON(size, info, offset);
  EXPECT_EQ(offset, (TPoint{0, 0}));
  return bitmap;
}

// Every state of every picture, one cell each.
std::vector<TCell> SheetCells() {
  // The order of the cells matters, as the swaps in the test below pick them by index: 12 check
  // boxes from 0, 8 radio buttons from 12, 6 buttons from 20, 12 tabs from 26, the strip at 38 and
  // 4 arrows from 39. A new picture belongs at the end, or the swap indices must move with it.
  std::vector<TCell> cells;
  const struct {
    const char* Name;
    int Flags;
  } kStates[] = {{"normal", 0},
                 {"hot", GTK_STATE_FLAG_PRELIGHT},
                 {"pressed", GTK_STATE_FLAG_ACTIVE | GTK_STATE_FLAG_PRELIGHT},
                 {"disabled", GTK_STATE_FLAG_INSENSITIVE}};
  int32_t x = 4;
  // Value 1 comes last, so its normal state has index 2 * 4 + 0 = 8, the checked cell used by the
  // swaps.
  for (uint8_t value : {0, 2, 1})
    for (const auto& state : kStates) {
      const bool enabled = !(state.Flags & GTK_STATE_FLAG_INSENSITIVE);
      const bool pressed = state.Flags & GTK_STATE_FLAG_ACTIVE;
      const bool hot = state.Flags & GTK_STATE_FLAG_PRELIGHT;
      // The lambda copies what it uses, because it runs after the loops have ended and their
      // variables are gone.
      cells.push_back({"check", {x, 4, x + 24, 28}, [=] {
                         TThemeDrawInfo info;
                         INITCHECKBOXINFO(info, value, enabled, pressed, hot);
                         return Picture({24, 24}, info);
                       }});
      x += 28;
    }
  x = 4;
  for (uint8_t value : {0, 1})
    for (const auto& state : kStates) {
      // A selected radio button is told so twice, by the CHECKED state flag and by the value.
      const int flags = state.Flags | (value ? GTK_STATE_FLAG_CHECKED : 0);
      cells.push_back({"radio", {x, 34, x + 24, 58}, [=] {
                         return Picture({24, 24}, Info(TThemePart::RadioButton, flags, value));
                       }});
      x += 28;
    }
  const struct {
    const char* Name;
    int Flags;
    bool Default;
  } kButtons[] = {{"normal", 0, false},
                  {"hot", GTK_STATE_FLAG_PRELIGHT, false},
                  {"pressed", GTK_STATE_FLAG_ACTIVE | GTK_STATE_FLAG_PRELIGHT, false},
                  {"focused", GTK_STATE_FLAG_FOCUSED, false},
                  {"default", 0, true},
                  {"disabled", GTK_STATE_FLAG_INSENSITIVE, false}};
  x = 4;
  for (const auto& b : kButtons) {
    cells.push_back({b.Name, {x, 64, x + 60, 94}, [=] {
                       TThemeDrawInfo info = Info(TThemePart::Button, b.Flags);
                       info.Default = b.Default;
                       return Picture({60, 30}, info);
                     }});
    x += 64;
  }
  // The unselected row comes first and the selected one second, so the first tabs of the two rows
  // are cells 26 and 30.
  const int kTabStates[] = {0, GTK_STATE_FLAG_CHECKED, GTK_STATE_FLAG_PRELIGHT};
  int32_t y = 100;
  for (const int flags : kTabStates) {
    x = 4;
    for (TTabSibling sibling :
         {TTabSibling::First, TTabSibling::Middle, TTabSibling::Last, TTabSibling::Only}) {
      cells.push_back({"tab", {x, y, x + 56, y + 30}, [=] {
                         TThemeDrawInfo info = Info(TThemePart::Tab, flags);
                         info.Sibling = sibling;
                         return Picture({56, 30}, info);
                       }});
      x += 60;
    }
    y += 34;
  }
  // The place measures 396 - 250 = 146 by 196 - 100 = 96, the size asked for; DrawSheet checks
  // that the two agree.
  cells.push_back({"strip", {250, 100, 396, 196}, [] { return DRAWTHEMEDTABSTRIP({146, 96}, 30); }});
  x = 250;
  for (uint8_t arrow : {0, 1})
    for (const int flags : {0, int(GTK_STATE_FLAG_ACTIVE)}) {
      cells.push_back({"arrow", {x, 204, x + 11, 221}, [=] {
                         TThemeDrawInfo info = Info(TThemePart::TabArrow, flags);
                         info.Arrow = arrow;
                         return Picture({11, 17}, info);
                       }});
      x += 16;
    }
  return cells;
}

// The sheet over a light grey ground; cells drawn in the order given.
cairo_surface_t* DrawSheet(const std::vector<TCell>& cells) {
  // The caller owns the returned surface and must destroy it.
  cairo_surface_t* sheet =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSheetWidth, kSheetHeight);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
  cairo_paint(cr);
  for (const TCell& cell : cells) {
    TMacBitmap* bitmap = cell.Draw();
    EXPECT_NE(bitmap, nullptr) << cell.Name;
    // A missing picture fails the test, but the remaining cells are still drawn and checked.
    if (!bitmap) continue;
    EXPECT_EQ(bitmap->Width, cell.Place.Width()) << cell.Name;
    EXPECT_EQ(bitmap->Height, cell.Place.Height()) << cell.Name;
    cairo_set_source_surface(cr, bitmap->GETIMAGE(), cell.Place.Left, cell.Place.Top);
    cairo_paint(cr);
    Free(bitmap);
  }
  cairo_destroy(cr);
  // Cairo asks for a flush before the pixels are read directly, as ChangedShare does.
  cairo_surface_flush(sheet);
  return sheet;
}

// Pixels of the cell whose channels differ from the golden by more than the anti-aliasing
// between GTK builds, as a share of the cell.
double ChangedShare(cairo_surface_t* a, cairo_surface_t* b, const TRect& r) {
  // Both surfaces must have four bytes a pixel and contain the whole rectangle, which must not be
  // empty, as its area is the divisor. The strides are read separately because rows are addressed
  // in bytes and may be padded.
  const uint8_t* pa = cairo_image_surface_get_data(a);
  const uint8_t* pb = cairo_image_surface_get_data(b);
  const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  int changed = 0;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) {
      const uint32_t va = reinterpret_cast<const uint32_t*>(pa + y * sa)[x];
      const uint32_t vb = reinterpret_cast<const uint32_t*>(pb + y * sb)[x];
      // The four channels are compared one at a time, and a pixel counts once however many differ.
      // A channel going from 200 to 224 is accepted, to 225 is a change.
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((va >> shift) & 255) - int((vb >> shift) & 255)) > 24) {
          ++changed;
          break;
        }
    }
  return double(changed) / double(r.Width() * r.Height());
}

// The largest share of changed pixels in any cell, and which cell.
std::pair<double, std::string> WorstCell(cairo_surface_t* sheet, cairo_surface_t* golden,
                                         const std::vector<TCell>& cells) {
  // With no changed pixel the result is 0 and an empty name; on a tie the earlier cell is kept.
  std::pair<double, std::string> worst{0.0, ""};
  for (const TCell& cell : cells) {
    const double share = ChangedShare(sheet, golden, cell.Place);
    if (share > worst.first) worst = {share, cell.Name};
  }
  return worst;
}

// In a 24 by 24 cell of 576 pixels, 23 changed pixels (0.0399) pass and 24 (0.0417) fail. The
// swaps below must exceed the same limit, which keeps it from being raised until states look
// alike.
constexpr double kTolerance = 0.04;

TEST(GtkThemeSheetChild, MatchesTheGoldenAndTellsStatesApart) {
  if (!InChildProcess(kSheetRole)) GTEST_SKIP() << "runs in its own process";
  ASSERT_TRUE(INITIALIZEGTK());
  // The settings object needs GTK to be up, and the font must be set before the first picture is
  // drawn, so that the machine's own font has no say in it.
  g_object_set(gtk_settings_get_default(), "gtk-font-name", "DejaVu Sans 10", nullptr);
  std::vector<TCell> cells = SheetCells();
  cairo_surface_t* sheet = DrawSheet(cells);
  const std::string golden = std::string(SP_PLATFORM_TEST_DATA) + "/gtk_theme_sheet.png";
  // A freshly written golden is read back and compared as usual, so the swap checks also run on an
  // update.
  if (std::getenv("SP_UPDATE_GOLDEN")) {
    ASSERT_EQ(cairo_surface_write_to_png(sheet, golden.c_str()), CAIRO_STATUS_SUCCESS);
  }
  // Cairo returns a surface object even if the file is missing or unreadable; the status tells.
  cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << golden;
  // The size must match before any comparison, since the cells' rectangles index the golden's
  // pixels without a bounds check.
  ASSERT_EQ(cairo_image_surface_get_width(expected), kSheetWidth);
  ASSERT_EQ(cairo_image_surface_get_height(expected), kSheetHeight);
  const auto worst = WorstCell(sheet, expected, cells);
  EXPECT_LE(worst.first, kTolerance) << worst.second;

  // Two states swapped must not pass: each pair is drawn in the other's cell.
  const std::pair<size_t, size_t> swaps[] = {
      {0, 8},    // check box unchecked and checked
      {12, 16},  // radio button off and on
      {20, 22},  // button normal and pressed
      {26, 30},  // first tab unselected and selected
  };
  for (const auto& [a, b] : swaps) {
    std::vector<TCell> swapped = cells;
    // Just the drawing functions change places, so both cells of a pair must have the same size or
    // DrawSheet's size checks would fail.
    std::swap(swapped[a].Draw, swapped[b].Draw);
    cairo_surface_t* wrong = DrawSheet(swapped);
    EXPECT_GT(WorstCell(wrong, expected, cells).first, kTolerance)
        << cells[a].Name << " swapped with " << cells[b].Name;
    cairo_surface_destroy(wrong);
  }
  cairo_surface_destroy(expected);
  cairo_surface_destroy(sheet);
}

// GTK is not initialised here. Pictures come back null, while the button and tab heights still
// have to be positive so that callers can lay out their controls.
TEST(GtkThemeSheetChild, WithoutADisplayNothingIsDrawn) {
  if (!InChildProcess(kHeadlessRole)) GTEST_SKIP() << "runs in its own process";
  ASSERT_FALSE(THEMEAVAILABLE());
  TPoint offset;
  EXPECT_EQ(DRAWTHEMEDBUTTON({20, 20}, Info(TThemePart::Button, 0), offset), nullptr);
  EXPECT_EQ(DRAWTHEMEDTABSTRIP({100, 60}, 30), nullptr);
  EXPECT_GT(THEMEBUTTONHEIGHT(), 0);
  EXPECT_GT(THEMETABHEIGHT(), 0);
}

// Starts the sheet test in a child process and expects the result 0. The skip keeps a child with
// this role from starting another one.
TEST(GtkThemeSheet, EveryStateUnderAdwaita) {
  if (InChildProcess(kSheetRole)) GTEST_SKIP();
  TempFolder config;
  EXPECT_EQ(RunSelf(kSheetRole, "GtkThemeSheetChild.MatchesTheGoldenAndTellsStatesApart",
                    FixedThemeEnvironment(config)),
            0);
}

// No theme is fixed for this child, as it compares no pictures.
TEST(GtkThemeSheet, NilPicturesWithoutADisplay) {
  if (InChildProcess(kHeadlessRole)) GTEST_SKIP();
  EXPECT_EQ(RunSelf(kHeadlessRole, "GtkThemeSheetChild.WithoutADisplayNothingIsDrawn",
                    {{"DISPLAY", ""}}),
            0);
}

}  // namespace
}  // namespace sp::test
