#include "render/RenderUnits.h"

#include "render/device/Dev3DCore.h"
#include "render/egl/MACOPENGLEVENTS.h"
#include "render/egl/oglmacContext.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglContext.h"
#include "render/gl/oglWrapper.h"

namespace sp {

void InitializeRenderUnits() {
  oglBinding::InitUnit();
  Dev3DCore::InitUnit();
  oglContext::InitUnit();
  MACOPENGLEVENTS::InitUnit();
  oglmacContext::InitUnit();
  oglWrapper::InitUnit();
}

void FinalizeRenderUnits() {
  oglWrapper::DoneUnit();
  oglmacContext::DoneUnit();
  MACOPENGLEVENTS::DoneUnit();
  oglContext::DoneUnit();
  Dev3DCore::DoneUnit();
  oglBinding::DoneUnit();
}

}  // namespace sp
