/*
 * Keeps a lookup texture in step with a filter chain. SETFILTER only records a change in Dirty;
 * SETTYPE makes the texture and passes the change on.
 */
#include "presentation/drawing/ColorGradeWrapper.h"

#include "presentation/filters/mvTesObjectFilters.h"

namespace sp {

THook<TAllocColorGradeTextureProc> ALLOCCOLORGRADETEXTURE;

namespace {

std::u16string RevisionOf(TObjectFilter* filter) {
  return filter ? filter->GETFILTERLISTREVISION() : std::u16string();
}

}  // namespace

TColorGradeWrapper::TColorGradeWrapper(TObjectFilter* filter)
    : Filter(filter), Revision(RevisionOf(filter)) {
  if (Filter) sp::_ADDREF(Filter);
}

void TColorGradeWrapper::SETFILTER(TObjectFilter* filter) {
  if (filter == Filter) {
    // The same chain can change in place, which only its revision text shows here.
    std::u16string revision = RevisionOf(filter);
    if (revision != Revision) {
      Revision = std::move(revision);
      Dirty = true;
    }
    return;
  }
  // Referenced before the old chain is released, in case that release would drop the last
  // reference to the new one.
  if (filter) sp::_ADDREF(filter);
  Free(Filter);
  Filter = filter;
  Revision = RevisionOf(filter);
  Dirty = true;
}

void TColorGradeWrapper::SETTYPE(T3DScreen* screen, int32_t filterType, TSysBitmap* table) {
  const int32_t kind = filterType == FILTERTYPE_MIXING ? 1 : 2;
  if (!Texture || (Texture->GETKIND() == 1) != (kind == 1)) {
    if (Texture) std::exchange(Texture, nullptr)->RELEASE();
    if (ALLOCCOLORGRADETEXTURE) Texture = ALLOCCOLORGRADETEXTURE(screen, kind);
    Dirty = true;
  }
  // Without a texture Dirty stays set, so a later call tries again.
  if (!Dirty || !Texture) return;
  if (table) Texture->SETPROFILE(table, false);
  Texture->SETTRANSFORM(Filter);
  Dirty = false;
}

void TColorGradeWrapper::DISPOSE() {
  if (Texture) std::exchange(Texture, nullptr)->RELEASE();
  FreeAndNil(Filter);
  TRefObject::DISPOSE();
}

}  // namespace sp
