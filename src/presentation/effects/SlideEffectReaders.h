// Reading one transition record's options into a TTesEffect, kind by kind, and narrowing an
// effect that allows several combinations of its options to one of them.
//
// Threads: the thread that prepares slides (the record's manager is not shared).
#pragma once

#include <cstdint>
#include <string_view>

#include "presentation/effects/TesEffManager.h"
#include "presentation/effects/mvTesTypes2.h"

namespace sp {

// The kind of a built-in catalogue id ("dissolve" .. "swap"), or 0 for any other id.
int32_t EFFECTKINDOFID(std::u16string_view id);
// The effect of kind 1 .. 11 from the record's options, or of kind 12 (custom) with the first
// resource section whose combination is checked. The caller owns it.
TTesEffect* READKINDEFFECT(TEffectProp* record, int32_t kind);
// Keeps only combination v of the effect's options (0 .. VariantCount - 1 of the effect it was
// copied from).
void NARROWTOVARIANT(TTesEffect* effect, int32_t v);

}  // namespace sp
