// The screens' units come up with the widget base first and go down in reverse: the widget
// base's hooks are set while the screens run and collected and emptied at the end.
#include "ui/UiUnits.h"

#include <gtest/gtest.h>

#include "FrameTreeFixtures.h"
#include "ui/controls/MVFRAMEFORMS.h"
#include "ui/controls/mvCommFrameControls.h"
#include "ui/controls/mvFrameCaption.h"
#include "ui/controls/mvFrameControls.h"
#include "ui/controls/mvThemedButton.h"
#include "ui/controls/mvThemedCheckBox.h"
#include "ui/controls/mvThemedRadioButton.h"
#include "ui/controls/mvStdFrameControls.h"

namespace sp {
namespace {

// Counts destructor runs, which shows whether a parked control was really deleted and not just
// dropped from the list.
int32_t gDestroyed = 0;
class TCounted : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  ~TCounted() override { ++gDestroyed; }
};

// The units are taken down and brought up again within the test, because the runner still
// finalizes them after the last test.
TEST(UiUnits, WidgetBaseComesUpAndGoesDown) {
  // The runner brought the units up.
  ASSERT_NE(GARBAGECONTROLS, nullptr);
  EXPECT_TRUE(ALLOCFRAMECAPTION);
  EXPECT_TRUE(DEFBUTTONTEXTFILTER);
  EXPECT_TRUE(ALLOCFRAMEPANEL);
  EXPECT_TRUE(ALLOCFRAMEIMAGE);
  EXPECT_TRUE(SETFORMPROGRESS);
  EXPECT_NE(FORMSTYLENONE, nullptr);
  // A lambda, so that each call reads the hook afresh: before the shutdown, after it and after the
  // second start.
  const auto themedButtons = [] {
    return static_cast<TAllocFrameButtonFunc>(ALLOCFRAMEBUTTON) ==
           &mvThemedButton::ALLOCTHEMEDBUTTON;
  };
  EXPECT_TRUE(themedButtons());
  EXPECT_TRUE(GETFOCUSHELPER);
  const auto themedChecks = [] {
    return static_cast<TAllocFrameCheckBoxFunc>(ALLOCFRAMECHECKBOX) == &ALLOCTHEMEDCHECKBOX &&
           static_cast<TAllocFrameRadioButtonFunc>(ALLOCFRAMERADIOBUTTON) ==
               &mvThemedRadioButton::ALLOCFRAMERADIOBUTTON;
  };
  EXPECT_TRUE(themedChecks());

  // Empties the list first, so the count of 1 below can only be the control this test parks.
  TFrameControl::COLLECTGARBAGECONTROLS();
  test::TFrameTree tree;
  gDestroyed = 0;
  // Free parks the control in the garbage list instead of deleting it at once; the destructor is
  // expected to run only during FinalizeUiUnits.
  Free(new TCounted(new test::TMemoryFrame(&tree)));
  ASSERT_EQ(GARBAGECONTROLS->GetCount(), 1);
  FinalizeUiUnits();
  EXPECT_EQ(gDestroyed, 1) << "parked controls are collected before the leak report";
  EXPECT_EQ(GARBAGECONTROLS, nullptr);
  EXPECT_FALSE(ALLOCFRAMECAPTION);
  EXPECT_FALSE(DEFBUTTONTEXTFILTER);
  EXPECT_FALSE(ALLOCFRAMEPANEL);
  EXPECT_FALSE(ALLOCFRAMEIMAGE);
  EXPECT_FALSE(SETFORMPROGRESS);
  EXPECT_EQ(FORMSTYLENONE, nullptr);
  // False here says only that the hook no longer points at the themed function, not that it is
  // empty.
  EXPECT_FALSE(themedButtons());
  EXPECT_FALSE(themedChecks());
  EXPECT_FALSE(ALLOCBUTTONTHEME);
  EXPECT_FALSE(GETFOCUSHELPER);
  InitializeUiUnits();
  EXPECT_NE(GARBAGECONTROLS, nullptr);
  EXPECT_TRUE(ALLOCFRAMECAPTION);
  EXPECT_TRUE(DEFBUTTONTEXTFILTER);
  EXPECT_TRUE(ALLOCFRAMEPANEL);
  EXPECT_TRUE(themedButtons());
  EXPECT_TRUE(themedChecks());
}

}  // namespace
}  // namespace sp
