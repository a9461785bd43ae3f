/*
 * Turns GL's error state into log lines or device errors, and does small sums for the renderer:
 * level counts, colours as floats, the layout of a vertex block. The functions keep no state of
 * their own; the two error readers take the pending error out of GL, so whichever runs first gets
 * it.
 */
#include "render/gl/OGLUTILS.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "render/gl/oglBinding.h"

namespace sp {

int32_t LOGGLERROR(std::string_view label) {
  // Until the entry points are loaded the pointer is nil, which counts as no error.
  if (!GL.GetError) return 0;
  GLenum error = GL.GetError();
  if (error == GL_NO_ERROR) return 0;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(error) & 0xFFFF);
  std::string line = "!!!ERROR!!! ";
  line.append(label).append(", Err = ").append(std::to_string(error)).append(" ").append(hex);
  LOG()->STR(UTF8TOWIDESTRING(line));
  return static_cast<int32_t>(error);
}

TRenderError GLERROR2DEV3DCOREERROR() {
  switch (GL.GetError ? GL.GetError() : GL_NO_ERROR) {
    case GL_NO_ERROR:
      return RE_NONE;
    case GL_INVALID_ENUM:
    case GL_INVALID_VALUE:
    case GL_INVALID_OPERATION:
      return RE_INVALID;
    case GL_OUT_OF_MEMORY:
      return RE_OUTOFMEMORY;
    default:
      return RE_OTHER;
  }
}

bool GLEXTENSIONLISTED(const char* extensions, std::string_view name) {
  if (!extensions || name.empty()) return false;
  const std::string_view all(extensions);
  // A whole word only: one extension's name may begin another's.
  for (size_t at = all.find(name); at != std::string_view::npos; at = all.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || all[at - 1] == ' ') && (end == all.size() || all[end] == ' ')) return true;
  }
  return false;
}

int32_t GETLEVELSCOUNT(int32_t n) {
  int32_t levels = 0;
  // 5 goes through 2 and 1 to 0, so 3 levels; 0 or a negative n gives 0.
  for (; n > 0; n >>= 1) ++levels;
  return levels;
}

int32_t GETLEVELSCOUNTBYSIZE(int32_t width, int32_t height) {
  return GETLEVELSCOUNT(std::max(width, height));
}

void FCOLORATOFLOATS(TFColorA color, float& r, float& g, float& b, float& a) {
  r = color.R / 255.0f;
  g = color.G / 255.0f;
  b = color.B / 255.0f;
  a = color.A / 255.0f;
}

TTransformMatrix GETIDENTITYMATRIX() {
  TTransformMatrix m;
  for (int i = 0; i < 4; ++i) m.M[i][i] = 1;
  return m;
}

void EVALVERTEXLISTSIZE(TVertexFormat format, int32_t stages, int32_t count,
                        TVertexListInfo& info) {
  info = {};
  // TexCoords has 8 slots, so more stages would write past it.
  stages = std::clamp(stages, 0, 8);
  count = std::max(count, 0);
  info.Count = count;
  info.Stages = stages;
  // The arrays follow one another without gaps. For 4 vertices with 1 stage and colours: positions
  // at 0, texture coordinates at 48, the three colour arrays at 80, 96 and 112, size 128.
  int32_t offset = 0;
  info.Positions = offset;
  offset += 12 * count;
  for (int32_t stage = 0; stage < stages; ++stage) {
    info.TexCoords[stage] = offset;
    offset += 8 * count;
  }
  if (format & VF_COLORS) {
    info.Colors = offset;
    info.WhiteAlpha = offset + 4 * count;
    info.OpaqueColors = offset + 8 * count;
    offset += 12 * count;
  }
  if (format & VF_NORMALS) {
    info.Normals = offset;
    offset += 12 * count;
  }
  info.Size = offset;
}

}  // namespace sp
