/*
 * Checks how a caption lays out, draws and reports one text with optional child controls beside
 * it. The fixture hangs captions under a root control on in-memory frames, swaps the global
 * default styles for its own, and sends control events and frame entries into one log, Tree.Log.
 * Tests build a caption, change it through its setters, and then read its layout fields, the log
 * or the calls of a recording surface. Expected coordinates are worked out from the fixed-advance
 * text, so a change to those metrics shifts them.
 */
#include "ui/controls/mvFrameCaption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameTreeFixtures.h"
#include "RecordingSurface.h"

namespace sp {
namespace {

using test::AddControl;
using test::TEventRecorder;
using test::TFixedTextElement;
using test::TFrameTree;
using test::TMemoryFrame;
using test::TRecordingSurface;
using test::TSurfaceCall;

// Fixed-advance text: every character 10 pixels, the ellipsis 6; a font of size 10 has ascent 8,
// descent 2 and height 10.
class FrameCaption : public testing::Test {
 protected:
  // The styles are filled and made the global default before the root exists, so controls built
  // later start from the fixed font. FollowsTheOwnersFont creates a caption without passing styles
  // and still expects that font.
  void SetUp() override {
    Styles.Reset(new TControlStyles);
    Styles->ControlFont.Name = u"Fixed";
    Styles->ControlFont.Size = 10;
    SavedStyles = DEFCONTROLSTYLES;
    DEFCONTROLSTYLES = Styles.get();
    Recorder.Reset(new TEventRecorder);
    Recorder->OnEvent = [this](TRefObject* sender, int32_t id, TRefObject*) {
      Tree.Log.push_back(Recorder->Names[sender] + " " + std::to_string(id));
    };
    Root.Reset(new TRootControl(new TMemoryFrame(&Tree)));
    Root->SETSIZE(300, 100);
  }
  // The root goes first, while the test styles are still installed. Controls released with it can
  // be parked instead of destroyed, so the collection follows, and the global pointer is put back
  // before the fixture's styles go with the members.
  void TearDown() override {
    Root.Reset();
    Recorder.Reset();
    TFrameControl::COLLECTGARBAGECONTROLS();
    DEFCONTROLSTYLES = SavedStyles;
  }
  // Goes through the allocator hook instead of the constructor. The caption hangs in the root's
  // tree, so a test that does not free it leaves that to the root's release in TearDown.
  TFrameCaption* Caption(const std::u16string& text, int32_t w, int32_t h) {
    TFrameCaption* c = ALLOCFRAMECAPTION(Root->ADDFRAME(), Styles.get());
    c->SETTEXT(text);
    c->SETSIZE(w, h);
    return c;
  }
  // A child of the caption; baseline -1 for none.
  TFrameControl* Child(TFrameCaption* c, int32_t w, int32_t h, int32_t baseline = -1) {
    // The baseline is stored before the size is set, because a child's size change makes the
    // caption lay out again and that layout has to see it.
    auto* child = new TFrameControl(c->ADDFRAME());
    child->Baseline = baseline;
    child->SETSIZE(w, h);
    return child;
  }
  // A fresh surface per call keeps earlier paints out of the list. The list is returned by value,
  // so it outlives the surface.
  std::vector<TSurfaceCall> Paint(TFrameCaption* c) {
    TRef<TRecordingSurface> surface(new TRecordingSurface);
    c->DOPAINT(surface.get());
    return surface->Calls;
  }
  // Two registrations are needed for a complete sequence: the tree's name labels frame entries
  // such as "cap invalidate", the recorder's watch yields numbered events such as "cap 1".
  void Name(TFrameControl* c, const std::string& name) {
    Tree.Names[c] = name;
    Recorder->WATCH(c, name);
  }

  // Declared before the root and so destroyed after it, since the root's frame holds the tree's
  // address.
  TFrameTree Tree;
  TRef<TControlStyles> Styles;
  TControlStyles* SavedStyles = nullptr;
  TRef<TRootControl> Root;
  TRef<TEventRecorder> Recorder;
};

struct TDrawn {
  std::u16string Text;
  TPoint At;
  TRect Clip;
  bool operator==(const TDrawn&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a mismatch, so it has to
// stay in the namespace of TDrawn.
void PrintTo(const TDrawn& d, std::ostream* os) {
  *os << "{" << testing::PrintToString(d.Text) << " at " << d.At.X << "," << d.At.Y << " clip "
      << d.Clip.Left << "," << d.Clip.Top << "," << d.Clip.Right << "," << d.Clip.Bottom << "}";
}

// The kind check is not fatal: a call of another kind is reported and still lands in the list, so
// the order of the output stays visible in the failure.
std::vector<TDrawn> Texts(const std::vector<TSurfaceCall>& calls) {
  std::vector<TDrawn> out;
  for (const TSurfaceCall& c : calls) {
    EXPECT_EQ(c.Kind, TSurfaceCall::Text);
    out.push_back({c.ElementText, c.Pos, c.Rect});
  }
  return out;
}

// Mode 0 draws nothing, 1 the whole text, 2 a cut text with an ellipsis. "Hello" at width 49
// leaves 49 - 6 = 43 for characters, so four of them (40) stay and the ellipsis starts at 40.
// Right to left, the 46 pixels end at the right edge: ellipsis at 3, text at 9.
TEST_F(FrameCaption, ModesAndWhatTheyDraw) {
  struct TCase {
    const char* Name;
    // A surrogate pair counts as one character of 10. Width 35 leaves 29, less than the 30 that
    // "ab" and the pair need, so the cut falls before the pair; width 40 leaves 34 and keeps it.
    std::u16string Text;
    int32_t Width;
    bool RightToLeft;
    bool Ellipsis;
    int32_t Mode;
    // Calls in the order they are made, which is left to right on the surface for both directions.
    // In mode 1 the clip is the text's own box, one pixel wider than the text; in mode 2 it is the
    // whole control.
    std::vector<TDrawn> Drawn;
  };
  // Height 20: the text's top is at 5.
  const TCase cases[] = {
      {"fits exactly", u"Hello", 50, false, true, 1, {{u"Hello", {0, 5}, {0, 5, 51, 15}}}},
      {"one pixel too wide", u"Hello", 49, false, true, 2,
       {{u"Hell", {0, 5}, {0, 0, 49, 20}}, {u"\u2026", {40, 5}, {0, 0, 49, 20}}}},
      {"one pixel too wide, right to left", u"Hello", 49, true, true, 2,
       {{u"\u2026", {3, 5}, {0, 0, 49, 20}}, {u"Hell", {9, 5}, {0, 0, 49, 20}}}},
      {"room for the ellipsis only", u"Hello", 12, false, true, 2,
       {{u"\u2026", {0, 5}, {0, 0, 12, 20}}}},
      {"narrower than the ellipsis", u"Hello", 5, false, true, 2,
       {{u"\u2026", {0, 5}, {0, 0, 5, 20}}}},
      {"narrower than the ellipsis, right to left", u"Hello", 5, true, true, 2,
       {{u"\u2026", {0, 5}, {0, 0, 5, 20}}}},
      {"ellipsis off: drawn whole, overflowing", u"Hello", 30, false, false, 1,
       {{u"Hello", {0, 5}, {0, 5, 51, 15}}}},
      {"no room", u"Hello", 0, false, true, 0, {}},
      {"no text", u"", 50, false, true, 0, {}},
      {"a pair outside the basic plane is not cut", u"ab\U0001F600cd", 35, false, true, 2,
       {{u"ab", {0, 5}, {0, 0, 35, 20}}, {u"\u2026", {20, 5}, {0, 0, 35, 20}}}},
      {"a cluster is not cut", u"ae\u0301cd", 25, false, true, 2,
       {{u"a", {0, 5}, {0, 0, 25, 20}}, {u"\u2026", {10, 5}, {0, 0, 25, 20}}}},
      {"the pair fits whole", u"ab\U0001F600cd", 40, false, true, 2,
       {{u"ab\U0001F600", {0, 5}, {0, 0, 40, 20}}, {u"\u2026", {30, 5}, {0, 0, 40, 20}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // No case uses width 1, so the later SETSIZE is a real change and lays out with the ellipsis
    // and direction already set.
    TFrameCaption* caption = Caption(c.Text, 1, 20);
    caption->SETELLIPSIS(c.Ellipsis);
    caption->SETRIGHTTOLEFT(c.RightToLeft);
    caption->SETSIZE(c.Width, 20);
    EXPECT_EQ(caption->Mode, c.Mode);
    EXPECT_EQ(Texts(Paint(caption)), c.Drawn);
    Free(caption);
  }
}

// Alignment 0 follows the reading direction, 1 centres, 2 is left and 3 is right whatever the
// direction. "Hi" is 20 wide in 100, so centred it starts at 40 and at the right at 80.
TEST_F(FrameCaption, Alignments) {
  struct TCase {
    TCaptionTextAlign Align;
    bool RightToLeft;
    int32_t X;
  };
  const TCase cases[] = {{0, false, 0}, {0, true, 80},  {1, false, 40}, {1, true, 40},
                         {2, false, 0}, {2, true, 0},   {3, false, 80}, {3, true, 80}};
  TFrameCaption* caption = Caption(u"Hi", 100, 20);
  for (const TCase& c : cases) {
    caption->SETRIGHTTOLEFT(c.RightToLeft);
    caption->SETTEXTALIGN(c.Align);
    // The position is read straight after the setters with no paint between, so each setter has to
    // leave the layout up to date.
    EXPECT_EQ(caption->TextPos.X, c.X) << int(c.Align) << " " << c.RightToLeft;
  }
  // A value outside 0..3 is reported and aligns left.
  caption->SETTEXTALIGN(7);
  // The last case left right-to-left on and the text at 80. A result of 0 therefore shows a plain
  // left alignment, not the direction-dependent one of value 0.
  EXPECT_EQ(caption->TextPos.X, 0);
}

// Placements 1 and 2 pin the child to the left or right edge, and the text aligns in the rest:
// with 2 and centring, 86 pixels remain and the text starts at (86 - 20) / 2 = 33. Placements 0
// and 3 keep child and text together as one run, the child leading or trailing in reading
// direction: centred, the run starts at (100 - 34) / 2 = 33 and the text at 47.
TEST_F(FrameCaption, ControlsPlacement) {
  struct TCase {
    uint8_t Placement;
    bool RightToLeft;
    TCaptionTextAlign Align;
    int32_t TextX, ChildX;
  };
  // "Hi" is 20 wide, the child 10 with a spacing of 4: the run is 34 wide.
  const TCase cases[] = {
      {1, false, 2, 14, 0},  {2, false, 2, 0, 90},  {0, false, 2, 14, 0}, {0, true, 2, 0, 24},
      {3, false, 2, 0, 24},  {3, true, 2, 14, 0},   {0, false, 1, 47, 33}, {3, false, 3, 66, 90},
      {1, false, 3, 80, 0},  {2, false, 1, 33, 90},
  };
  TFrameCaption* caption = Caption(u"Hi", 100, 20);
  caption->SETSPACING(4);
  TFrameControl* child = Child(caption, 10, 6);
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Placement) << " rtl " << c.RightToLeft << " align "
                                    << int(c.Align));
    caption->SETTEXTALIGN(c.Align);
    caption->SETRIGHTTOLEFT(c.RightToLeft);
    caption->SETCONTROLSPLACEMENT(c.Placement);
    EXPECT_EQ(caption->TextPos.X, c.TextX);
    EXPECT_EQ(child->GETORIGIN(), (TPoint{c.ChildX, 7})) << "centred in the height";
  }
}

TEST_F(FrameCaption, ChildrenWithAndWithoutBaselines) {
  TFrameCaption* caption = Caption(u"Hi", 100, 20);
  // Ascent 9 and descent 3 enlarge the text's line of 8 and 2: 12 high, from y 4.
  TFrameControl* tall = Child(caption, 10, 12, 9);
  TFrameControl* plain = Child(caption, 6, 4);
  // The line starts at (20 - 12) / 2 = 4 and its ascent is 9, hence 13. The text, with ascent 8,
  // starts at 5 to sit on that baseline, after children of 10 and 6. The child without a baseline
  // is centred: (20 - 4) / 2 = 8.
  EXPECT_EQ(caption->Baseline, 13);
  EXPECT_EQ(caption->TextPos, (TPoint{16, 5}));
  EXPECT_EQ(tall->GETORIGIN(), (TPoint{0, 4}));
  EXPECT_EQ(tall->GETORIGIN().Y + tall->Baseline, caption->Baseline) << "one baseline";
  EXPECT_EQ(plain->GETORIGIN(), (TPoint{10, 8}));
  EXPECT_EQ(caption->GETREQUIREDHEIGHT(100), 12);

  // Without text and with one child: the child is centred, the baseline follows the font.
  TFrameCaption* empty = Caption(u"", 100, 30);
  TFrameControl* button = Child(empty, 20, 10);
  EXPECT_EQ(button->GETORIGIN(), (TPoint{0, 10}));
  EXPECT_EQ(empty->Mode, 0);
  // The font's height of 10 is centred in 30, which gives 10, and its ascent of 8 is added.
  EXPECT_EQ(empty->Baseline, 10 + 8);
  empty->SETCONTROLSPLACEMENT(2);
  EXPECT_EQ(button->GETORIGIN(), (TPoint{80, 10}));
  // A hidden child takes no room.
  static_cast<TMemoryFrame*>(plain->Frame)->SETVISIBLE(false);
  // The frame was hidden directly, so the test asks for the new layout itself. The text moves from
  // 16 to 10, by the width of the hidden child.
  caption->REALIGN();
  EXPECT_EQ(caption->TextPos.X, 10);
}

TEST_F(FrameCaption, RequiredSizes) {
  TFrameCaption* caption = Caption(u"Hello", 10, 20);
  EXPECT_EQ(caption->GETREQUIREDWIDTH(), 50);
  EXPECT_EQ(caption->GETREQUIREDHEIGHT(0), 10);
  caption->SETSPACING(4);
  Child(caption, 10, 6);
  // Text 50, spacing 4 and child 10. The caption is still 10 wide here, so the answer does not
  // depend on its current size.
  EXPECT_EQ(caption->GETREQUIREDWIDTH(), 64);
  // Sized to what it asks for, the whole text shows.
  caption->SETSIZE(caption->GETREQUIREDWIDTH(), 20);
  EXPECT_EQ(caption->Mode, 1);
  Child(caption, 5, 30);
  EXPECT_EQ(caption->GETREQUIREDHEIGHT(0), 30);
  // FORMAT returns the required height and also applies it; the tall child decides it, not the
  // text's 10.
  EXPECT_EQ(caption->FORMAT(100), 30);
  EXPECT_EQ(caption->Height, 30);
  TRef<TFrameCaption> loose(new TFrameCaption(nullptr));
  EXPECT_EQ(loose->GETREQUIREDHEIGHT(0), 0);
  EXPECT_EQ(loose->GETREQUIREDWIDTH(), 0);
}

TEST_F(FrameCaption, HitTests) {
  TFrameCaption* caption = Caption(u"Hello", 100, 20);
  EXPECT_EQ(caption->HITTEST(5, 10), 0) << "a new caption ignores the mouse";
  caption->SETMOUSETRANSPARENT(false);
  struct TCase {
    int32_t Width;
    TPoint At;
    int32_t Code;
  };
  // The hit area is what is drawn, with right and bottom edges excluded: x 0 to 49 and y 5 to 14
  // for the whole text. Width 29 leaves 23, so two characters and the ellipsis cover 26 pixels; 25
  // hits and 27 misses.
  const TCase cases[] = {
      {100, {5, 10}, 1},  {100, {49, 14}, 1}, {100, {50, 10}, 0}, {100, {5, 4}, 0},
      {100, {5, 15}, 0},  {29, {5, 10}, 1},   {29, {25, 10}, 1},  {29, {27, 10}, 0},
  };
  for (const TCase& c : cases) {
    caption->SETSIZE(c.Width, 20);
    EXPECT_EQ(caption->HITTEST(c.At.X, c.At.Y), c.Code)
        << c.Width << ": " << c.At.X << "," << c.At.Y;
  }
  // Through the frame tree: a transparent caption lets the click through to its owner.
  caption->SETSIZE(100, 20);
  caption->SETMOUSETRANSPARENT(true);
  auto* rootFrame = static_cast<TMemoryFrame*>(Root->Frame);
  EXPECT_EQ(rootFrame->MOUSE(1, 1, {5, 10}), Root.get());
  rootFrame->MOUSE(2, 1, {5, 10});
  caption->SETMOUSETRANSPARENT(false);
  EXPECT_EQ(rootFrame->MOUSE(1, 1, {5, 10}), caption);
  rootFrame->MOUSE(2, 1, {5, 10});
}

TEST_F(FrameCaption, ClicksOnANewLeftPress) {
  TFrameCaption* caption = Caption(u"Hello", 100, 20);
  Name(caption, "cap");
  struct TCase {
    TMouseAction Action;
    int32_t Button;
    uint8_t Held;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {{1, 1, 0, {"cap 13", "cap 11"}},
                         {1, 2, 0, {"cap 11"}},
                         {1, 1, 1, {"cap 11"}},
                         {2, 1, 0, {"cap 11"}},
                         {3, 1, 0, {"cap 11"}}};
  for (const TCase& c : cases) {
    TRef<mvInputTypes::TMouseData> mouse(new mvInputTypes::TMouseData);
    mouse->Action = c.Action;
    mouse->Button = c.Button;
    mouse->ButtonHeld = c.Held;
    Tree.Log.clear();
    // Called directly, past the hit test, so the caption's default mouse transparency does not
    // matter. Event 13 needs action 1, button 1 and nothing held before, and it comes ahead of
    // event 11.
    caption->DOMOUSE(mouse.get());
    EXPECT_EQ(Tree.Log, c.Expected) << int(c.Action) << " " << c.Button << " " << int(c.Held);
  }
}

TEST_F(FrameCaption, FollowsTheOwnersFont) {
  TFrameControl* owner = AddControl(Root.get(), 0, 0, 200, 50);
  auto* caption = new TFrameCaption(owner->ADDFRAME());
  EXPECT_EQ(caption->Font.Name, u"Fixed");
  caption->SETTEXT(u"Hi");
  caption->SETSIZE(100, 40);
  auto* inner = new TFrameCaption(caption->ADDFRAME());
  inner->SETTEXT(u"x");

  Styles->ControlFont.Size = 20;
  Styles->ControlFont.Style = fsBold;
  // Changing the styles in place tells no control. The root's call carries the change down through
  // the plain owner to the caption and from there to its inner caption.
  Root->PERFORMCONTROLFONTCHANGE();
  EXPECT_EQ(caption->Font.Size, 20);
  EXPECT_EQ(caption->TextElement->GETFONTSIZE().Height, 20) << "the element is made again";
  EXPECT_EQ(inner->Font.Size, 20) << "its children follow it";

  // Only the selected fields follow.
  caption->SETPARENTFONTFIELDS(fpSize);
  Styles->ControlFont.Size = 14;
  Styles->ControlFont.Style = 0;
  Root->PERFORMCONTROLFONTCHANGE();
  EXPECT_EQ(caption->Font.Size, 14);
  EXPECT_EQ(caption->Font.Style, fsBold);

  // With no field following nothing changes, and the change stops there.
  caption->SETPARENTFONTFIELDS(0);
  Styles->ControlFont.Size = 30;
  Root->PERFORMCONTROLFONTCHANGE();
  EXPECT_EQ(caption->Font.Size, 14);
  // The inner caption still follows all its fields, but the change never gets past its owner.
  EXPECT_EQ(inner->Font.Size, 14);
  // The flag goes in as true and comes back false when no field follows, which tells the caller
  // that there is nothing to pass on.
  bool changed = true;
  caption->DOPARENTFONTCHANGE(changed);
  EXPECT_FALSE(changed);
}

TEST_F(FrameCaption, EventSequences) {
  TFrameCaption* caption = Caption(u"", 100, 20);
  TFrameControl* child = Child(caption, 10, 6);
  Name(caption, "cap");
  Name(child, "child");
  Tree.Log.clear();
  caption->SETTEXT(u"Hi");
  EXPECT_EQ(Tree.Log, (std::vector<std::string>{"cap invalidate", "cap 1"}));
  Tree.Log.clear();
  child->SETSIZE(10, 8);
  // Growing the child from 6 to 8 moves its centred top from 7 to 6, so a move (9, 10) follows the
  // resize (7, 8) before the caption reports its own change with 1.
  EXPECT_EQ(Tree.Log,
            (std::vector<std::string>{"child invalidate", "child 7", "child invalidate", "child 8",
                                      "cap invalidate", "child 9", "child origin 0,6", "child 10",
                                      "cap invalidate", "cap 1"}));
  Tree.Log.clear();
  caption->SETSIZE(120, 20);
  // The child stays at 0,6 when the caption gets wider, so it adds no entry.
  EXPECT_EQ(Tree.Log, (std::vector<std::string>{"cap invalidate", "cap 7", "cap invalidate",
                                                "cap invalidate", "cap clip", "cap invalidate",
                                                "cap 8"}));
}

TEST_F(FrameCaption, ADisposingCaptionIgnoresItsChildren) {
  TFrameCaption* caption = Caption(u"Hi", 100, 20);
  TFrameControl* child = Child(caption, 10, 6);
  Name(caption, "cap");
  Name(child, "child");
  Tree.Log.clear();
  Free(caption);
  // Without a guard the freed child would make the dying caption lay out again, which would show
  // here as further "cap" entries.
  EXPECT_EQ(Tree.Log, (std::vector<std::string>{"cap 0", "child 0"}));
  // A child freed alone is noticed.
  TFrameCaption* other = Caption(u"Hi", 100, 20);
  TFrameControl* gone = Child(other, 10, 6);
  // The child is left unnamed on purpose of the expected list: it holds the caption's entries
  // alone, without the child's event 0.
  Name(other, "other");
  Tree.Log.clear();
  Free(gone);
  EXPECT_EQ(Tree.Log, (std::vector<std::string>{"other 17", "other invalidate", "other invalidate",
                                                "other 1"}));
  EXPECT_EQ(other->TextPos.X, 0);
}

TEST_F(FrameCaption, TextFilterAppliesToTheShownText) {
  TFrameCaption* caption = Caption(u"&Open", 100, 20);
  caption->SETTEXTFILTER([](const std::u16string& t) {
    std::u16string out;
    for (char16_t c : t)
      if (c != u'&') out += c;
    return out;
  });
  EXPECT_EQ(caption->Text, u"&Open");
  // The filter leaves "Open", 4 characters of 10, while the Text field keeps the ampersand.
  EXPECT_EQ(caption->TextElement->GETTEXTWIDTH(), 40);
}

TEST(FrameCaptionUnit, AllocatorHook) {
  ASSERT_TRUE(ALLOCFRAMECAPTION);
  TFrameTree tree;
  // The tree is declared before the caption so that it outlives the caption's frame. No styles are
  // passed and no fixture is in use.
  TRef<TFrameCaption> caption(ALLOCFRAMECAPTION(new TMemoryFrame(&tree), nullptr));
  EXPECT_TRUE(caption->Ellipsis);
  EXPECT_TRUE(caption->MouseTransparent);
  EXPECT_EQ(caption->Mode, 0);
  EXPECT_EQ(caption->ParentFontFields, fpName | fpSize | fpStyle | fpColors);
}

}  // namespace
}  // namespace sp
