/*
 * Keeps the reference counts of a transition's drawing section, so that an effect and its copies
 * share one section and each lets go of it separately.
 */
#include "presentation/effects/mvTesTypes2.h"

namespace sp {

void TTesEffect::SetSection(TIniSection* section) {
  // Counted before the old reference goes, so setting the section already held cannot free it.
  sp::_ADDREF(section);
  Free(std::exchange(Section, section));
}

void TTesEffect::DISPOSE() {
  FreeAndNil(Section);
  TRefObject::DISPOSE();
}

TTesEffect* COPYEFFECT(const TTesEffect* effect) {
  if (!effect) return nullptr;
  auto* copy = new TTesEffect(effect->Kind);
  copy->IntParams = effect->IntParams;
  copy->FloatParams = effect->FloatParams;
  copy->Flags = effect->Flags;
  copy->Name = effect->Name;
  copy->SETSMOOTH(effect->Smooth);
  copy->SetSection(effect->Section);
  return copy;
}

}  // namespace sp
