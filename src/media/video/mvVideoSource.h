// Frame sources: objects that hand out the picture of frame i of a clip, as the planes of a
// TYUVImage or as a 24-bit bitmap, and the opener chain that makes one for a stream. Openers and
// checkers chain: the unit initialised last is asked first (the GIF source, then the wrapper).
//
// Threads: one frame source is used by one thread at a time (its extractor's thread). The hooks
// are set during unit start-up only; OPENVIDEO may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"
#include "presentation/drawing/YUVImage.h"

namespace sp {

class TSysBitmap;

// What a frame source tells about its clip; the extractor keeps a copy.
struct TVideoParams {
  int32_t Width = 0;
  int32_t Height = 0;
  // 0 none, 1 4:3, 2 16:9.
  uint8_t AspectKind = 0;
  bool Interlaced = false;
  // True when the field order is bottom field first.
  bool BottomFieldFirst = false;
  double FramesPerSecond = 0;
  // Pictures come as one 32-bit plane (PLANE_RGBA) in B, G, R, A byte order.
  bool RGBA = false;
  int32_t Reserved = 0;
  int32_t FrameCount = 0;
  // "MPEG2", "MPEG4", "H264", "XVID", "GIF" or "OTHER".
  std::u16string CodecName;
};

class TFrameSource : public TRefObject {
 public:
  TVideoParams Params;

  // Writes frame index into the image's planes; false when the frame could not be made.
  virtual bool GETFRAME(int32_t index, TYUVImage* image) = 0;
  // Writes frame index into a 24-bit bitmap of the clip's size.
  virtual bool GETFRAME24(int32_t index, TSysBitmap* bitmap) = 0;
};

// (stream, owns stream, file name) -> a frame source, or nil; a refused owned stream is freed.
using TOpenVideoFunc = TFrameSource* (*)(TStream* stream, bool ownsStream,
                                         const std::u16string& fileName);
// Whether a file of that name may be opened as video at all.
using TCheckVideoFunc = bool (*)(const std::u16string& fileName);

extern constinit THook<TOpenVideoFunc> OPENVIDEOFUNC;
extern constinit THook<TCheckVideoFunc> CHECKVIDEOFUNC;

// The frame source of the stream through the opener chain; nil when no opener is installed or
// the checker refuses the name (an owned stream is freed then).
TFrameSource* OPENVIDEO(TStream* stream, bool ownsStream, const std::u16string& fileName);

}  // namespace sp
