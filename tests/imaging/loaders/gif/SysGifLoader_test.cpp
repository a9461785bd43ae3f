/*
 * Builds GIF bytes in memory from frame specs, loads them under a picture name and compares the
 * result with colours worked out by hand. The name picks the path: a plain one gives the first
 * frame as a single picture, while the suffix "|framesatlas" composes the frames side by side and
 * attaches a TTilesTag with sizes and timing. Still makes one-frame files, and DisposalAnimation
 * is the shared animated input. Refused input must give no store and leave the stream at its
 * start. The last test drives TFPReaderGif directly, in the order check, first read, then next
 * frames.
 */
#include "imaging/loaders/gif/SysGifLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "GifWriter.h"
#include "LoaderFixtures.h"
#include "base/streams/mvStreamUtils.h"
#include "imaging/images/mvImageTags.h"
#include "imaging/loaders/gif/mvFPReadGIF.h"

namespace sp {
namespace {

using test::TGifFrameSpec;
using test::TGifSpec;
using test::WriteGif;

// The components run blue, green, red, alpha, to match PF_BGRA8, so kRed has its 255 in third
// place. kNone has zero colour as well as zero alpha, which tells an untouched pixel from a
// palette colour made transparent.
constexpr TFColorA kRed{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kBlue{255, 0, 0, 255},
    kWhite{255, 255, 255, 255}, kNone{0, 0, 0, 0};
const std::vector<TFColorA> kPalette = {kRed, kGreen, kBlue, kWhite};

// Sets the rectangle and indices and leaves the other fields at their defaults, so a test that
// needs transparency, disposal or a delay must set it afterwards.
TGifFrameSpec Frame(int32_t left, int32_t top, int32_t w, int32_t h, std::vector<uint8_t> indices) {
  TGifFrameSpec f;
  f.Left = left, f.Top = top, f.Width = w, f.Height = h, f.Indices = std::move(indices);
  return f;
}

// The frame covers the whole screen and uses the global palette. Tests change the returned spec
// before writing it, for instance to shrink or remove the palette.
TGifSpec Still(int32_t w, int32_t h, std::vector<uint8_t> indices) {
  TGifSpec g;
  g.Width = uint16_t(w), g.Height = uint16_t(h), g.GlobalPalette = kPalette;
  g.Frames = {Frame(0, 0, w, h, std::move(indices))};
  return g;
}

// The default name has no suffix, so callers that omit it test the single-picture path.
test::TLoaded Load(const std::string& file, const std::u16string& name = u"a.gif") {
  return test::LoadPicture(file, name);
}

TEST(GifLoader, StillPicturesOfBothVersions) {
  for (const char* version : {"87a", "89a"}) {
    TGifSpec g = Still(2, 2, {0, 1, 2, 3});
    g.Version = version;
    test::TLoaded r = Load(WriteGif(g));
    ASSERT_NE(r.Picture, nullptr) << version;
    EXPECT_EQ(r.Picture->PixelFormat, PF_BGRA8);
    EXPECT_EQ(test::PixelsA(r.Picture), (std::vector<TFColorA>{kRed, kGreen, kBlue, kWhite}));
    EXPECT_EQ(FINDTILESTAG(r.Store.get()), nullptr);
  }
}

TEST(GifLoader, LocalPaletteInterlaceAndTransparency) {
  // Nine rows are the fewest that give the first interlace pass a second row: rows 0 and 8, then
  // 4, then 2 and 6, then the odd ones. The indices are listed from top to bottom, and so are the
  // expected colours.
  TGifSpec g = Still(1, 9, {0, 1, 2, 3, 0, 1, 2, 3, 0});
  g.Frames[0].Interlaced = true;
  // The local palette is the global one in another order. If the loader used the global palette by
  // mistake, row 0 would come out red instead of blue.
  g.Frames[0].LocalPalette = {kBlue, kWhite, kRed, kGreen};
  g.Frames[0].Transparent = true;
  g.Frames[0].TransparentIndex = 1;
  g.Comment = "made here";
  test::TLoaded r = Load(WriteGif(g));
  ASSERT_NE(r.Picture, nullptr);
  const TFColorA clearWhite{255, 255, 255, 0};  // the colour stays, the alpha goes
  EXPECT_EQ(test::PixelsA(r.Picture), (std::vector<TFColorA>{kBlue, clearWhite, kRed, kGreen, kBlue,
                                                        clearWhite, kRed, kGreen, kBlue}));
}

TEST(GifLoader, IndicesWithoutPaletteEntryAreTransparent) {
  // With the palette cut to two entries, index 2 is the first one past its end and index 7 lies
  // well beyond it. Both must become transparent without a palette lookup out of range.
  TGifSpec g = Still(4, 1, {0, 1, 2, 7});
  g.GlobalPalette = {kRed, kGreen};  // two entries
  test::TLoaded r = Load(WriteGif(g));
  ASSERT_NE(r.Picture, nullptr);
  EXPECT_EQ(test::PixelsA(r.Picture), (std::vector<TFColorA>{kRed, kGreen, kNone, kNone}));
  g.GlobalPalette.clear();  // no palette at all
  r = Load(WriteGif(g));
  ASSERT_NE(r.Picture, nullptr);
  EXPECT_EQ(test::PixelsA(r.Picture), std::vector<TFColorA>(4, kNone));
}

TEST(GifLoader, LongDataFillsTheCodeTableAndClearsIt) {
  // 256 colours of noise: the table fills several times, codes reach 12 bits.
  const int32_t w = 160, h = 120;
  std::vector<uint8_t> indices(size_t(w * h));
  uint32_t seed = 12345;
  // The sum wraps modulo 2^32, which is well defined for unsigned numbers. The top byte is taken
  // because the low bits of such a generator repeat after short periods, and repeats would
  // compress too well to fill the table.
  for (uint8_t& i : indices) i = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
  TGifSpec g = Still(w, h, indices);
  g.GlobalPalette.resize(256);
  for (int32_t i = 0; i < 256; ++i) g.GlobalPalette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), 7, 255};
  test::TLoaded r = Load(WriteGif(g));
  ASSERT_NE(r.Picture, nullptr);
  // The steps of 7 and 3 save time and still reach the last row and column, since 119 = 17 × 7 and
  // 159 = 53 × 3. A decoder that loses its place after a table clear would show wrong colours from
  // there on.
  for (int32_t y = 0; y < h; y += 7)
    for (int32_t x = 0; x < w; x += 3)
      ASSERT_EQ(test::PixelA(r.Picture, x, y), g.GlobalPalette[indices[size_t(y * w + x)]]);
}

TEST(GifLoader, TruncatedDataKeepsDecodedRowsButNeedsOne) {
  std::vector<uint8_t> indices(64 * 8);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i * 7 / 3) % 4);
  const std::string file = WriteGif(Still(64, 8, indices));
  // The search starts behind the 13 bytes of header and screen descriptor and the 12 of the
  // four-colour palette. Width 64 and height 8 contain no byte of value 2, so the frame size
  // cannot be mistaken for the code size.
  const size_t dataStart = file.find(char(2), 13 + 12);  // the minimum code size byte
  ASSERT_NE(dataStart, std::string::npos);
  // Half the data: the first rows are there, the rest transparent.
  test::TLoaded r = Load(file.substr(0, dataStart + (file.size() - dataStart) / 2));
  ASSERT_NE(r.Picture, nullptr);
  EXPECT_EQ(test::PixelA(r.Picture, 5, 0), kPalette[indices[5]]);
  EXPECT_EQ(test::PixelA(r.Picture, 63, 7), kNone);
  // Too little for one row: no picture, and the stream is back at its start.
  r = Load(file.substr(0, dataStart + 4));
  // The cut leaves the code size byte, the block length and two data bytes. Sixteen bits hold at
  // most five 3-bit codes, far short of the 64 pixels in a row.
  EXPECT_FALSE(r.Store);
  EXPECT_EQ(r.Position, 0);
}

TEST(GifLoader, DamageAfterTheFirstImageInAShowFileKeepsIt) {
  TGifSpec g = Still(2, 1, {0, 1});
  std::string file = WriteGif(g);
  // With the trailer gone, the reader has to look for another block after the image and runs into
  // the damaged comment, which announces 0x40 = 64 bytes but has 18.
  file.pop_back();  // the trailer
  file += "\x21\xFE\x40 comment cut short";
  // Inside a show the picture is a window on the show's file, which refuses to seek past its end.
  TRef<TStream> show(new TStringStream("show:" + file + "next file"));
  // The window starts at 5, just behind "show:", and ends where the GIF does. Skipping the
  // announced 64 comment bytes would leave it, and that failure must not cost the image already
  // decoded.
  TRef<TStream> window(new TPartialStream(show.get(), 5, int64_t(file.size()), false));
  TRef<TBitmapStore> store(LOADGIF(window.get(), u"a.gif", false, DEFLOADFILTER));
  ASSERT_TRUE(store);
  EXPECT_EQ(test::PixelsA(store->GETBITMAP(0, nullptr, nullptr)), (std::vector<TFColorA>{kRed, kGreen}));
}

TEST(GifLoader, FilesThatAreNotGifsAreLeftToOthers) {
  const std::string good = WriteGif(Still(1, 1, {0}));
  // The four cases are an unknown version, a signature that stops short, a header and screen
  // descriptor with no image behind them, and another format.
  for (std::string bad : {std::string("GIF90a") + good.substr(6), std::string("GIF8"),
                          good.substr(0, 13), std::string("PNG...")}) {
    test::TLoaded r = Load(bad);
    EXPECT_FALSE(r.Store);
    EXPECT_EQ(r.Position, 0);
  }
  // Frames with no area or beyond the size limit are refused, never allocated.
  TGifSpec empty = Still(1, 1, {0});
  empty.Frames[0].Width = 0;
  EXPECT_FALSE(Load(WriteGif(empty)).Store);
  TGifSpec huge = Still(1, 1, {0});
  // 65535 × 65535 is 4,294,836,225 pixels, which overflows a signed 32-bit product, so the area
  // has to be compared in a wider type.
  huge.Frames[0].Width = 65535, huge.Frames[0].Height = 65535;
  EXPECT_FALSE(Load(WriteGif(huge)).Store);
  huge.Frames[0].Width = 5121, huge.Frames[0].Height = 5120;  // just past the atlas's size
  EXPECT_FALSE(Load(WriteGif(huge)).Store);
}

// Screen 4 × 1; index 3 is transparent in every frame. Each frame shows what the disposal of the
// one before left; frame 4 reaches past the screen and must not spill into frame 5's cell.
TGifSpec DisposalAnimation() {
  TGifSpec g;
  // A loop count of 65535 is expected back as 0 in the tag, whereas the 3 set in a later test
  // comes back as 3.
  g.Width = 4, g.Height = 1, g.GlobalPalette = kPalette, g.LoopCount = 65535;
  auto add = [&](TGifFrameSpec f, int32_t disposal, uint16_t delay) {
    f.GraphicControl = f.Transparent = true;
    f.TransparentIndex = 3, f.Disposal = disposal, f.Delay = delay;
    g.Frames.push_back(f);
  };
  add(Frame(0, 0, 4, 1, {0, 0, 0, 0}), 1, 0);
  // Covers columns 1 and 2. Disposal 2 clears that whole rectangle before the next frame is drawn,
  // including column 2, where this frame's own pixel was transparent.
  add(Frame(1, 0, 2, 1, {1, 3}), 2, 10);
  // Disposal 3 goes back to the last kept frame, here frame 0. Columns 1 and 2, cleared after
  // frame 1, therefore turn red again along with column 0.
  add(Frame(0, 0, 1, 1, {2}), 3, 20);
  add(Frame(3, 0, 1, 1, {1}), 0, 0);
  // Starts at column 2 and is six pixels wide, so two pixels fall on the screen. In the atlas the
  // other four would land in the neighbouring cell if they were not clipped.
  add(Frame(2, 0, 6, 1, {2, 2, 2, 2, 2, 2}), 0, 5);
  // A single transparent pixel changes nothing, so this cell repeats the previous one and would
  // reveal anything spilled into it.
  add(Frame(0, 0, 1, 1, {3}), 0, 0);
  return g;
}

TEST(GifAtlas, FramesComposedByDisposalAndClippedToTheirCells) {
  test::TLoaded r = Load(WriteGif(DisposalAnimation()), u"anim.gif|framesatlas");
  ASSERT_NE(r.Picture, nullptr);
  // Six cells of the 4-pixel screen width stand in one row, whatever the widths of the frames
  // themselves.
  ASSERT_EQ(r.Picture->Width, 24);
  ASSERT_EQ(r.Picture->Height, 1);
  const TFColorA R = kRed, G = kGreen, B = kBlue, T = kNone;
  EXPECT_EQ(test::PixelsA(r.Picture), (std::vector<TFColorA>{
                                   R, R, R, R,  // keep
                                   R, G, R, R,  // transparent pixel shows frame 0
                                   B, T, T, R,  // frame 1's rectangle cleared
                                   R, R, R, G,  // restored to frame 0, the last kept
                                   R, R, B, B,  // clipped at the cell's edge
                                   R, R, B, B,  // nothing spilled in
                               }));
  TTilesTag* tag = FINDTILESTAG(r.Store.get());
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->Columns, 6);
  EXPECT_EQ(tag->FrameCount, 6);
  EXPECT_EQ(tag->Rows, 1);
  EXPECT_EQ(tag->FrameWidth, 4);
  EXPECT_EQ(tag->FrameHeight, 1);
  // GIF delays count hundredths of a second and the tag holds milliseconds: 10 becomes 100 and 20
  // becomes 200. A delay of 0 is given 50, the same as the explicit 5.
  EXPECT_EQ(tag->Durations, u"50,100,200,50,50,50");
  EXPECT_EQ(tag->TotalDuration, 500);
  // 500 / 6 is 83.3, and the fraction is dropped.
  EXPECT_EQ(tag->AverageDuration, 83);
  EXPECT_EQ(tag->LoopCount, 0);
}

TEST(GifAtlas, StillsAndFirstFrameNamesGiveOnePicture) {
  // Asking for an atlas is not enough: one frame gives an ordinary picture without a tag.
  test::TLoaded still = Load(WriteGif(Still(2, 1, {0, 1})), u"still.gif|framesatlas");
  ASSERT_NE(still.Picture, nullptr);
  EXPECT_EQ(still.Picture->Width, 2);
  EXPECT_EQ(FINDTILESTAG(still.Store.get()), nullptr);
  for (const char16_t* name : {u"anim.gif", u"anim.gif_first_frame"}) {
    test::TLoaded first = Load(WriteGif(DisposalAnimation()), name);
    ASSERT_NE(first.Picture, nullptr);
    EXPECT_EQ(test::PixelsA(first.Picture), std::vector<TFColorA>(4, kRed));
    EXPECT_EQ(FINDTILESTAG(first.Store.get()), nullptr);
  }
}

TEST(GifAtlas, LoopCountAndAFrameThatCannotBeRead) {
  TGifSpec g = DisposalAnimation();
  g.LoopCount = 3;
  std::string file = WriteGif(g);
  // Cut inside the third frame's descriptor: the atlas holds the two frames before it.
  const size_t third = file.find(",", file.find(",", file.find(",") + 1) + 1);
  // A comma is 0x2C, the byte that opens an image descriptor. The cut keeps it and three of the
  // nine descriptor bytes, so the third frame has no usable size and is left out of the atlas.
  test::TLoaded r = Load(file.substr(0, third + 4), u"a.gif|framesatlas");
  ASSERT_NE(r.Picture, nullptr);
  TTilesTag* tag = FINDTILESTAG(r.Store.get());
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->FrameCount, 2);
  EXPECT_EQ(tag->LoopCount, 3);
  EXPECT_EQ(r.Picture->Width, 8);
}

TEST(GifAtlas, SizeIsCappedAtTheFrameThatWouldPassIt) {
  TGifSpec g;
  g.Width = 1000, g.Height = 1000, g.GlobalPalette = kPalette, g.LoopCount = 0;
  // One dot per frame along the diagonal, in three alternating colours, shows both where a cell
  // begins and that earlier dots stay.
  for (int i = 0; i < 40; ++i) g.Frames.push_back(Frame(i, i, 1, 1, {uint8_t(i % 3)}));
  test::TLoaded r = Load(WriteGif(g), u"big.gif|framesatlas");
  ASSERT_NE(r.Picture, nullptr);
  TTilesTag* tag = FINDTILESTAG(r.Store.get());
  ASSERT_NE(tag, nullptr);
  // A cell is 1000 × 1000, or one million pixels. Twenty-six of them fit under the limit and the
  // 27th would pass it, so the atlas ends there instead of failing.
  EXPECT_EQ(tag->FrameCount, 26);
  EXPECT_EQ(r.Picture->Width, 26000);
  // Frame 25 at (25, 25), kept over the frames before it.
  EXPECT_EQ(test::PixelA(r.Picture, 25 * 1000 + 25, 25), kPalette[25 % 3]);
  EXPECT_EQ(test::PixelA(r.Picture, 25 * 1000 + 0, 0), kPalette[0]);
}

TEST(GifAtlas, ScreenTooBigForOneCellGivesTheFirstFrame) {
  TGifSpec g = DisposalAnimation();
  g.Width = 6000, g.Height = 5000;  // 30 million pixels a cell
  test::TLoaded r = Load(WriteGif(g), u"big.gif|framesatlas");
  ASSERT_NE(r.Picture, nullptr);
  // Four pixels come back, so the fallback has the size of the first frame and not of the 6000 ×
  // 5000 screen.
  EXPECT_EQ(test::PixelsA(r.Picture), std::vector<TFColorA>(4, kRed));
  EXPECT_EQ(FINDTILESTAG(r.Store.get()), nullptr);
}

TEST(GifReader, StepsThroughFramesAndSkipsThemUndecoded) {
  TRef<TStream> s(new TStringStream(WriteGif(DisposalAnimation())));
  TRef<TFPReaderGif> reader(new TFPReaderGif);
  // The check comes first and INTERNALREAD carries on from it on the same stream, with no
  // repositioning in between.
  ASSERT_TRUE(reader->INTERNALCHECK(s.get()));
  TRef<TDirectBitmap> first(reader->INTERNALREAD(s.get()));
  ASSERT_TRUE(first);
  EXPECT_TRUE(reader->Animated);
  EXPECT_EQ(reader->Frame().Disposal, 1);
  // INTERNALREADNEXT2 reports whether there was a frame to pass over, and it moves the stream on,
  // so the next read must deliver frame 2.
  EXPECT_TRUE(reader->INTERNALREADNEXT2(s.get()));  // frame 1 passed over
  TRef<TDirectBitmap> third(reader->INTERNALREADNEXT(s.get()));
  ASSERT_TRUE(third);
  EXPECT_EQ(reader->Frame().Delay, 20);
  EXPECT_EQ(test::PixelA(third.get(), 0, 0), kBlue);
  // Frames 3, 4 and 5 are passed here. The fourth call finds no frame, and the decoding variant
  // then reports the same end with null.
  EXPECT_TRUE(reader->INTERNALREADNEXT2(s.get()));
  EXPECT_TRUE(reader->INTERNALREADNEXT2(s.get()));
  EXPECT_TRUE(reader->INTERNALREADNEXT2(s.get()));
  EXPECT_FALSE(reader->INTERNALREADNEXT2(s.get()));
  EXPECT_EQ(reader->INTERNALREADNEXT(s.get()), nullptr);
}

}  // namespace
}  // namespace sp
