#include "render/gl/oglContext.h"

namespace sp {

TAllocGLContextProc ALLOCGLCONTEXT = nullptr;
TReleaseGLContextProc RELEASEGLCONTEXT = nullptr;

namespace oglContext {
TGetDisplayModeProc GETDISPLAYMODE = nullptr;
void InitUnit() {}
void DoneUnit() {}
}  // namespace oglContext

}  // namespace sp
