// The least a program on the player's own stack does before its first frame is seen: GTK 3 makes
// and maps a window of the given size whose drawing area is a native X window, while a second
// thread, from the very start, opens its own X connection and initialises EGL with the player's
// desktop OpenGL API and a context; once the window is mapped that thread clears it white and
// swaps. It then waits to be killed. The start-up benchmark starts it beside the player as the
// floor of a GTK window drawn through EGL, with the driver's start overlapping GTK's. With the
// word "picture" it also draws one picture the size of the window over the white, blended, as a
// slide's layer is drawn: on a software renderer that first picture (its upload, the compiling of
// the driver's drawing code for it, its rasterising) is the larger part of a first frame.
//
//   bare_gtk_egl_window WIDTH HEIGHT [picture]
#include <EGL/egl.h>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TMapped {
  std::mutex Lock;
  std::condition_variable Changed;
  Window Id = 0;
};

TMapped mapped;
int width = 1280, height = 720;
bool drawPicture = false;

// Grey, nine tenths opaque, texture-mapped over the whole window.
void DrawPicture() {
  std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4, 200);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               pixels.data());
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 0.9f);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
}

// Everything EGL can do before the window exists, then the first frame once it is mapped.
void DrawWhenMapped() {
  Display* x = XOpenDisplay(nullptr);
  EGLDisplay display =
      x ? eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x)) : EGL_NO_DISPLAY;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) std::exit(1);
  eglBindAPI(EGL_OPENGL_API);
  const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) std::exit(1);
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) std::exit(1);
  Window id = 0;
  {
    std::unique_lock<std::mutex> hold(mapped.Lock);
    mapped.Changed.wait(hold, [] { return mapped.Id != 0; });
    id = mapped.Id;
  }
  EGLSurface surface = eglCreateWindowSurface(display, config, id, nullptr);
  if (surface == EGL_NO_SURFACE || !eglMakeCurrent(display, surface, surface, context))
    std::exit(1);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (drawPicture) DrawPicture();
  if (!eglSwapBuffers(display, surface)) std::exit(1);
}

gboolean OnMapped(GtkWidget* area, GdkEvent*, gpointer) {
  std::lock_guard<std::mutex> hold(mapped.Lock);
  mapped.Id = GDK_WINDOW_XID(gtk_widget_get_window(area));
  mapped.Changed.notify_all();
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
  }
  drawPicture = argc > 3 && std::string(argv[3]) == "picture";
  XInitThreads();
  std::thread drawer(DrawWhenMapped);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_add_events(area, GDK_STRUCTURE_MASK);
  g_signal_connect(area, "map-event", G_CALLBACK(OnMapped), nullptr);
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_widget_realize(area);
  gdk_window_ensure_native(gtk_widget_get_window(area));
  gtk_widget_show_all(window);
  drawer.detach();
  gtk_main();
}
