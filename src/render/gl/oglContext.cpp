/*
 * Defines the context hooks, empty until a context unit fills them; the wrapper tests each before
 * calling.
 */
#include "render/gl/oglContext.h"

namespace sp {

THook<TAllocGLContextProc> ALLOCGLCONTEXT = nullptr;
THook<TReleaseGLContextProc> RELEASEGLCONTEXT = nullptr;

namespace oglContext {
THook<TGetDisplayModeProc> GETDISPLAYMODE = nullptr;
void InitUnit() {}
void DoneUnit() {}
}  // namespace oglContext

}  // namespace sp
