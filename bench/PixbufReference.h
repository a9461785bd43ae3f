// The reference side of the image-decoding benchmarks: gdk-pixbuf decoding a file directly.
#pragma once

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace sp::bench {

inline void DecodeWithGdkPixbuf(benchmark::State& state, const std::string& file, const char* type) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(file.data()), file.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  if (!gdk_pixbuf_loader_get_pixbuf(loader)) state.SkipWithError("not decoded");
  g_object_unref(loader);
}

}  // namespace sp::bench
