// The least a program that draws through EGL does before its first frame is seen: open the X
// display, make and map a window of the given size, initialise EGL and bind the same desktop
// OpenGL API as the player, make a context, clear the window white and swap. It then waits to be
// killed. The start-up benchmark starts it beside the player and feh, as the floor that the
// graphics driver itself sets for any player drawing through it.
//
//   bare_egl_window WIDTH HEIGHT
#include <EGL/egl.h>
#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool ClearAndSwap(Display* x, Window w) {
  EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
  eglBindAPI(EGL_OPENGL_API);
  const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) return false;
  EGLSurface surface = eglCreateWindowSurface(display, config, w, nullptr);
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT) return false;
  if (!eglMakeCurrent(display, surface, surface, context)) return false;
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  return eglSwapBuffers(display, surface);
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 1280;
  const int height = argc > 2 ? std::atoi(argv[2]) : 720;
  Display* x = XOpenDisplay(nullptr);
  if (!x || width <= 0 || height <= 0) {
    std::fprintf(stderr, "bare_egl_window: no X display or a bad size\n");
    return 1;
  }
  Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, unsigned(width), unsigned(height),
                                 0, 0, 0);
  // Named by its process, as toolkits do, so that the benchmark finds it.
  const long pid = getpid();
  XChangeProperty(x, w, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapWindow(x, w);
  XFlush(x);
  if (!ClearAndSwap(x, w)) {
    std::fprintf(stderr, "bare_egl_window: EGL failed\n");
    return 1;
  }
  for (;;) pause();
}
