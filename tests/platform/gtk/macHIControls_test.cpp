// The program's view class over GType: one registration per id, failures kept and not retried.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "base/core/SysObj2.h"
#include "platform/gtk/macHIControls.h"

namespace sp::test {
namespace {

int gRegistrations = 0;
GType CountingRegister(GType parent, const char* name) {
  ++gRegistrations;
  return REGISTERDERIVEDGTYPE(parent, name);
}
GType RefusingRegister(GType, const char*) {
  ++gRegistrations;
  return G_TYPE_INVALID;
}

// Swaps the GType registration for one that counts, for one test.
class HIClassManager : public ::testing::Test {
 protected:
  void SetUp() override {
    gRegistrations = 0;
    Saved = REGISTERGTYPE;
    REGISTERGTYPE = CountingRegister;
  }
  void TearDown() override { REGISTERGTYPE = Saved; }

  TRef<THIClassManager> Manager{new THIClassManager};
  TRegisterGTypeProc Saved = nullptr;
};

TEST_F(HIClassManager, RegistersAnIdOnceAsAViewType) {
  const GType first = Manager->REGISTERCLASS(u"MvTestViewOnce", SYSTEMVIEWCLASSID);
  const GType second = Manager->REGISTERCLASS(u"MvTestViewOnce", SYSTEMVIEWCLASSID);
  ASSERT_NE(first, G_TYPE_INVALID);
  EXPECT_EQ(second, first);
  EXPECT_EQ(gRegistrations, 1);
  EXPECT_EQ(Manager->GETLIST()->GetCount(), 1);
  EXPECT_TRUE(g_type_is_a(first, GTK_TYPE_DRAWING_AREA));
  EXPECT_STREQ(g_type_name(first), "MvTestViewOnce");
}

TEST_F(HIClassManager, TakesTheTypeTheProcessAlreadyHas) {
  // The unit's own manager registered this one at start-up.
  const GType known = g_type_from_name("MvClass");
  ASSERT_NE(known, G_TYPE_INVALID);
  EXPECT_EQ(Manager->REGISTERCLASS(u"MvClass", SYSTEMVIEWCLASSID), known);
  EXPECT_EQ(gRegistrations, 0);
}

TEST_F(HIClassManager, AFailedRegistrationAnswersNilAndIsNotRetried) {
  struct Case {
    const char16_t* ClassId;
    const char16_t* BaseId;
    int Registrations;
  };
  const Case cases[] = {
      {u"MvTestUnknownBase", u"NoSuchViewClass", 0},  // a base id without a GTK type
      {u"Mv Test", SYSTEMVIEWCLASSID, 0},             // a name GType refuses
      {u"GtkButton", SYSTEMVIEWCLASSID, 0},            // a type of that name but another kind
  };
  // Makes sure the toolkit's own button type exists before its name is asked for.
  ASSERT_NE(gtk_button_get_type(), G_TYPE_INVALID);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.ClassId)).c_str());
    gRegistrations = 0;
    EXPECT_EQ(Manager->REGISTERCLASS(c.ClassId, c.BaseId), G_TYPE_INVALID);
    EXPECT_EQ(Manager->REGISTERCLASS(c.ClassId, c.BaseId), G_TYPE_INVALID);
    EXPECT_EQ(gRegistrations, c.Registrations);
  }
  EXPECT_EQ(Manager->GETLIST()->GetCount(), 3);

  // GType itself refusing: asked once, then the failure is answered from the list.
  REGISTERGTYPE = RefusingRegister;
  gRegistrations = 0;
  EXPECT_EQ(Manager->REGISTERCLASS(u"MvTestRefused", SYSTEMVIEWCLASSID), G_TYPE_INVALID);
  EXPECT_EQ(Manager->REGISTERCLASS(u"MvTestRefused", SYSTEMVIEWCLASSID), G_TYPE_INVALID);
  EXPECT_EQ(gRegistrations, 1);
}

}  // namespace
}  // namespace sp::test
