// The OpenGL entry points the renderer uses, bound at run time by name through the loader that
// the context unit installs (eglGetProcAddress here). Each group loads as a whole: a group with a
// missing entry point reports failure, and the renderer refuses to start.
//
// Threads: loading writes the table under a lock; the pointers do not depend on the context, so
// once a group has loaded every thread calls them freely. On Mesa's software rasteriser each
// entry runs the driver's call under GLDRIVERLOCK: when one thread maps a texture the driver
// looks through every context's queued drawing, while the threads owning those contexts change
// it without a lock of their own, so a mapping call must not overlap any other thread's call.
// Other calls may overlap each other. A texture's storage made without pixels (the driver
// allocates and zeroes it) and fence waits run unlocked, so that no thread waits for them here.
// Mesa still holds its share group's texture mutex through a texture call, and a draw after a
// change of state takes it too: textures are best made before play, not during it.
#pragma once

#include <shared_mutex>

#include "base/core/Hooks.h"

#define GL_GLEXT_LEGACY
#include <GL/gl.h>
#undef GL_GLEXT_LEGACY
#include <GL/glext.h>

namespace sp {

// Answers the entry point of a name, or nil.
using TGLProcLoader = void* (*)(const char* name);
// Filled by the context unit's initialisation.
extern THook<TGLProcLoader> GLGETPROCADDRESS;

// (type, member, GL name) of each entry point, by group.
#define SP_GL_CORE_ENTRIES(X)                                                      \
  X(decltype(&::glGetError), GetError, "glGetError")                               \
  X(decltype(&::glGetString), GetString, "glGetString")                            \
  X(decltype(&::glGetIntegerv), GetIntegerv, "glGetIntegerv")                      \
  X(decltype(&::glEnable), Enable, "glEnable")                                     \
  X(decltype(&::glDisable), Disable, "glDisable")                                  \
  X(decltype(&::glIsEnabled), IsEnabled, "glIsEnabled")                            \
  X(decltype(&::glBlendFunc), BlendFunc, "glBlendFunc")                            \
  X(decltype(&::glTexEnvi), TexEnvi, "glTexEnvi")                                  \
  X(decltype(&::glTexEnvf), TexEnvf, "glTexEnvf")                                  \
  X(decltype(&::glClearColor), ClearColor, "glClearColor")                         \
  X(decltype(&::glClearDepth), ClearDepth, "glClearDepth")                         \
  X(decltype(&::glClear), Clear, "glClear")                                        \
  X(decltype(&::glScissor), Scissor, "glScissor")                                  \
  X(decltype(&::glViewport), Viewport, "glViewport")                               \
  X(decltype(&::glDepthRange), DepthRange, "glDepthRange")                         \
  X(decltype(&::glPushAttrib), PushAttrib, "glPushAttrib")                         \
  X(decltype(&::glPopAttrib), PopAttrib, "glPopAttrib")                            \
  X(decltype(&::glMatrixMode), MatrixMode, "glMatrixMode")                         \
  X(decltype(&::glLoadMatrixf), LoadMatrixf, "glLoadMatrixf")                      \
  X(decltype(&::glMultMatrixf), MultMatrixf, "glMultMatrixf")                      \
  X(decltype(&::glGenTextures), GenTextures, "glGenTextures")                      \
  X(decltype(&::glDeleteTextures), DeleteTextures, "glDeleteTextures")             \
  X(decltype(&::glBindTexture), BindTexture, "glBindTexture")                      \
  X(decltype(&::glTexImage2D), TexImage2D, "glTexImage2D")                         \
  X(decltype(&::glTexSubImage2D), TexSubImage2D, "glTexSubImage2D")                \
  X(decltype(&::glGetTexImage), GetTexImage, "glGetTexImage")                      \
  X(decltype(&::glTexParameteri), TexParameteri, "glTexParameteri")                \
  X(decltype(&::glDrawBuffer), DrawBuffer, "glDrawBuffer")                         \
  X(decltype(&::glReadBuffer), ReadBuffer, "glReadBuffer")                         \
  X(decltype(&::glReadPixels), ReadPixels, "glReadPixels")                         \
  X(decltype(&::glPixelStorei), PixelStorei, "glPixelStorei")                      \
  X(decltype(&::glPushClientAttrib), PushClientAttrib, "glPushClientAttrib")       \
  X(decltype(&::glPopClientAttrib), PopClientAttrib, "glPopClientAttrib")          \
  X(decltype(&::glEnableClientState), EnableClientState, "glEnableClientState")    \
  X(decltype(&::glDisableClientState), DisableClientState, "glDisableClientState") \
  X(decltype(&::glVertexPointer), VertexPointer, "glVertexPointer")                \
  X(decltype(&::glColorPointer), ColorPointer, "glColorPointer")                   \
  X(decltype(&::glTexCoordPointer), TexCoordPointer, "glTexCoordPointer")          \
  X(decltype(&::glNormalPointer), NormalPointer, "glNormalPointer")                \
  X(decltype(&::glDrawArrays), DrawArrays, "glDrawArrays")                         \
  X(decltype(&::glFinish), Finish, "glFinish")                                     \
  X(decltype(&::glFlush), Flush, "glFlush")                                        \
  X(decltype(&::glBegin), Begin, "glBegin")                                        \
  X(decltype(&::glEnd), End, "glEnd")                                              \
  X(decltype(&::glTexCoord2f), TexCoord2f, "glTexCoord2f")                         \
  X(decltype(&::glVertex2f), Vertex2f, "glVertex2f")                               \
  X(decltype(&::glLoadIdentity), LoadIdentity, "glLoadIdentity")                   \
  X(decltype(&::glPushMatrix), PushMatrix, "glPushMatrix")                         \
  X(decltype(&::glPopMatrix), PopMatrix, "glPopMatrix")                            \
  X(PFNGLBLENDEQUATIONPROC, BlendEquation, "glBlendEquation")                      \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, "glBlendFuncSeparate")          \
  X(decltype(&::glActiveTexture), ActiveTexture, "glActiveTexture")                \
  X(decltype(&::glClientActiveTexture), ClientActiveTexture, "glClientActiveTexture")

#define SP_GL_MULTITEXTURE_ENTRIES(X)                                  \
  X(PFNGLACTIVETEXTUREARBPROC, ActiveTextureARB, "glActiveTextureARB") \
  X(PFNGLCLIENTACTIVETEXTUREARBPROC, ClientActiveTextureARB, "glClientActiveTextureARB")

#define SP_GL_SHADER_OBJECTS_ENTRIES(X)                                                     \
  X(PFNGLCREATESHADEROBJECTARBPROC, CreateShaderObjectARB, "glCreateShaderObjectARB")       \
  X(PFNGLSHADERSOURCEARBPROC, ShaderSourceARB, "glShaderSourceARB")                         \
  X(PFNGLCOMPILESHADERARBPROC, CompileShaderARB, "glCompileShaderARB")                      \
  X(PFNGLGETOBJECTPARAMETERIVARBPROC, GetObjectParameterivARB, "glGetObjectParameterivARB") \
  X(PFNGLGETINFOLOGARBPROC, GetInfoLogARB, "glGetInfoLogARB")                               \
  X(PFNGLCREATEPROGRAMOBJECTARBPROC, CreateProgramObjectARB, "glCreateProgramObjectARB")    \
  X(PFNGLATTACHOBJECTARBPROC, AttachObjectARB, "glAttachObjectARB")                         \
  X(PFNGLLINKPROGRAMARBPROC, LinkProgramARB, "glLinkProgramARB")                            \
  X(PFNGLUSEPROGRAMOBJECTARBPROC, UseProgramObjectARB, "glUseProgramObjectARB")             \
  X(PFNGLDELETEOBJECTARBPROC, DeleteObjectARB, "glDeleteObjectARB")                         \
  X(PFNGLGETUNIFORMLOCATIONARBPROC, GetUniformLocationARB, "glGetUniformLocationARB")       \
  X(PFNGLUNIFORM1IARBPROC, Uniform1iARB, "glUniform1iARB")                                  \
  X(PFNGLUNIFORM1FVARBPROC, Uniform1fvARB, "glUniform1fvARB")                               \
  X(PFNGLUNIFORM2FVARBPROC, Uniform2fvARB, "glUniform2fvARB")                               \
  X(PFNGLUNIFORM3FVARBPROC, Uniform3fvARB, "glUniform3fvARB")                               \
  X(PFNGLUNIFORM4FVARBPROC, Uniform4fvARB, "glUniform4fvARB")

#define SP_GL_BLEND_FUNC_SEPARATE_ENTRIES(X) \
  X(PFNGLBLENDFUNCSEPARATEEXTPROC, BlendFuncSeparateEXT, "glBlendFuncSeparateEXT")

#define SP_GL_FRAMEBUFFER_OBJECT_ENTRIES(X)                                                 \
  X(PFNGLGENFRAMEBUFFERSEXTPROC, GenFramebuffersEXT, "glGenFramebuffersEXT")                \
  X(PFNGLDELETEFRAMEBUFFERSEXTPROC, DeleteFramebuffersEXT, "glDeleteFramebuffersEXT")       \
  X(PFNGLBINDFRAMEBUFFEREXTPROC, BindFramebufferEXT, "glBindFramebufferEXT")                \
  X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, FramebufferTexture2DEXT, "glFramebufferTexture2DEXT") \
  X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, CheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT")

// The fence that stands in for the platform's object fence: wait until a draw is done.
#define SP_GL_SYNC_ENTRIES(X)                                    \
  X(PFNGLFENCESYNCPROC, FenceSync, "glFenceSync")                \
  X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync, "glClientWaitSync") \
  X(PFNGLDELETESYNCPROC, DeleteSync, "glDeleteSync")

struct TGLApi {
#define SP_GL_MEMBER(type, member, name) type member = nullptr;
  SP_GL_CORE_ENTRIES(SP_GL_MEMBER)
  SP_GL_MULTITEXTURE_ENTRIES(SP_GL_MEMBER)
  SP_GL_SHADER_OBJECTS_ENTRIES(SP_GL_MEMBER)
  SP_GL_BLEND_FUNC_SEPARATE_ENTRIES(SP_GL_MEMBER)
  SP_GL_FRAMEBUFFER_OBJECT_ENTRIES(SP_GL_MEMBER)
  SP_GL_SYNC_ENTRIES(SP_GL_MEMBER)
#undef SP_GL_MEMBER
};

// The process-wide table; read only after the groups loaded. Its entries keep the driver's calls
// apart where the driver needs it.
extern TGLApi GL;

// What one GL driver needs done its own way; all false is the plain path of any other driver.
// Filled from the renderer's name when a context loads the core group (the first context made;
// later ones find the same driver); read on any thread.
struct TGLDriverQuirks {
  // A call that maps pixels (an upload, a read-back, the swap) must be alone in the driver, and
  // other calls may overlap each other but not it: the driver's mapping walks every context's
  // queued drawing unlocked. GL's entries then take GLDRIVERLOCK.
  bool MappingRunsAlone = false;
  // Pictures go up in strips (UploadStripBytes), so that a frame that waits for the mapping
  // lock waits for one strip, not a whole picture.
  bool UploadInStrips = false;
  // An upload copies the pixels into the texture during the call: a preload gains nothing from
  // drawing with the texture, which would only add a scene every rasteriser thread must pass.
  bool UploadCopiesPixels = false;
  // A context's drawing is finished before its swap, so that the swap's exclusive hold of the
  // driver covers the copy of the window's pixels alone.
  bool FinishBeforeSwap = false;
  // The driver sends a window's every frame to the X server as one put-image request through
  // the connection's socket: the window's context presents through shared memory instead,
  // where the server offers it.
  bool PresentThroughSharedMemory = false;

  bool operator==(const TGLDriverQuirks&) const = default;
};

// The quirks of the driver whose GL_RENDERER is this name; none for nil.
TGLDriverQuirks GLDRIVERQUIRKSOF(const char* renderer);
// The loaded driver's quirks; none before a context loaded the core group.
TGLDriverQuirks GLDRIVERQUIRKS();

// Where the driver's mapping runs alone (MappingRunsAlone), held shared around every call through
// GL and exclusively around the calls that map pixels (uploads, read-backs); the context unit
// takes it the same way around the EGL calls that flush or free a context's drawing (shared) and
// the swap (exclusive, it maps the window's pixels). A leaf, never held across a wait for another
// thread.
std::shared_mutex& GLDRIVERLOCK();

// Holds GLDRIVERLOCK for one driver call, where the driver's mapping runs alone.
class TGLDriverHold {
 public:
  explicit TGLDriverHold(bool mapsPixels);
  ~TGLDriverHold();
  TGLDriverHold(const TGLDriverHold&) = delete;
  TGLDriverHold& operator=(const TGLDriverHold&) = delete;

 private:
  bool Held = false;
  bool Exclusive = false;
};

// Each loads its group through GLGETPROCADDRESS; false when an entry point is missing.
bool LOAD_GL_VERSION_1_4();
bool LOAD_GL_ARB_MULTITEXTURE();
bool LOAD_GL_ARB_SHADER_OBJECTS();
bool LOAD_GL_EXT_BLEND_FUNC_SEPARATE();
bool LOAD_GL_EXT_FRAMEBUFFER_OBJECT();
bool LOAD_GL_ARB_SYNC();

namespace oglBinding {
void InitUnit();
void DoneUnit();
}  // namespace oglBinding

}  // namespace sp
