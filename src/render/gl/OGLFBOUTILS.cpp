/*
 * Wraps the EXT frame-buffer calls, whose entry points GLFBOLOAD must load first. A name from
 * GLFBOALLOC goes to GLFBORENDERTOTEXTURE, which redirects drawing into a texture until
 * GLFBOUNBIND returns it to the window.
 */
#include "render/gl/OGLFBOUTILS.h"

#include "render/gl/OGLUTILS.h"
#include "render/gl/oglBinding.h"

namespace sp {

bool GLFBOLOAD() { return LOAD_GL_EXT_FRAMEBUFFER_OBJECT(); }

bool GLFBOALLOC(uint32_t& fbo) {
  GLuint name = 0;
  GL.GenFramebuffersEXT(1, &name);
  fbo = name;
  // An error left pending by an earlier call also gives false here, with fbo already set.
  return LOGGLERROR("Pre AllocFrameBuffer: glGenFramebuffersEXT") == 0 && fbo != 0;
}

bool GLFBORENDERTOTEXTURE(uint32_t fbo, uint32_t target, uint32_t name, TFBORestore* restore) {
  GLint bound = 0, drawBuffer = 0;
  GL.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  GL.GetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  // Filled before anything changes, so the old state is known even when a later step returns
  // false.
  if (restore) *restore = {bound, drawBuffer};
  if (static_cast<uint32_t>(bound) != fbo) {
    GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    if (LOGGLERROR("glBindFramebufferEXT")) return false;
  }
  GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, name, 0);
  // Only logged: the completeness check below decides.
  LOGGLERROR("glFramebufferTexture2DEXT");
  GLenum status = GL.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    LOGGLERROR("glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT)");
    return false;
  }
  GL.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  return LOGGLERROR("glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT)") == 0;
}

void GLFBOUNBIND() {
  GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  GL.DrawBuffer(GL_BACK);
  LOGGLERROR("GLFBOUnbind");
}

void GLFBORELEASE(uint32_t& fbo) {
  if (!fbo) return;
  GLuint name = fbo;
  GL.DeleteFramebuffersEXT(1, &name);
  LOGGLERROR("glDeleteFramebuffersEXT");
  fbo = 0;
}

}  // namespace sp
