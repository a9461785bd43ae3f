// The program's view class makes a drawing view of the toolkit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/gtk/macApplication.h"
#include "platform/gtk/macHIControls.h"

namespace sp::test {
namespace {

TEST(HIClassOnGtk, TheStartUpClassMakesADrawingView) {
  ASSERT_TRUE(INITIALIZEGTK());
  ASSERT_NE(macHIControls::CLASSLIST, nullptr);
  const GType type = macHIControls::CLASSLIST->REGISTERCLASS(u"MvClass", SYSTEMVIEWCLASSID);
  ASSERT_NE(type, G_TYPE_INVALID);
  GtkWidget* view = GTK_WIDGET(g_object_ref_sink(g_object_new(type, nullptr)));
  EXPECT_TRUE(GTK_IS_DRAWING_AREA(view));
  EXPECT_EQ(G_OBJECT_TYPE(view), type);
  gtk_widget_destroy(view);
  g_object_unref(view);
}

}  // namespace
}  // namespace sp::test
