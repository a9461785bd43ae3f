// Frame-buffer primitives for rendering into a texture: allocate, attach a texture as the colour
// target, return to the window, release.
//
// Threads: a frame buffer belongs to the context current on the calling thread; call these only
// on the thread whose context made it.
#pragma once

#include <cstdint>

namespace sp {

// What rendering into a texture replaced, so that it can be put back.
struct TFBORestore {
  int32_t Framebuffer = 0;
  int32_t DrawBuffer = 0;
};

// Loads the frame-buffer entry points; false when the driver lacks them.
bool GLFBOLOAD();
// One new frame buffer; true when it is not 0 and no GL error occurred.
bool GLFBOALLOC(uint32_t& fbo);
// Binds fbo (when not already bound) with texture name of target, level 0, as colour attachment
// 0 and draws into it; false on a GL error or an incomplete frame buffer.
bool GLFBORENDERTOTEXTURE(uint32_t fbo, uint32_t target, uint32_t name,
                          TFBORestore* restore = nullptr);
// Back to the window's frame buffer and its back buffer.
void GLFBOUNBIND();
void GLFBORELEASE(uint32_t& fbo);

}  // namespace sp
