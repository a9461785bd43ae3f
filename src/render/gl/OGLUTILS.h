// The error check that follows every GL call of the renderer, and small GL utilities.
//
// Threads: any thread with a current context.
#pragma once

#include <cstdint>
#include <string_view>

#include "imaging/pixels/mvColorTypes.h"
#include "render/device/Dev3DCore.h"

namespace sp {

// Reads glGetError; an error writes "!!!ERROR!!! " label ", Err = " number " " four hex digits to
// the log. Returns the error; drawing goes on either way.
int32_t LOGGLERROR(std::string_view label);
// The pending GL error as a device error: 0 none, 1 invalid, 2 out of memory, 3 other.
TRenderError GLERROR2DEV3DCOREERROR();
// How many times n halves before it reaches 0.
int32_t GETLEVELSCOUNT(int32_t n);
int32_t GETLEVELSCOUNTBYSIZE(int32_t width, int32_t height);
void FCOLORATOFLOATS(TFColorA color, float& r, float& g, float& b, float& a);
TTransformMatrix GETIDENTITYMATRIX();
// True when the space-separated list (glGetString(GL_EXTENSIONS)'s) names the extension; a nil
// list names none.
bool GLEXTENSIONLISTED(const char* extensions, std::string_view name);

// Where each array of a vertex block lies: byte offsets, -1 for an absent array.
struct TVertexListInfo {
  int32_t Count = 0;
  int32_t Stages = 0;
  int32_t Positions = 0;
  int32_t TexCoords[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // Red, green, blue, alpha; white with the vertex's alpha; the colour made opaque.
  int32_t Colors = -1;
  int32_t WhiteAlpha = -1;
  int32_t OpaqueColors = -1;
  int32_t Normals = -1;
  int32_t Size = 0;
};
void EVALVERTEXLISTSIZE(TVertexFormat format, int32_t stages, int32_t count, TVertexListInfo& info);

}  // namespace sp
