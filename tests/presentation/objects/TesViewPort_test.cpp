/*
 * Builds one-slide projects as text, each with a viewport whose children are stencil and content
 * masks, and checks what gets drawn and which object a click reaches. The block helpers compose
 * the text, Load turns it into a slide at time 0, and the tests then either redraw through the
 * recording drawer or send a mouse event. Expected objects are looked up by GUID in the slide
 * loaded last, so pointers from before a Load belong to the previous slide.
 */
#include "presentation/objects/TesViewPort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "presentation/objects/BoxObject.h"

namespace sp {
namespace {

using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;
using test::TDrawCallKind;

const std::string kTimes = Lines({"[Times]", "opt_slidescount=1", "opt_synchpos1=10000"});

std::string Stencil(std::string_view guid, std::initializer_list<std::string_view> keys = {}) {
  return ObjectBlock("MaskStencil", guid, keys);
}

// The key frame comes before the children, so nested blocks follow the content's own keys.
std::string Content(std::string_view guid, const std::string& children = "") {
  return ObjectBlock("MaskContent", guid, {}, KeyAt(0) + children);
}

// Opacity goes into the key frame, the size and click flag into the object's own keys.
std::string ViewPort(const std::string& children, std::string_view opacity = "100") {
  return ObjectBlock("ViewPort", "vp", {"Size=400,300", "TranspForClick=1"},
                     KeyAt(0, {std::string("Opacity=").append(opacity)}) + children);
}

class ViewPortTest : public ::testing::Test {
 protected:
  ViewPortTest() {
    Source->Files = {{u"pic.bmp", test::SolidBmp(8, 8, FCOLOR(1, 2, 3))}};
    Shared = TRef<TImage>(Accessor->GETIMAGE(u"pic.bmp"));
    // The host gets a raw pointer, which the drawing test compares with the image of the recorded
    // call.
    Stage.Host->ViewPortSource = Shared.get();
  }

  void Load(const std::string& blocks) {
    Doc = test::ProjectOf(kTimes + SlideSection(1, "", blocks));
    Slide = Stage.Produce(Doc.get(), 0, 0, 0);
    Slide->SETTIME(0, true);
  }

  std::vector<test::TDrawCall> Viewports() {
    // Dropping earlier calls makes the result cover this draw alone; the other kinds stay in Calls
    // for later checks.
    Drawer->Calls.clear();
    Drawer->DRAWITEM(Slide.get());
    return Drawer->Find(TDrawCallKind::Viewport);
  }

  // Depth-first search below the given object, or below the slide when it is null; the starting
  // object itself is not tested.
  TTesObject* ByGuid(std::u16string_view guid, TTesObject* from = nullptr) {
    if (!from) from = Slide.get();
    for (TTesObject* child : from->Items) {
      if (child->GETGUID() == guid) return child;
      if (TTesObject* found = ByGuid(guid, child)) return found;
    }
    return nullptr;
  }

  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TSlideStage Stage{Accessor.get()};
  TRef<TImage> Shared;
  TRef<TIniFile> Doc;
  TRef<test::TRecordingDrawer> Drawer{new test::TRecordingDrawer};
  TRef<TTesSlide> Slide;
};

TEST_F(ViewPortTest, StencilAndContentGoToTheDrawer) {
  struct Case {
    const char* what;
    std::string children;
    const char16_t* stencil;  // nil: nothing drawn
    const char16_t* content;
    bool shared;
  };
  const std::string box = ObjectBlock("Box", "inside", {"Size=10,10", "Color1=77,0,0"});
  const Case cases[] = {
      {"an empty content shows the shared source", Stencil("s") + Content("c"), u"s", u"c", true},
      {"a content with children shows them", Content("c", box) + Stencil("s"), u"s", u"c", false},
      {"the later of two stencils", Stencil("s1") + Content("c") + Stencil("s2"), u"s2", u"c",
       true},
      {"only a stencil", Stencil("s"), nullptr, nullptr, false},
      {"only a content", Content("c"), nullptr, nullptr, false},
      {"nothing", "", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    // 40 differs from the helper's default of 100, so a viewport that ignored its key frame would
    // fail.
    Load(ViewPort(c.children, "40"));
    auto* viewport = dynamic_cast<TTesViewPort*>(Slide->Items.at(0));
    ASSERT_TRUE(viewport) << c.what;
    EXPECT_TRUE(test::Same(viewport->OrigSize, TFloatSize{400, 300})) << c.what;
    const auto calls = Viewports();
    // With either mask missing no viewport call is expected, and the remaining fields of the case
    // go unread.
    if (!c.stencil) {
      EXPECT_TRUE(calls.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].Second, ByGuid(c.stencil)) << c.what;
    EXPECT_EQ(calls[0].First, ByGuid(c.content)) << c.what;
    EXPECT_EQ(calls[0].Image, c.shared ? Shared.get() : nullptr) << c.what;
    EXPECT_FLOAT_EQ(calls[0].Opacity, 40) << c.what;
    // The drawer draws the children through the viewport; the slide draws only its background.
    EXPECT_EQ(Drawer->Find(TDrawCallKind::Box).size(), 1u) << c.what;
  }
}

TEST_F(ViewPortTest, MasksTakeTheirParentsSizeAndLetClicksThrough) {
  // Listed before the viewport, so it lies beneath both masks at the clicked point.
  const std::string under = ObjectBlock("Box", "under", {"Size=200,100", "Action=nextslide"});
  Load(under + ViewPort(Stencil("s") + Content("c")));
  TTesObject* stencil = ByGuid(u"s");
  ASSERT_TRUE(stencil);
  EXPECT_TRUE(test::Same(stencil->OrigSize, TFloatSize{400, 300}));
  EXPECT_TRUE(test::Same(ByGuid(u"c")->OrigSize, TFloatSize{400, 300}));
  EXPECT_TRUE(stencil->TranspForClick);
  TTesActionInfo action;
  EXPECT_EQ(Slide->MOUSEPROC(0, 400, 300, 1, maUp, action, true), ByGuid(u"under"));

  // The stencil now takes the click itself and, having no action key, reports the default action
  // instead of the box's.
  Load(under + ViewPort(Stencil("s", {"TranspForClick=0"}) + Content("c")));
  EXPECT_EQ(Slide->MOUSEPROC(0, 400, 300, 1, maUp, action, true), ByGuid(u"s"));
  EXPECT_EQ(action, DEFACTION);
}

}  // namespace
}  // namespace sp
