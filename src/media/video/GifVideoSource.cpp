/*
 * Plays an animated GIF as a frame source by composing its images one after another on a
 * screen-sized RGBA picture. INIT walks the stream once and records each image's place, time and
 * disposal without keeping its pixels. A request then runs from frame index to time to image
 * number (FRAMEIMAGE, TIME2IDX), and APPLYDISP brings the working picture to that image, decoding
 * as few images as it can. Composed pictures of every tenth image are cached within a byte budget,
 * so that going back need not start at image 0. GIFOPENVIDEO must see INIT succeed before it hands
 * the source out.
 */
#include "media/video/GifVideoSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/files/WPFILEUTILS.h"
#include "base/log/wpLog.h"
#include "base/text/wpStringUtils.h"
#include "base/text/wpTypes.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp {
namespace {

TOpenVideoFunc PrevOpenVideo = nullptr;
TCheckVideoFunc PrevCheckVideo = nullptr;

// Every image whose index is a multiple of this is a key frame.
constexpr int32_t kKeyFrameStep = 10;
// An image's delay of 0 plays for 50 ms.
constexpr double kZeroDelayMs = 50;
// The frame count of a GIF that plays for ever.
constexpr int32_t kEndlessFrames = 1000000;

bool IsGifName(const std::u16string& fileName) {
  return WIDELOWERCASE(EXTRACTFILEEXT(fileName)) == u".gif";
}

void CopyPixels(TDirectBitmap* to, TDirectBitmap* from) {
  const size_t bytes = static_cast<size_t>(to->Width) * 4;
  for (int32_t y = 0; y < to->Height; ++y) std::memcpy(to->SCANLINE(y), from->SCANLINE(y), bytes);
}

void CopyRect(TDirectBitmap* to, TDirectBitmap* from, const TRect& rect) {
  // A negative width cast to size_t would become a huge byte count.
  if (rect.Right <= rect.Left) return;
  const size_t offset = static_cast<size_t>(rect.Left) * 4;
  const size_t bytes = static_cast<size_t>(rect.Right - rect.Left) * 4;
  for (int32_t y = rect.Top; y < rect.Bottom; ++y)
    std::memcpy(to->SCANLINE(y) + offset, from->SCANLINE(y) + offset, bytes);
}

void ClearRect(TDirectBitmap* picture, const TRect& rect) {
  if (rect.Right <= rect.Left) return;
  const size_t offset = static_cast<size_t>(rect.Left) * 4;
  const size_t bytes = static_cast<size_t>(rect.Right - rect.Left) * 4;
  for (int32_t y = rect.Top; y < rect.Bottom; ++y)
    std::memset(picture->SCANLINE(y) + offset, 0, bytes);
}

}  // namespace

TGifVideoSource::TGifVideoSource(TStream* stream, bool ownsStream, const std::u16string& fileName)
    : Stream(stream), OwnsStream(ownsStream), Reader(new TFPReaderGif), FileName(fileName) {
  Params.RGBA = true;
  Params.Interlaced = false;
  Params.CodecName = u"GIF";
  Accepted = Stream && Reader->INTERNALCHECK(Stream);
}

void TGifVideoSource::DISPOSE() {
  Frames.clear();
  Working.Reset();
  Saved.Reset();
  Reader.Reset();
  if (OwnsStream) Free(Stream);
  Stream = nullptr;
  TFrameSource::DISPOSE();
}

// Refuses the file when the header fails, the screen is empty or too large, or no image is found.
// Reading stops at the first image that can't be read, and the ones before it still play.
bool TGifVideoSource::INIT() {
  if (!Accepted) return false;
  Stream->SETPOSITION(0);
  if (!Reader->INTERNALREADHEADER(Stream)) return false;
  ScreenWidth = Reader->Screen().Width;
  ScreenHeight = Reader->Screen().Height;
  // The working pictures are screen-sized: a screen the reader would not decode as one image
  // is refused rather than allocated.
  if (ScreenWidth <= 0 || ScreenHeight <= 0 ||
      int64_t(ScreenWidth) * ScreenHeight > GIFMAXFRAMEPIXELS)
    return false;
  const TRect screen{0, 0, ScreenWidth, ScreenHeight};
  Frames.clear();
  TotalDuration = 0;
  // Also the upper limit: a GIF whose images all last longer than a second still gets 1 frame per
  // second.
  ShortestDelay = 1000;
  for (;;) {
    // Taken before the read, because READIMAGEAT later returns to this place to decode the image.
    const int64_t position = Stream->GETPOSITION();
    if (!Reader->INTERNALREADNEXT2(Stream)) break;
    const TGifFrameInfo& info = Reader->Frame();
    TRef<TGifFrameData> frame(new TGifFrameData);
    const TRect own{info.Left, info.Top, info.Left + info.Width, info.Top + info.Height};
    frame->Rect = {std::max(own.Left, screen.Left), std::max(own.Top, screen.Top),
                   std::min(own.Right, screen.Right), std::min(own.Bottom, screen.Bottom)};
    // An image wholly off the screen clips to an inverted rect: on a screen 100 wide, Left 120 and
    // Width 20 give 120..100. Made empty, it draws and clears nothing.
    if (frame->Rect.Right < frame->Rect.Left || frame->Rect.Bottom < frame->Rect.Top)
      frame->Rect = {};
    frame->Disposal = info.HasGraphicControl ? info.Disposal : 0;
    frame->Packed = static_cast<uint8_t>((frame->Disposal & 7) << 2 | (info.Transparent ? 1 : 0));
    frame->Delay = info.Delay;
    frame->TransparentColor = info.TransparentIndex;
    const int32_t index = static_cast<int32_t>(Frames.size());
    if (index > 0) {
      frame->PrevDisposal = Frames.back()->Disposal;
      frame->PrevRect = Frames.back()->Rect;
    }
    frame->KeyFrame = index % kKeyFrameStep == 0;
    frame->Position = position;
    frame->StartTime = TotalDuration;
    // GIF delays count hundredths of a second, so 7 gives 70 ms.
    frame->Duration = info.Delay > 0 ? info.Delay * 10.0 : kZeroDelayMs;
    TotalDuration += frame->Duration;
    ShortestDelay = std::min(ShortestDelay, frame->Duration);
    Frames.push_back(std::move(frame));
  }
  if (Frames.empty()) return false;
  // The reader says 1 both for "once" and for a file without a loop block; the latter plays
  // for ever like a block of 0.
  LoopCount = Reader->HasLoopBlock ? Reader->LoopCount : 0;
  Params.Width = ScreenWidth;
  Params.Height = ScreenHeight;
  // One index step lasts no longer than the shortest image, so no image is skipped. Images of 100
  // and 50 ms played twice give 20 frames per second and 2 * 150 / 50 = 6 frames.
  Params.FramesPerSecond = 1000.0 / ShortestDelay;
  // Every pass of a counted loop is played out before the last image is held.
  Params.FrameCount =
      LoopCount >= 1 ? static_cast<int32_t>(std::min<double>(
                           std::round(LoopCount * TotalDuration / ShortestDelay), kEndlessFrames))
                     : kEndlessFrames;
  Working.Reset(NewPicture());
  WorkingIndex = -1;
  return true;
}

TDirectBitmap* TGifVideoSource::NewPicture() const {
  return new TDirectBitmap(ScreenWidth, ScreenHeight, PF_BGRA8);
}

// Finds the first image that ends after ms. An end time belongs to the next image: with images of
// 100 and 50 ms, 99 gives image 0 and 100 gives image 1. Times past the end give the last image.
int32_t TGifVideoSource::TIME2IDX(double ms) const {
  if (Frames.empty()) return 0;
  auto after = std::upper_bound(Frames.begin(), Frames.end(), ms,
                                [](double t, const TRef<TGifFrameData>& frame) {
                                  return t < frame->StartTime + frame->Duration;
                                });
  if (after == Frames.end()) return static_cast<int32_t>(Frames.size()) - 1;
  return static_cast<int32_t>(after - Frames.begin());
}

// Turns the index into a time and wraps it into one pass. With images of 100 and 50 ms played
// twice, indices 0 to 5 show images 0, 0, 1, 0, 0, 1, and index 6 onwards holds image 1.
int32_t TGifVideoSource::FRAMEIMAGE(int32_t index) const {
  if (Frames.empty() || Params.FramesPerSecond <= 0) return 0;
  double ms = std::max(index, 0) / Params.FramesPerSecond * 1000.0;
  if (LoopCount >= 1 && ms >= LoopCount * TotalDuration)
    return static_cast<int32_t>(Frames.size()) - 1;
  ms = std::fmod(ms, TotalDuration);
  return TIME2IDX(ms);
}

// Makes Working show image k, starting from the nearest usable state: the working picture itself,
// else the closest cached key frame at or before k, else nothing. For k = 27 the key frames tried
// are 20, 10 and 0; with Working at 23 and key 20 cached, only 24 to 27 are drawn. With Working at
// 30 it has to go back to a key frame, since drawing can't be undone.
bool TGifVideoSource::APPLYDISP(int32_t k) {
  if (k < 0 || k >= static_cast<int32_t>(Frames.size()) || !Working) return false;
  if (k == WorkingIndex) return true;
  int32_t key = k - k % kKeyFrameStep;
  while (key >= 0 && !Frames[static_cast<size_t>(key)]->KeyPicture) key -= kKeyFrameStep;
  // Going on from the working picture is never more work than from the key frame, provided
  // it can be disposed (a restore to previous needs the picture kept for it).
  const bool canContinue =
      WorkingIndex >= 0 && WorkingIndex < k && WorkingIndex >= key &&
      (Frames[static_cast<size_t>(WorkingIndex)]->Disposal != GIFDISPOSEPREVIOUS ||
       SavedIndex == WorkingIndex);
  if (canContinue) {
    ComposedFrom = WorkingIndex;
  } else if (key >= 0) {
    TGifFrameData* frame = Frames[static_cast<size_t>(key)].get();
    CopyPixels(Working.get(), frame->KeyPicture.get());
    WorkingIndex = key;
    // Saved may still hold the backdrop of another image; it counts again only if this key frame
    // brings its own KeyBase.
    SavedIndex = -1;
    if (frame->KeyBase) {
      if (!Saved) Saved.Reset(NewPicture());
      CopyPixels(Saved.get(), frame->KeyBase.get());
      SavedIndex = key;
    }
    ComposedFrom = key;
  } else {
    WorkingIndex = -1;
    SavedIndex = -1;
    ComposedFrom = -1;
  }
  // Draws nothing when the key frame is k itself.
  for (int32_t j = WorkingIndex + 1; j <= k; ++j) DrawNext(j);
  return true;
}

// Expects Working to show image j - 1, not yet disposed of. The order matters: first the disposal
// of j - 1, then the backup for j's own disposal, then j's pixels. A backup made earlier would
// keep remains of j - 1, one made later would contain j.
void TGifVideoSource::DrawNext(int32_t j) {
  TGifFrameData* frame = Frames[static_cast<size_t>(j)].get();
  TDirectBitmap* picture = Working.get();
  if (j == 0) {
    ClearRect(picture, {0, 0, ScreenWidth, ScreenHeight});
  } else if (frame->PrevDisposal == GIFDISPOSEBACKGROUND) {
    ClearRect(picture, frame->PrevRect);
  } else if (frame->PrevDisposal == GIFDISPOSEPREVIOUS && Saved && SavedIndex == j - 1) {
    CopyRect(picture, Saved.get(), frame->PrevRect);
  }
  if (frame->Disposal == GIFDISPOSEPREVIOUS) {
    if (!Saved) Saved.Reset(NewPicture());
    CopyPixels(Saved.get(), picture);
    SavedIndex = j;
  }
  ++Decodes;
  TRef<TDirectBitmap> image(Reader->READIMAGEAT(Stream, frame->Position));
  const TGifFrameInfo& info = Reader->Frame();
  if (image) {
    // The image's pixels that fall on the screen; transparent ones leave what lies below.
    for (int32_t y = frame->Rect.Top; y < frame->Rect.Bottom; ++y) {
      const int32_t sy = y - info.Top;
      if (sy < 0 || sy >= image->Height) continue;
      auto* out = reinterpret_cast<TFColorA*>(picture->SCANLINE(y));
      const auto* in = reinterpret_cast<const TFColorA*>(image->SCANLINE(sy));
      for (int32_t x = frame->Rect.Left; x < frame->Rect.Right; ++x) {
        const int32_t sx = x - info.Left;
        // Pixels are replaced whole, not blended.
        if (sx >= 0 && sx < image->Width && in[sx].A != 0) out[x] = in[sx];
      }
    }
  }
  // Advances even when the image could not be decoded, so the picture below simply stays and later
  // images still follow.
  WorkingIndex = j;
  if (frame->KeyFrame && !frame->KeyPicture) CacheKeyFrame(j);
}

// Stores the picture before image j is disposed of, the same state Working has after DrawNext. If
// j restores to previous, its backdrop is stored too, as image j + 1 could not be drawn from the
// cached picture without it. KeyMade outlives trimming, so a picture made again is logged.
void TGifVideoSource::CacheKeyFrame(int32_t j) {
  TGifFrameData* frame = Frames[static_cast<size_t>(j)].get();
  if (frame->KeyMade) LOG()->STR(u"Twice Extracting KeyFrame#" + INTTOSTR(j) + u" at " + FileName);
  frame->KeyMade = true;
  frame->KeyPicture.Reset(NewPicture());
  CopyPixels(frame->KeyPicture.get(), Working.get());
  if (frame->Disposal == GIFDISPOSEPREVIOUS && Saved && SavedIndex == j) {
    frame->KeyBase.Reset(NewPicture());
    CopyPixels(frame->KeyBase.get(), Saved.get());
  }
  TrimKeyCache(j);
}

// Drops the cached picture farthest from current until the total fits the budget. A key frame with
// KeyBase counts double: at 640 by 480 that is 2457600 bytes instead of 1228800. With current 20
// and pictures at 0, 10 and 40, the tie between 0 and 40 drops 0.
void TGifVideoSource::TrimKeyCache(int32_t current) {
  const int64_t pictureBytes = int64_t(ScreenWidth) * ScreenHeight * 4;
  for (;;) {
    int64_t total = 0;
    int32_t farthest = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(Frames.size()); i += kKeyFrameStep) {
      const TGifFrameData* frame = Frames[static_cast<size_t>(i)].get();
      if (!frame->KeyPicture) continue;
      total += pictureBytes * (frame->KeyBase ? 2 : 1);
      if (i != current && (farthest < 0 || std::abs(i - current) > std::abs(farthest - current)))
        farthest = i;
    }
    // The picture just made always stays, whatever the budget.
    if (total <= KeyCacheBudget || farthest < 0) return;
    Frames[static_cast<size_t>(farthest)]->KeyPicture.Reset();
    Frames[static_cast<size_t>(farthest)]->KeyBase.Reset();
  }
}

bool TGifVideoSource::GETFRAME(int32_t index, TYUVImage* image) {
  if (!image || Frames.empty() || !APPLYDISP(FRAMEIMAGE(index))) return false;
  bool copied = false;
  image->LOCK();
  try {
    if (TSysBitmap* plane = image->LOCKTEXTURE(TYUVImage::PLANE_RGBA)) {
      const int32_t rows = std::min(plane->Height, ScreenHeight);
      const size_t bytes = static_cast<size_t>(std::min(plane->Width, ScreenWidth)) * 4;
      // Rows are copied as 4-byte pixels, so a plane of another pixel size is left untouched and
      // the call returns false.
      if (plane->PIXELSIZE() == 4) {
        for (int32_t y = 0; y < rows; ++y)
          if (uint8_t* out = plane->SCANLINE(y)) std::memcpy(out, Working->SCANLINE(y), bytes);
        copied = true;
      }
      image->UNLOCKTEXTURE(TYUVImage::PLANE_RGBA, plane);
    }
  } catch (...) {
    image->UNLOCK();
    throw;
  }
  image->UNLOCK();
  return copied;
}

bool TGifVideoSource::GETFRAME24(int32_t index, TSysBitmap* bitmap) {
  if (!bitmap || bitmap->PIXELSIZE() != 3 || Frames.empty() || !APPLYDISP(FRAMEIMAGE(index)))
    return false;
  const int32_t rows = std::min(bitmap->Height, ScreenHeight);
  const int32_t columns = std::min(bitmap->Width, ScreenWidth);
  for (int32_t y = 0; y < rows; ++y) {
    auto* out = reinterpret_cast<TFColor*>(bitmap->SCANLINE(y));
    const auto* in = reinterpret_cast<const TFColorA*>(Working->SCANLINE(y));
    // Alpha is dropped, so areas that were cleared and never drawn come out black.
    for (int32_t x = 0; out && x < columns; ++x) out[x] = {in[x].B, in[x].G, in[x].R};
  }
  return true;
}

bool GIFCHECK(const std::u16string& fileName) {
  if (IsGifName(fileName)) return true;
  return PrevCheckVideo ? PrevCheckVideo(fileName) : true;
}

// The name alone decides. Other names go to the previous opener together with the ownership of the
// stream, while a .gif that fails to open returns nil and is not offered to it.
TFrameSource* GIFOPENVIDEO(TStream* stream, bool ownsStream, const std::u16string& fileName) {
  if (!stream) return nullptr;
  if (!IsGifName(fileName)) {
    if (PrevOpenVideo) return PrevOpenVideo(stream, ownsStream, fileName);
    if (ownsStream) Free(stream);
    return nullptr;
  }
  auto* source = new TGifVideoSource(stream, ownsStream, fileName);
  bool ok = false;
  try {
    ok = source->Accepted && source->INIT();
  } catch (...) {
    // A stream that fails while walked is a GIF that does not open.
  }
  if (!ok) {
    Free(source);
    return nullptr;
  }
  return source;
}

namespace GifVideoSource {

void InitUnit() {
  PrevOpenVideo = OPENVIDEOFUNC;
  OPENVIDEOFUNC = GIFOPENVIDEO;
  PrevCheckVideo = CHECKVIDEOFUNC;
  CHECKVIDEOFUNC = GIFCHECK;
}

// Units have to be undone in reverse order of their InitUnit calls, or this would cut off an
// opener installed later.
void DoneUnit() {
  OPENVIDEOFUNC = PrevOpenVideo;
  CHECKVIDEOFUNC = PrevCheckVideo;
}

}  // namespace GifVideoSource

}  // namespace sp
