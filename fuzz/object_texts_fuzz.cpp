// The texts a show object carries for its click action and for the frame delays of an animated
// image, and the show's stored "ExeGUID" stream, on arbitrary input: the first byte chooses the
// reader (modulo 3) and, for the delays, the second the grid and frame count; the rest is UTF-16
// text or, for the GUID, the stream's bytes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSetup.h"
#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"
#include "presentation/actions/TESACTIONTYPES.h"
#include "presentation/host/SlideHost.h"
#include "presentation/objects/ImageAnimation.h"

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
  const TFloatRect r = CALCRECT(Extreme(selector >> 2), 100, params.Columns, params.Rows,
                                params.Columns - 1, params.Rows - 1);
  CHECK(std::isfinite(r.Left) && std::isfinite(r.Bottom));
}

void CheckExeGuid(const uint8_t* data, size_t size) {
  TRef<TStringStream> stream(
      new TStringStream(std::string(reinterpret_cast<const char*>(data), size)));
  const std::u16string guid = READEXEGUID(stream.get());
  CHECK(guid.size() * 2 + 4 <= size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::u16string text = Utf16(data + 2, size - 2);
  switch (data[0] % 3) {
    case 0:
      CheckAction(text);
      break;
    case 1:
      CheckDelays(data[1], text);
      break;
    default:
      CheckExeGuid(data + 1, size - 1);
      break;
  }
  return 0;
}
