/*
 * Turns a GIF stream into a bitmap store holding either the first frame as a still or all gathered
 * frames as a one-row atlas. The reader must first run INTERNALREAD, which sets the screen size,
 * palette and Animated; INTERNALREADNEXT then carries on from the stream's position. Frames are
 * collected with their timings, painted into equal cells from left to right, and each cell's
 * transparent pixels are filled from an earlier, finished cell. Failure to get a picture gives nil
 * with the stream back at its start.
 */
#include "imaging/loaders/gif/SysGifLoader.h"

#include <new>
#include <vector>

#include "imaging/images/ImageLoadGuard.h"
#include "imaging/images/SysImage.h"
#include "imaging/images/mvImageTags.h"
#include "imaging/loaders/gif/mvFPReadGIF.h"

namespace sp {

namespace {

struct TAtlasFrame {
  TRef<TDirectBitmap> Bitmap;
  TGifFrameInfo Info;
};

struct TAtlas {
  std::vector<TAtlasFrame> Frames;
  int32_t Width = 0;   // of one frame: the logical screen
  int32_t Height = 0;
  int32_t TotalMs = 0;
  std::u16string Durations;
};

// GIF delays count hundredths of a second, so a delay of 7 gives 70 ms; 0 gives the default of 50
// ms.
int32_t FrameMs(const TGifFrameInfo& info) {
  return info.Delay == 0 ? GIFDEFAULTFRAMEMS : info.Delay * 10;
}

bool RoomForAnotherFrame(const TAtlas& atlas) {
  // Counts the frame about to be read: with 3 frames of 100 × 50 held, the test is for 4 cells,
  // 20000 pixels in a 400 × 50 strip.
  const int64_t next = int64_t(atlas.Frames.size()) + 1;
  return int64_t(atlas.Width) * atlas.Height * next <= GIFATLASMAXPIXELS &&
         ISIMAGESIZEALLOWED(int64_t(atlas.Width) * next, atlas.Height);
}

void RecordFrame(TAtlas& atlas, TRef<TDirectBitmap> bitmap, const TGifFrameInfo& info) {
  atlas.TotalMs += FrameMs(info);
  // Tested before the frame is added, so the list gets no leading comma: delays of 10 and 0 give
  // "100,50" and a total of 150.
  if (!atlas.Frames.empty()) atlas.Durations += u",";
  for (char c : std::to_string(FrameMs(info))) atlas.Durations += char16_t(c);
  atlas.Frames.push_back({std::move(bitmap), info});
}

// The frame's rectangle inside its cell, in cell coordinates.
TRect FrameRectInCell(const TAtlas& atlas, const TGifFrameInfo& info) {
  TRect r;
  INTERSECTRECT(r, {info.Left, info.Top, info.Left + info.Width, info.Top + info.Height},
                {0, 0, atlas.Width, atlas.Height});
  return r;
}

TFColorA* CellRow(TBitmap* bitmap, const TAtlas& atlas, int32_t cell, int32_t y) {
  return reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y)) + int64_t(cell) * atlas.Width;
}

// The frame's pixels, transparent ones included, clipped to its own cell.
void CopyFrameIntoCell(TBitmap* out, const TAtlas& atlas, int32_t cell) {
  const TAtlasFrame& f = atlas.Frames[size_t(cell)];
  const TRect r = FrameRectInCell(atlas, f.Info);
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    const auto* src = reinterpret_cast<const TFColorA*>(f.Bitmap->SCANLINE(y - f.Info.Top));
    TFColorA* dst = CellRow(out, atlas, cell, y);
    // The frame's bitmap starts at its own corner: with Left at 10, cell column 10 takes source
    // column 0. Clipping keeps both indices in range.
    for (int32_t x = r.Left; x < r.Right; ++x) dst[x] = src[x - f.Info.Left];
  }
}

// Transparent pixels of the cell show what the previous frame's disposal left there.
void FillFromCell(TBitmap* out, const TAtlas& atlas, int32_t cell, int32_t from,
                  const TRect* cleared) {
  for (int32_t y = 0; y < atlas.Height; ++y) {
    TFColorA* dst = CellRow(out, atlas, cell, y);
    const TFColorA* src = CellRow(out, atlas, from, y);
    for (int32_t x = 0; x < atlas.Width; ++x) {
      // Only gaps are filled, so the frame's own visible pixels stay on top. Gaps inside the
      // cleared rectangle stay transparent.
      if (dst[x].A != 0) continue;
      if (cleared && x >= cleared->Left && x < cleared->Right && y >= cleared->Top &&
          y < cleared->Bottom)
        continue;
      dst[x] = src[x];
    }
  }
}

TBitmap* ComposeAtlas(const TAtlas& atlas) {
  const int32_t n = int32_t(atlas.Frames.size());
  TRef<TSysBitmap> out(ALLOCSYSBITMAP(atlas.Width * n, atlas.Height, PF_BGRA8));
  if (!out) return nullptr;
  int32_t lastKept = -1, restoreTo = -1;
  for (int32_t i = 0; i < n; ++i) {
    CopyFrameIntoCell(out.get(), atlas, i);
    if (i > 0) {
      const TGifFrameInfo& prev = atlas.Frames[size_t(i - 1)].Info;
      // Disposal 0 and 1 leave the previous frame standing, so this cell builds on the whole
      // finished cell before it.
      if (prev.Disposal <= 1) {
        FillFromCell(out.get(), atlas, i, i - 1, nullptr);
      } else if (prev.Disposal == 2) {
        const TRect cleared = FrameRectInCell(atlas, prev);
        FillFromCell(out.get(), atlas, i, i - 1, &cleared);
      } else if (prev.Disposal == 3 && restoreTo >= 0) {
        FillFromCell(out.get(), atlas, i, restoreTo, nullptr);
      }
    }
    const int32_t method = atlas.Frames[size_t(i)].Info.Disposal;
    if (method == 1) lastKept = i;
    // Going back means to the last frame of disposal 1, not to the cell just before. With
    // disposals 1, 3, 3, 1, frames 2 and 3 are both filled from cell 0. While restoreTo is -1
    // there is nothing to go back to and gaps stay transparent.
    if (method == 3) restoreTo = lastKept;
  }
  return out.Detach();
}

void TagAtlas(TBitmapStore* store, const TAtlas& atlas, int32_t loopCount) {
  auto* tag = new TTilesTag(store);
  const int32_t n = int32_t(atlas.Frames.size());
  tag->Columns = n;
  tag->FrameCount = n;
  tag->Rows = 1;
  tag->FrameWidth = atlas.Width;
  tag->FrameHeight = atlas.Height;
  tag->TotalDuration = atlas.TotalMs;
  // n is at least 1, because a tag is made only for a composed atlas, which holds the first frame.
  // The division rounds down: 250 ms over 3 frames gives 83.
  tag->AverageDuration = atlas.TotalMs / n;
  tag->Durations = atlas.Durations;
  tag->LoopCount = loopCount;
}

// Reads every frame that fits the atlas after the first; the frames end at the first one that
// cannot be read.
void ReadFrames(TFPReaderGif& reader, TStream* stream, TAtlas& atlas) {
  // Room is checked before decoding, so no frame is decoded only to be thrown away; frames already
  // recorded are kept when the loop ends.
  while (RoomForAnotherFrame(atlas)) {
    TRef<TDirectBitmap> next(reader.INTERNALREADNEXT(stream));
    if (!next) return;
    RecordFrame(atlas, std::move(next), reader.Frame());
  }
}

TBitmapStore* LoadGifStore(TStream* stream, const std::u16string& name, bool ownsStream,
                           const TLoadFilter& filter, bool atlas) {
  const int64_t start = stream->GETPOSITION();
  TRef<TFPReaderGif> reader(new TFPReaderGif);
  // INTERNALCHECK puts the position back itself, so this exit needs no rewind.
  if (!reader->INTERNALCHECK(stream)) return nullptr;
  TRef<TBitmap> picture;
  bool tagged = false;
  TAtlas frames;
  TRef<TDirectBitmap> first(reader->INTERNALREAD(stream));
  const TGifScreen& screen = reader->Screen();
  frames.Width = screen.Width;
  frames.Height = screen.Height;
  // A screen too big for even one cell of the atlas gives the first frame as a still.
  if (first && atlas && reader->Animated && frames.Width > 0 && frames.Height > 0 &&
      int64_t(frames.Width) * frames.Height <= GIFATLASMAXPIXELS) {
    RecordFrame(frames, std::move(first), reader->Frame());
    ReadFrames(*reader, stream, frames);
    picture.Reset(ComposeAtlas(frames));
    tagged = picture.get() != nullptr;
  } else if (first) {
    // A still keeps the frame's own size, not the screen's: an 80 × 60 frame on a 100 × 100 screen
    // gives an 80 × 60 picture.
    picture.Reset(new TSysDirectWrapper(first.Detach(), true));
  }
  if (!picture) {
    stream->SETPOSITION(start);
    return nullptr;
  }
  TRef<TBitmapStore> store(new TWrapperBitmapStore(name, picture.Detach(), true, filter));
  // LoopCount is taken after the frames are read, since a loop block found between them still
  // changes it.
  if (tagged) TagAtlas(store.get(), frames, reader->LoopCount);
  if (ownsStream) Free(stream);
  return store.Detach();
}

}  // namespace

TBitmapStore* LOADGIFINT(TStream* stream, const std::u16string& name, bool ownsStream,
                         const TLoadFilter& filter, bool atlas) {
  if (!stream) return nullptr;
  return GUARDEDLOAD(stream, "LoadGif", name,
                     [&] { return LoadGifStore(stream, name, ownsStream, filter, atlas); });
}

TBitmapStore* LOADGIF(TStream* stream, const std::u16string& name, bool ownsStream,
                      const TLoadFilter& filter) {
  return LOADGIFINT(stream, name, ownsStream, filter, false);
}

TBitmapStore* LOADGIF0(TStream* stream, const std::u16string& name, bool ownsStream,
                       const TLoadFilter& filter) {
  return LOADGIFINT(stream, name, ownsStream, filter, false);
}

TBitmapStore* LOADGIF1(TStream* stream, const std::u16string& name, bool ownsStream,
                       const TLoadFilter& filter) {
  // Asking for the atlas does not ensure one: a GIF with a single image and no loop block still
  // comes back as an untagged still.
  return LOADGIFINT(stream, name, ownsStream, filter, true);
}

namespace SysGifLoader {
void InitUnit() {
  REGISTERIMAGELOADER(LOADGIF, {u".gif"});
  REGISTERIMAGELOADER(LOADGIF0, {u".gif_first_frame"});
  // LOADGFX registers this name too; the differing signatures make each loader refuse the other's
  // files.
  REGISTERIMAGELOADER(LOADGIF1, {u".gif|framesatlas"});
}
}  // namespace SysGifLoader

}  // namespace sp
