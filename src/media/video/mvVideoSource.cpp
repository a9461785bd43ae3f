#include "media/video/mvVideoSource.h"

namespace sp {

constinit THook<TOpenVideoFunc> OPENVIDEOFUNC;
constinit THook<TCheckVideoFunc> CHECKVIDEOFUNC;

TFrameSource* OPENVIDEO(TStream* stream, bool ownsStream, const std::u16string& fileName) {
  if (!OPENVIDEOFUNC) {
    // Nobody takes the stream over: it must not stay open behind the caller's back.
    if (ownsStream) Free(stream);
    return nullptr;
  }
  if (CHECKVIDEOFUNC && !CHECKVIDEOFUNC(fileName)) {
    if (ownsStream) Free(stream);
    return nullptr;
  }
  return OPENVIDEOFUNC(stream, ownsStream, fileName);
}

}  // namespace sp
