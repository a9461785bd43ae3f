// Object blocks of any content loaded as a props tree: nested objects, key frames, "Mod" and
// "Filter" blocks. The input is six bytes of slide times (visible end, incoming and outgoing
// transition, each a little-endian 16-bit count of 2 ms), one byte of rescaling factor, then a
// project text whose first object block is the root. The tree is animated at a spread of times
// (forward, backward, outside the slide), reloaded from the same text (which must give the same
// values at the same time, unless a formula draws random numbers), rescaled and animated again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "../tests/support/PropsFixtures.h"
#include "FuzzSetup.h"
#include "imaging/ImagingUnits.h"
#include "presentation/PresentationUnits.h"

namespace {

using namespace sp;

int32_t Times2(const uint8_t* p) { return 2 * (p[0] | p[1] << 8); }

// Forward in steps across and beyond the slide, then backward, then jumping about.
void Animate(TTesObjectProps* props, const TTesSlideTimes& times) {
  const double end = times.VisibleEnd;
  for (int32_t i = -2; i <= 12; ++i) props->SETTIME(end * i / 10, true);
  for (int32_t i = 12; i >= -2; --i) props->SETTIME(end * i / 10 + 0.5, true);
  const double jumps[] = {end / 3, -1e9, end * 0.99, 1e12, 0, end, end / 7, 1};
  for (double t : jumps) props->SETTIME(t, true);
  for (int32_t f = 0; f < FIELDCOUNT; ++f) (void)props->Values[f];
}

// Every value of the tree, depth first.
void Snapshot(const TTesObjectProps* props, std::vector<float>& values) {
  values.insert(values.end(), std::begin(props->Values), std::end(props->Values));
  for (const TTesObjectProps* child : props->Children.Items)
    if (child) Snapshot(child, values);
}

bool DrawsRandomNumbers(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 <= size; ++i)
    if ((data[i] | 0x20) == 'r' && (data[i + 1] | 0x20) == 'n' && (data[i + 2] | 0x20) == 'd')
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::InitializePresentationOnce(), true);
  (void)started;
  if (size < 7) return 0;
  const TTesSlideTimes times{Times2(data), Times2(data + 2), Times2(data + 4)};
  const float factor = data[6] / 64.0f;
  TRef<TIniFile> doc = test::ParseDocument(std::span(data + 7, size - 7));
  TIniList* root = test::FirstBlock(doc.get());
  if (!root) return 0;

  TRef<TTesObjectProps> props = MakeRef<TTesObjectProps>();
  props->LOAD(root, times);
  props->SETFRAMINGSIZE({float(times.EffectIn), float(times.EffectOut)});
  Animate(props.get(), times);
  std::vector<float> before, after;
  Snapshot(props.get(), before);
  // The same text again: children, key frames, modifiers and filters are reused.
  props->LOAD(root, times);
  Animate(props.get(), times);
  Snapshot(props.get(), after);
  if (before.size() != after.size()) std::abort();
  if (!DrawsRandomNumbers(data, size) &&
      std::memcmp(before.data(), after.data(), before.size() * sizeof(float)) != 0)
    std::abort();
  props->SETSLIDETIMES({times.VisibleEnd / 2, times.EffectIn, times.EffectOut}, factor, false);
  Animate(props.get(), times);
  for (TTesKeyFrame* key : props->KeyFrames.Items)
    if (key->Index < 0 || key->Index >= props->KeyFrames.Count() ||
        props->KeyFrames.Items[key->Index] != key)
      std::abort();
  return 0;
}
