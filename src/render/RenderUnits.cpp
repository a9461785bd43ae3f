/*
 * Starts and stops the rendering units from two explicit lists, so a new unit needs an entry in
 * both, at mirrored places.
 */
#include "render/RenderUnits.h"

#include "render/device/Dev3DCore.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/egl/MACOPENGLEVENTS.h"
#include "render/egl/oglmacContext.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglContext.h"
#include "render/gl/oglWrapper.h"
#include "render/gl/oglmacExt.h"
#include "render/grading/ColorGradeGenerator.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {

void InitializeRenderUnits() {
  oglBinding::InitUnit();
  Dev3DCore::InitUnit();
  oglContext::InitUnit();
  MACOPENGLEVENTS::InitUnit();
  oglmacContext::InitUnit();
  oglWrapper::InitUnit();
  oglmacExt::InitUnit();
  Dev3DApp2::InitUnit();
  ColorGradeGenerator::InitUnit();
  DrawManager3D2::InitUnit();
}

// Dev3DCore::DoneUnit empties the ALLOCENGINE hook, so it comes after the context, wrapper and
// drawing units have finished; only oglBinding, which was started first, outlasts it.
void FinalizeRenderUnits() {
  DrawManager3D2::DoneUnit();
  ColorGradeGenerator::DoneUnit();
  Dev3DApp2::DoneUnit();
  oglmacExt::DoneUnit();
  oglWrapper::DoneUnit();
  oglmacContext::DoneUnit();
  MACOPENGLEVENTS::DoneUnit();
  oglContext::DoneUnit();
  Dev3DCore::DoneUnit();
  oglBinding::DoneUnit();
}

}  // namespace sp
