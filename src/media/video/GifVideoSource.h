// The frame source of an animated GIF placed in a show as a video clip: composes the GIF's
// images with their disposal rules into full pictures of the logical screen, B, G, R, A bytes.
// Its unit puts itself in front of the wrapper in both opener hooks, so ".gif" files never reach
// the wrapper library. Every tenth image is a key frame whose composed picture is cached (within
// a budget), so that a jump backwards decodes at most nine images after a cached picture.
//
// Threads: one thread at a time per source (its extractor's thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/Types.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/loaders/gif/mvFPReadGIF.h"
#include "media/video/mvVideoSource.h"

namespace sp {

// Disposal methods of a GIF image; -1 stands for "no image before".
enum : int32_t { GIFDISPOSENONE = -1, GIFDISPOSEBACKGROUND = 2, GIFDISPOSEPREVIOUS = 3 };

// One image of the GIF as the walk over the file found it.
class TGifFrameData : public TRefObject {
 public:
  // The image's rectangle on the logical screen, clipped to the screen (possibly empty).
  TRect Rect{};
  // Disposal << 2 | transparent flag, as in the graphic control block.
  uint8_t Packed = 0;
  // Hundredths of a second, as in the file.
  int32_t Delay = 0;
  uint8_t TransparentColor = 0;
  // This image's own disposal, and that of the image before it (GIFDISPOSENONE for the first).
  int32_t Disposal = 0;
  int32_t PrevDisposal = GIFDISPOSENONE;
  TRect PrevRect{};
  bool KeyFrame = false;
  // The composed picture of a key frame (nil until made or after the cache dropped it) and,
  // for a key frame that restores to previous, the picture it was drawn over.
  TRef<TDirectBitmap> KeyPicture;
  TRef<TDirectBitmap> KeyBase;
  // A key picture was made once already.
  bool KeyMade = false;
  // Where the image's blocks start in the stream.
  int64_t Position = 0;
  // Milliseconds from the start of the animation.
  double StartTime = 0;
  double Duration = 0;
};

class TGifVideoSource : public TFrameSource {
 public:
  // Key pictures past this many bytes are dropped, farthest from the current frame first.
  static constexpr int64_t DEFKEYCACHEBUDGET = 64 * 1024 * 1024;

  // Checks the stream's signature (Accepted); INIT then walks it.
  TGifVideoSource(TStream* stream, bool ownsStream, const std::u16string& fileName);

  // Walks every image once and sets the parameters; false for a file without a single image,
  // or whose logical screen is empty or larger than GIFMAXFRAMEPIXELS.
  bool INIT();
  // The image shown at ms into one pass: the first whose end lies after ms, at most the last.
  int32_t TIME2IDX(double ms) const;
  // The image shown at frame index (of the rate Params.FramesPerSecond), after the loop rules.
  int32_t FRAMEIMAGE(int32_t index) const;

  bool GETFRAME(int32_t index, TYUVImage* image) override;
  bool GETFRAME24(int32_t index, TSysBitmap* bitmap) override;

  TStream* Stream = nullptr;
  bool OwnsStream = false;
  TRef<TFPReaderGif> Reader;
  bool Accepted = false;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  std::vector<TRef<TGifFrameData>> Frames;
  std::u16string FileName;
  // The picture of image WorkingIndex (-1: none yet).
  TRef<TDirectBitmap> Working;
  int32_t WorkingIndex = -1;
  // The picture image SavedIndex was drawn over, kept while it restores to previous.
  TRef<TDirectBitmap> Saved;
  int32_t SavedIndex = -1;
  // Passes to play, 0 for ever (also when the file has no loop block).
  int32_t LoopCount = 0;
  double TotalDuration = 0;
  double ShortestDelay = 1000;
  int64_t KeyCacheBudget = DEFKEYCACHEBUDGET;
  // What the last compositions did: images decoded so far, and where the last one started
  // (a key frame's index, -1 from the empty picture, or the working picture's index).
  int32_t Decodes = 0;
  int32_t ComposedFrom = -1;

 protected:
  void DISPOSE() override;

 private:
  // Brings image k into Working.
  bool APPLYDISP(int32_t k);
  // Draws image j over the working picture after the disposal of the image before it.
  void DrawNext(int32_t j);
  void CacheKeyFrame(int32_t j);
  void TrimKeyCache(int32_t current);
  TDirectBitmap* NewPicture() const;
};

// True for a ".gif" name; other names go to the previous checker (true without one).
bool GIFCHECK(const std::u16string& fileName);
// The GIF source of a ".gif" stream (nil when it is not one); other names go to the previous
// opener.
TFrameSource* GIFOPENVIDEO(TStream* stream, bool ownsStream, const std::u16string& fileName);

namespace GifVideoSource {
void InitUnit();
void DoneUnit();
}  // namespace GifVideoSource

}  // namespace sp
