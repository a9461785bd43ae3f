// The texts a show object carries for its click action and for the frame delays of an animated
// image, the show's stored "ExeGUID" stream and the picture names the slide host generates from,
// on arbitrary input: the first byte chooses the reader (modulo 4) and, for the delays, the second
// the grid and frame count; the rest is UTF-16 text or, for the GUID, the stream's bytes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSetup.h"
#include "ImageCacheFixtures.h"
#include "TextFixtures.h"
#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"
#include "imaging/generators/ShadowGenerator2.h"
#include "imaging/images/mvImage.h"
#include "presentation/actions/TESACTIONTYPES.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/host/SlideHost.h"
#include "presentation/objects/ImageAnimation.h"
#include "presentation/show/ProjectValueReaders.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

std::u16string Utf16(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  return text;
}

void CheckAction(const std::u16string& text) {
  int32_t code = -1;
  std::u16string argument;
  TextToAction(text, code, argument);
  CHECK(code >= 0 && code <= 19);
  CHECK(argument.size() <= text.size());
  const TTesActionInfo info = String2ActionInfo(text);
  CHECK(info.Action <= 18);
  CHECK((info.Action == 0) == (code == 0));
}

// Frame counts and grids from the extremes the project text may hold.
int32_t Extreme(uint8_t bits) {
  static constexpr int32_t values[] = {-2147483647 - 1, -1, 0, 1, 3, 70000, 2147483647, 65536};
  return values[bits & 7];
}

void CheckDelays(uint8_t selector, const std::u16string& text) {
  TImageAnimationParams params;
  params.Columns = Extreme(selector);
  params.Rows = Extreme(selector >> 3);
  params.FrameCount = Extreme(selector >> 5);
  STRINGTODELAYS(text, params);
  CHECK(params.Delays.size() <= size_t(MAXANIMCELLS));
  CHECK(params.FrameCount < 0 || params.Delays.size() <= size_t(params.FrameCount));
  CHECK(ISEQUALANIMPARAMS(params, params));
  // The last cell of the grid as the image object would ask for it.
  const TFloatRect r = CALCRECT(Extreme(selector >> 2), 100, params.Columns, params.Rows,
                                std::max(params.Columns, 1) - 1, std::max(params.Rows, 1) - 1);
  CHECK(std::isfinite(r.Left) && std::isfinite(r.Bottom));
}

void CheckExeGuid(const uint8_t* data, size_t size) {
  TRef<TStringStream> stream(
      new TStringStream(std::string(reinterpret_cast<const char*>(data), size)));
  const std::u16string guid = READEXEGUID(stream.get());
  CHECK(guid.empty() || guid.size() * 2 + 4 <= size);
}

// One show for the whole run: a picture and a text file to refer to, and the picture as every
// effect resource.
TTesSlideHost* Host() {
  static TTesSlideHost* host = [] {
    auto* source = new test::TMemoryFileSource;
    source->Files = {{u"photo.tst", "8 x 6"}, {u"notes.txt", "hello"}};
    auto* accessor = new TFileAccessor(source);
    Free(source);
    auto* made = new TTesSlideHost(
        accessor, true, u"skins\\",
        [] {
          return TSize{40, 30};
        },
        [] { return T3DPoint{}; }, [](const std::u16string&) { return nullptr; },
        [accessor](int32_t) { return accessor->GETIMAGE(u"photo.tst"); });
    made->EffectResourceSize = {16, 12};
    return made;
  }();
  return host;
}

void CheckHostName(const std::u16string& name) {
  // Sample pictures and shadows are as large as their names say, up to the image limit: large
  // ones only cost time here (the shadow generator has a target of its own).
  if (name.starts_with(u"TextWithSize:")) {
    TSize size{};
    STRING2TEXTANDSIZE(name, size);
    if (int64_t(size.cx) * size.cy > 1 << 16) return;
  }
  if (name.starts_with(SHADOWIDPREFIX)) {
    const TShadowParams shadow = STRINGTOSHADOWPARAMS(name);
    if (!(std::fabs(shadow.Size) <= 32) || !(std::fabs(shadow.Margin.X) <= 64) ||
        !(std::fabs(shadow.Margin.Y) <= 64))
      return;
  }
  TImage* image = Host()->OnLoadImageCallback(name);
  if (image) CHECK(image->Params.Width >= 0 && image->Params.Height >= 0);
  Free(image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializePresentationOnce();
  static test::TestLoaderScope loader;
  // Sample pictures get their lettering from the tests' hand-made font.
  ALLOCVECTORIZER = test::AllocScriptedVectorizer;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::u16string text = Utf16(data + 2, size - 2);
  switch (data[0] % 4) {
    case 0:
      CheckAction(text);
      break;
    case 1:
      CheckDelays(data[1], text);
      break;
    case 2:
      CheckExeGuid(data + 1, size - 1);
      break;
    default:
      CheckHostName(text);
      break;
  }
  return 0;
}
