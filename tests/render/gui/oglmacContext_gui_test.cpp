#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "XWindowPixels.h"
#include "render/device/Dev3DCore.h"
#include "render/egl/oglmacContext.h"
#include "render/gl/oglWrapper.h"

namespace sp {
namespace {

constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};

// Leaves the pixels of the native area to OpenGL.
gboolean KeepGlPixels(GtkWidget*, cairo_t*, gpointer) { return TRUE; }

TEST(WindowRendering, ThreadDrawsIntoTheFormsNativeAreaAndTheScreenShowsIt) {
  gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  constexpr int32_t kWidth = 96, kHeight = 64;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, kWidth, kHeight);
  g_signal_connect(area, "draw", G_CALLBACK(KeepGlPixels), nullptr);
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_widget_realize(area);
  ASSERT_TRUE(gdk_window_ensure_native(gtk_widget_get_window(area)));
  gtk_widget_show_all(window);
  while (!gtk_widget_get_mapped(area) || g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, TRUE);
  gdk_display_sync(gdk_display_get_default());
  auto xid = static_cast<TNativeWindow>(gdk_x11_window_get_xid(gtk_widget_get_window(area)));
  ASSERT_EQ(gtk_widget_get_allocated_width(area), kWidth);
  ASSERT_EQ(gtk_widget_get_allocated_height(area), kHeight);

  TRef<TDrawDevice> device(new TDrawDevice(xid));
  device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
  std::vector<TFColorA> shown;
  bool released = false;
  std::thread engine([&] {
    TRef<T3DEngine> gl(ALLOCENGINE());
    TRef<T3DRenderer> renderer(gl->CREATERENDERER(device.get(), {{0, 0, kWidth, kHeight}, 60, 0}));
    ASSERT_TRUE(renderer);
    TGLContext* context = dynamic_cast<TOpenGLRenderer*>(renderer.get())->GETCONTEXT();
    // A band along the top and a block at the bottom left: wrong either way up.
    const TRect band{0, 0, kWidth, 10}, block{0, 40, 30, kHeight};
    renderer->BEGINSCENE();
    renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR);
    renderer->CLEAR(&band, 1, kRed, 1, CF_COLOR);
    renderer->CLEAR(&block, 1, kGreen, 1, CF_COLOR);
    renderer->ENDSCENE();
    EXPECT_TRUE(renderer->PRESENT(nullptr, nullptr, 0));
    // The picture travels to the X server on the context's own connection: wait until it lands.
    for (int attempt = 0; attempt < 100; ++attempt) {
      shown = test::ReadXWindowPixels(xid, kWidth, kHeight);
      if (!shown.empty() && shown.front() == kRed && shown.back() == kBlue) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    renderer.Reset();
    auto* carbon = dynamic_cast<TCarbonGLContext*>(context);
    context->RELEASETHREAD();
    released = carbon->THREADCONTEXT() == nullptr;
  });
  engine.join();
  EXPECT_TRUE(released);
  ASSERT_EQ(shown.size(), static_cast<size_t>(kWidth * kHeight));
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      TFColorA want = y < 10 ? kRed : (x < 30 && y >= 40) ? kGreen : kBlue;
      ASSERT_EQ(shown[y * kWidth + x], want) << "at " << x << ", " << y;
    }
  gtk_widget_destroy(window);
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace
}  // namespace sp
