// The transition into a slide as the engine's transition filters consume it: the kind, its
// length-independent options (flags, integers, singles), its smoothness and, for custom
// transitions, the resource section that describes the drawing.
//
// Threads: an effect is built and narrowed by the thread that prepares slides and afterwards only
// read; copies share their Section through its reference count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/ini/mvIni.h"

namespace sp {

// The kinds of transition, by their catalogue ids.
enum TTesEffectKind : int32_t {
  ekDissolve = 1,
  ekHourHand = 2,
  ekShapes = 3,
  ekGates = 4,
  ekPage = 5,
  ekMosaic = 6,
  ekPush = 7,
  ekSlide = 8,
  ekCurling = 9,
  ekFlip = 10,
  ekSwap = 11,
  ekCustom = 12,
};

class TTesEffect : public TRefObject {
 public:
  explicit TTesEffect(int32_t kind) : Kind(kind) {}

  // Below 0.1 the edge counts as hard.
  void SETSMOOTH(double v) { Smooth = v < 0.1 ? 0.001 : v; }
  // Shares the section (one more reference), releasing the one held before.
  void SetSection(TIniSection* section);

  double Smooth = 0.001;
  int32_t Kind = 0;
  // Concrete combinations the options allow; an effect with none is never used.
  int32_t VariantCount = 0;
  std::vector<int32_t> IntParams;
  std::vector<float> FloatParams;
  std::vector<bool> Flags;
  // The catalogue id of a built-in kind; empty for custom transitions.
  std::u16string Name;
  // Custom transitions only: the drawing's resource section, one reference held.
  TIniSection* Section = nullptr;

 protected:
  void DISPOSE() override;
};

// Same kind, options, name, smoothness and the same Section; the variant count is not copied.
TTesEffect* COPYEFFECT(const TTesEffect* effect);

}  // namespace sp
