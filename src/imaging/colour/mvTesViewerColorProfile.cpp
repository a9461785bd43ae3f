#include "imaging/colour/mvTesViewerColorProfile.h"

#include "imaging/colour/ColorVolume.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

constinit THook<TCurrentShowFunc> CURRENTSHOW = nullptr;
std::atomic<bool> DISABLEEMBEDEDCOLORPROFILES{false};

namespace {

TColorTransformFunc PREVFUNC = nullptr;

// The lookup image's level 0 as a table, or nil when it is not a 32 × 1024 volume: adding the
// identity to any other size would read and write outside it.
TSysBitmap* TableFromImage(TImage* image) {
  TBitmap* level0 = image->GETORIGINALBITMAP();
  if (!level0 || level0->Width != VOLUMEWIDTH || level0->Height != VOLUMEHEIGHT) return nullptr;
  TSysBitmap* table = ALLOCSYSBITMAP(level0->Width, level0->Height, PF_BGR8);
  table->ASSIGN(level0);
  return table;
}

}  // namespace

TTesViewerColorTransform::TTesViewerColorTransform(TColorProfile* source, TColorProfile* dest,
                                                   TSysBitmap* table)
    : TColorTransform(source, dest), Table(table) {}

void TTesViewerColorTransform::DISPOSE() {
  FreeAndNil(Table);
  TColorTransform::DISPOSE();
}

void TTesViewerColorTransform::APPLYPROFILE(TSysBitmap* bitmap) { bitmap->ASSIGN(Table); }

TColorTransform* TESVIEWERGETCOLORTRANSFORM(TColorProfile* source, TColorProfile* dest) {
  TColorSpaceShow* show = CURRENTSHOW ? CURRENTSHOW() : nullptr;
  if (DISABLEEMBEDEDCOLORPROFILES || !show || !show->HASCOLORSPACES())
    return PREVFUNC ? PREVFUNC(source, dest) : nullptr;
  TStream* stream = show->GETSTREAM(u"ColorSpaceExe_" + source->Name + u"].MVGFX");
  if (!stream) return nullptr;
  // The stream is handed over: the registry frees it whether a loader takes it or not.
  TRef<TImage> image(LOADIMAGEEX(stream, u".MVGFX", true));
  if (!image) return nullptr;
  TSysBitmap* table = TableFromImage(image.get());
  image.Reset();
  if (!table) return nullptr;
  ADDIDENTITY(table);
  return new TTesViewerColorTransform(source, dest, table);
}

namespace mvTesViewerColorProfile {

void InitUnit() {
  PREVFUNC = COLORTRANSFORMFUNC;
  COLORTRANSFORMFUNC = TESVIEWERGETCOLORTRANSFORM;
}

void DoneUnit() {
  if (COLORTRANSFORMFUNC == TESVIEWERGETCOLORTRANSFORM) COLORTRANSFORMFUNC = PREVFUNC;
  PREVFUNC = nullptr;
}

}  // namespace mvTesViewerColorProfile

}  // namespace sp
