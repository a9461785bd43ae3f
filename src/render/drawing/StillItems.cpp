#include "render/drawing/StillItems.h"

#include <algorithm>
#include <typeinfo>

#include "presentation/objects/BoxObject.h"
#include "presentation/objects/ImageObject.h"
#include "presentation/objects/TextObject.h"
#include "presentation/objects/mvTesObjectProps.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {

namespace {

// As the objects decide their visibility.
constexpr double kTolerance = 0.00001;
// Ms at the end of a span within which a change counts as at its end.
constexpr double kEndSlack = 1;

// No value of the props changes over [from, to] (slide-local ms): no modifier anywhere (they
// animate even a single key frame), and with two key frames or more the span lies wholly before
// the first or after the last, where the values stand at that key frame's.
bool PropsStill(const TTesObjectProps* props, double from, double to) {
  if (!props) return true;
  const std::vector<TTesKeyFrame*>& keys = props->KeyFrames.Items;
  for (const TTesKeyFrame* key : keys)
    if (!key || !key->Mods.empty()) return false;
  if (keys.size() < 2) return true;
  double first = keys.front()->Time, last = first;
  for (const TTesKeyFrame* key : keys) {
    first = std::min(first, key->Time);
    last = std::max(last, key->Time);
  }
  // The props take their time clamped to the slide's visible length.
  const double end = std::max(double(props->SlideTimes.VisibleEnd), 0.0);
  const double a = std::clamp(from, 0.0, end), b = std::clamp(to, 0.0, end);
  return b <= first || a >= last;
}

// The object is shown at every time of [from, to] (show ms) or at none: it is visible while the
// time lies within its interval, each end widened by the tolerance.
bool VisibilityStill(TTesObject* object, double from, double to) {
  const double begin = object->GETVISTIMEBEGIN() - kTolerance;
  const double end = object->GETVISTIMEEND() + kTolerance;
  const bool appears = begin >= from && begin < to;
  const bool goes = end > from && end <= to;
  return !appears && !goes;
}

// Kinds whose picture depends on their values alone, taken by their exact class: a kind derived
// from one of them (a button, a video) may draw anything.
bool StillKind(TTesObject* object) {
  const std::type_info& kind = typeid(*object);
  if (kind == typeid(TTesObject) || kind == typeid(TTesBox)) return true;
  // A picture with sprite frames or showing a transition's buffer changes by itself.
  if (kind == typeid(TTesImage)) {
    auto* image = static_cast<TTesImage*>(object);
    return !image->ISANIMATED() && image->ReplaceWithEffectBuffer == 0;
  }
  if (kind == typeid(TTesText)) {
    auto* text = static_cast<TTesText*>(object);
    // Macros may fill in what changes; a text with an action shows its hover colours.
    return text->Action.empty() && text->RawText.find(u"<%") == std::u16string::npos &&
           text->ReplaceWithEffectBuffer == 0;
  }
  return false;
}

bool ObjectStill(TTesObject* object, TTesSlide* slide, double from, double to) {
  if (!object) return true;
  if (!StillKind(object)) return false;
  if (!PropsStill(object->GetProps(), from - slide->SlideStart, to - slide->SlideStart))
    return false;
  if (!VisibilityStill(object, from, to)) return false;
  return std::all_of(object->Items.begin(), object->Items.end(),
                     [&](TTesObject* child) { return ObjectStill(child, slide, from, to); });
}

bool SlideStill(TTesSlide* slide, double ms) {
  const double from = slide->SlideStart + slide->LocalTime;
  // The span's end is the transition's, reckoned from its phase (a float) where the slide's own
  // end comes from its times: the outgoing slide's objects go at that end, give or take a
  // rounding, and must not count as going within the span.
  const double to = from + std::max(ms - kEndSlack, 0.0);
  if (!PropsStill(slide->GETROOTPROPS(), from - slide->SlideStart, to - slide->SlideStart))
    return false;
  return std::all_of(slide->Items.begin(), slide->Items.end(),
                     [&](TTesObject* child) { return ObjectStill(child, slide, from, to); });
}

}  // namespace

bool ITEMSTILLFOR(TDrawItem* item, double ms) {
  if (!item || !(ms >= 0)) return false;
  if (typeid(*item) == typeid(TTesSlide)) return SlideStill(static_cast<TTesSlide*>(item), ms);
  return false;
}

}  // namespace sp
