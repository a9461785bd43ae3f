// The platform's styles as the runner's start-up made them: the four themes of the desktop's look
// in their order, the focused button not taken for the default, and a finalisation that lets go
// of the styles, their themes and the focus pattern.
#include "platform/gtk/macFrameControls.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "platform/gtk/macAquaControlsTheme.h"
#include "platform/gtk/macFrameButtonsTheme.h"
#include "ui/controls/mvStdFrameControls.h"

namespace sp::test {
namespace {

TEST(MacFrameControlsStartUp, TheDefaultStylesHoldTheFourThemesInOrder) {
  ASSERT_NE(MACCONTROLSTYLES, nullptr);
  EXPECT_EQ(DEFCONTROLSTYLES, MACCONTROLSTYLES);
  EXPECT_EQ(DEFAULTBYFOCUS, 0);
  TList* tags = MACCONTROLSTYLES->Tags;
  ASSERT_NE(tags, nullptr);
  ASSERT_EQ(tags->GetCount(), 4);
  const std::type_info* order[] = {&typeid(TAquaCheckBoxTheme), &typeid(TAquaRadioButtonTheme),
                                   &typeid(TAquaButtonTheme), &typeid(TAquaTabControlTheme)};
  for (int32_t i = 0; i < 4; ++i) {
    auto* theme = dynamic_cast<TFrameControlTheme*>(tags->GETITEMS(i));
    ASSERT_NE(theme, nullptr) << i;
    EXPECT_EQ(typeid(*theme), *order[i]) << i;
    EXPECT_EQ(theme->Styles, MACCONTROLSTYLES);
  }
  // The themed allocators look themes up by class: the platform's come before any other.
  EXPECT_EQ(FINDTHEME<TCheckBoxTheme>(DEFCONTROLSTYLES), tags->GETITEMS(0));
  EXPECT_EQ(FINDTHEME<TRadioButtonTheme>(DEFCONTROLSTYLES), tags->GETITEMS(1));
  EXPECT_EQ(FINDTHEME<TButtonTheme>(DEFCONTROLSTYLES), tags->GETITEMS(2));
  EXPECT_EQ(FINDTHEME<TFrameTabControlTheme>(DEFCONTROLSTYLES), tags->GETITEMS(3));
}

TEST(MacFrameControlsStartUp, FinalisationReleasesTheStylesTheirThemesAndTheFocusPatternOnce) {
  ASSERT_NE(MACCONTROLSTYLES, nullptr);
  // Our own references outlive the unit's: each must be the last one left afterwards.
  std::vector<TRef<TRefObject>> held;
  for (int32_t i = 0; i < MACCONTROLSTYLES->Tags->GetCount(); ++i)
    held.push_back(
        TRef<TRefObject>::Share(static_cast<TRefObject*>(MACCONTROLSTYLES->Tags->GETITEMS(i))));
  ASSERT_NE(MACCONTROLSTYLES->FocusPattern, nullptr);
  held.push_back(TRef<TRefObject>::Share(MACCONTROLSTYLES->FocusPattern));

  macFrameControls::DoneUnit();
  EXPECT_EQ(MACCONTROLSTYLES, nullptr);
  EXPECT_EQ(DEFCONTROLSTYLES, nullptr);
  EXPECT_EQ(DEFAULTBYFOCUS, 1);
  for (const TRef<TRefObject>& object : held) EXPECT_EQ(object->GetRefCount(), 1);
  held.clear();

  // Back as the runner's finalisation expects it.
  macFrameControls::InitUnit();
  ASSERT_NE(MACCONTROLSTYLES, nullptr);
  EXPECT_EQ(MACCONTROLSTYLES->Tags->GetCount(), 4);
  EXPECT_EQ(DEFAULTBYFOCUS, 0);
}

}  // namespace
}  // namespace sp::test
