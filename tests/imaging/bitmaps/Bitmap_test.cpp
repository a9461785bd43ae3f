/*
 * Checks the bitmap classes on small pictures whose expected bytes can be worked out by hand:
 * allocation and conversion, shared and owned memory, clipping, premultiplied alpha and progress
 * callbacks. Pixels come from a known pattern or a fill, pass through the call under test, and are
 * compared as raw bytes or as decoded colours. Bad arguments show up as text on standard output
 * together with an empty or zero result, so a capture is opened just before the bad call and
 * finished before its text is examined. The first test swaps the global allocator hook and puts it
 * back at its end, because later tests allocate through the same hook.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/mvCompoundBitmap.h"
#include "imaging/loaders/jpeg/FastDib.h"
#include "imaging/pixels/SysPixelFormat.h"

namespace sp {
namespace {

using test::CaptureStdout;
using test::PatternByte;
using Bytes = std::vector<uint8_t>;

// Searching backwards from position 0 lets rfind test that one position, so a prefix found further
// on does not count and the rest of the string is not scanned.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A platform-like allocator on top of the chain: makes its own class, passes others down.
class TPlatformBitmap : public TSysDirectWrapper {
  SP_BITMAP_CLASS(TPlatformBitmap, TSysDirectWrapper)
 public:
  using TSysDirectWrapper::TSysDirectWrapper;
};

// Holds the allocator that was installed before PlatformAlloc. It must be set before the hook is
// replaced, because PlatformAlloc calls it for the classes it does not make, and the test restores
// the hook from it.
TAllocBitmapFunc gBelow = nullptr;
// Compares class pointers for identity, so a request for a base class such as TSysBitmap goes down
// the chain instead of being answered with a TPlatformBitmap. The progress callback is passed down
// too, but is not attached to the bitmap made here.
TBitmap* PlatformAlloc(int32_t w, int32_t h, TPixelFormat* f, TBitmapClass cls, TBitmap* source,
                       const TOnBitmapProgress& progress) {
  if (cls != TPlatformBitmap::CLASS()) return gBelow(w, h, f, cls, source, progress);
  auto* b = new TPlatformBitmap(new TDirectBitmap(w, h, f), true);
  if (source) b->ASSIGN(source);
  return b;
}

// Asks the two-level chain for each class and checks which class comes back: general requests,
// including nil, end in TSysDirectWrapper, while TCropBitmap yields nothing.
TEST(Bitmap, AllocationChainEndsInThePortableClasses) {
  struct Case {
    TBitmapClass Asked;
    TBitmapClass Made;  // nil: nothing made
  } cases[] = {
      {TSysBitmap::CLASS(), TSysDirectWrapper::CLASS()},
      {TBitmap::CLASS(), TSysDirectWrapper::CLASS()},
      {nullptr, TSysDirectWrapper::CLASS()},
      {TSysDirectWrapper::CLASS(), TSysDirectWrapper::CLASS()},
      {TDirectBitmap::CLASS(), TDirectBitmap::CLASS()},
      {TCropBitmap::CLASS(), nullptr},
      {TPlatformBitmap::CLASS(), TPlatformBitmap::CLASS()},
  };
  // Save first, then replace: in the other order gBelow would point at PlatformAlloc itself, which
  // would then call itself without end for every foreign class.
  gBelow = ALLOCBITMAP;
  ALLOCBITMAP = PlatformAlloc;
  for (const Case& c : cases) {
    int calls = 0;
    // The callback returns the incremented count, which converts to true, so it counts the reports
    // without asking for a stop.
    TRef<TBitmap> b(ALLOCBITMAP(3, 2, PF_BGR8, c.Asked, nullptr, [&](float) { return ++calls; }));
    const char* asked = c.Asked ? c.Asked->Name : "nil";
    if (!c.Made) {
      EXPECT_FALSE(b) << asked;
      continue;
    }
    ASSERT_TRUE(b) << asked;
    EXPECT_EQ(b->CLASSTYPE(), c.Made) << asked;
    EXPECT_EQ(b->Width, 3);
    EXPECT_EQ(b->Height, 2);
    EXPECT_EQ(b->PixelFormat, PF_BGR8);
    // 3 x 2 pixels of 3 bytes make 18, and a bitmap allocated without a source must start zeroed.
    EXPECT_EQ(test::AllBytes(b.get()), Bytes(18, 0)) << asked;
    // PlatformAlloc drops the callback, so the count can be checked just for bitmaps made further
    // down the chain.
    if (c.Made != TPlatformBitmap::CLASS()) {
      b->DOPROGRESS(0.5f);
      EXPECT_EQ(calls, 1) << asked;
    }
    // The plain TDirectBitmap fails this cast and skips the block. For wrappers, equal row
    // pointers prove that the wrapper shows the memory of its inner bitmap and keeps no second
    // copy.
    if (auto* w = dynamic_cast<TSysDirectWrapper*>(b.get())) {
      EXPECT_TRUE(w->OwnsDirect);
      EXPECT_EQ(w->SCANLINE(1), w->Direct->SCANLINE(1));
    }
  }
  ALLOCBITMAP = gBelow;
}

TEST(Bitmap, ConvertAndDuplicate) {
  TRef<TSysBitmap> bgr = test::PatternBitmap(4, 3, PF_BGR8);
  TRef<TBitmap> bgra(CONVERTBITMAP(bgr.get(), PF_BGRA8, TSysBitmap::CLASS()));
  ASSERT_TRUE(bgra);
  // The source has no alpha, so the conversion has to supply 255 while the three colour bytes keep
  // their values.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(test::PixelA(bgra.get(), x, y),
                (TFColorA{PatternByte(x, y, 0), PatternByte(x, y, 1), PatternByte(x, y, 2), 255}));

  // A nil format keeps that of the source, which is why both originals below are expected to
  // duplicate as PF_BGR8.
  TRef<TBitmap> direct(CONVERTBITMAP(bgr.get(), nullptr, TDirectBitmap::CLASS()));
  for (TBitmap* original : {static_cast<TBitmap*>(bgr.get()), direct.get()}) {
    TRef<TBitmap> copy(original->DUPLICATE());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->CLASSTYPE(), original->CLASSTYPE());
    EXPECT_EQ(copy->PixelFormat, PF_BGR8);
    EXPECT_EQ(test::AllBytes(copy.get()), test::AllBytes(bgr.get()));
  }
  // A nil format or class matches anything, and a class also matches its descendants: a
  // TDirectBitmap passes as TBitmap but not as TSysBitmap.
  EXPECT_TRUE(CHECKBITMAPFORMAT(direct.get(), PF_BGR8, TBitmap::CLASS()));
  EXPECT_TRUE(CHECKBITMAPFORMAT(direct.get(), nullptr, nullptr));
  EXPECT_FALSE(CHECKBITMAPFORMAT(direct.get(), PF_BGRA8, nullptr));
  EXPECT_FALSE(CHECKBITMAPFORMAT(direct.get(), nullptr, TSysBitmap::CLASS()));

  CaptureStdout capture;
  EXPECT_EQ(CONVERTBITMAP(nullptr, PF_BGR8, nullptr), nullptr);
  EXPECT_TRUE(StartsWith(capture.Finish(), "Assertion:  at mvBitmap line:153 addr "));
}

TEST(Bitmap, CropSharesRowsAndHoldsItsSource) {
  TRef<TSysBitmap> source = test::PatternBitmap(15, 15, PF_BGRA8);
  // The crop is built with true and gives back one reference when it dies. This extra one is for
  // it to consume; without it the crop would release the reference that the TRef still counts on.
  source->_ADDREF();
  {
    // The rectangle reaches 20 but the source ends at 15, so 15 - 10 = 5 columns and rows remain.
    TRef<TCropBitmap> crop(new TCropBitmap({10, 10, 20, 20}, source.get(), true));
    EXPECT_EQ(crop->Width, 5);
    EXPECT_EQ(crop->Height, 5);
    // Ten columns of 4 bytes give the offset of 40: the crop points into the source's rows, so the
    // fill below must appear in the source at (10, 10).
    EXPECT_EQ(crop->SCANLINE(0), source->SCANLINE(10) + 40);
    crop->FILLRECT({0, 0, 1, 1}, CLA_WHITE);
    EXPECT_EQ(test::PixelA(source.get(), 10, 10), CLA_WHITE);
    // Still two, the TRef's reference and the one handed over, so the constructor adds none of its
    // own.
    EXPECT_EQ(source->GetRefCount(), 2);
  }
  EXPECT_EQ(source->GetRefCount(), 1);

  CaptureStdout capture;
  // The rectangle lies wholly outside the source. The object still exists, but with zero size and
  // nil rows, and with false it takes over no reference.
  TRef<TCropBitmap> empty(new TCropBitmap({20, 20, 30, 30}, source.get(), false));
  EXPECT_TRUE(StartsWith(capture.Finish(), "Assertion: TCropBitmap.Create - Bitmap is Empty at "));
  EXPECT_EQ(empty->Width, 0);
  EXPECT_EQ(empty->Height, 0);
  EXPECT_EQ(empty->SCANLINE(0), nullptr);
}

TEST(Bitmap, ConstructorsWithBadArgumentsLeaveEmptyBitmaps) {
  uint8_t row[12];
  CaptureStdout capture;
  // One row pointer is given for a height of two, so the table is too short for the size asked
  // for.
  TRef<TSysBitmap> shortTable(new TSysBitmap({3, 2}, PF_BGR8, {row}));
  TRef<TSysBitmap> negative(new TSysBitmap({-1, 1}, PF_BGR8, {row}));
  TRef<TSysDirectWrapper> nilDirect(new TSysDirectWrapper(nullptr, false));
  TRef<TDirectBitmap> zero(new TDirectBitmap(0, 4, PF_BGR8));
  // Passing false leaves ownership of the empty bitmap with its own TRef, so it is released once.
  TRef<TSysDirectWrapper> emptyDirect(new TSysDirectWrapper(zero.get(), false));
  std::string out = capture.Finish();
  // Five faulty constructions, five lines of output in total.
  EXPECT_EQ(test::CountLines(out), 5u) << out;
  EXPECT_NE(out.find("Assertion: TSysDirectWrapper.Create - Bitmap not Assigned at "),
            std::string::npos);
  EXPECT_NE(out.find("Assertion: TSysDirectWrapper.Create - Bitmap is Empty at "),
            std::string::npos);
  for (TBitmap* b : std::initializer_list<TBitmap*>{
           shortTable.get(), negative.get(), nilDirect.get(), zero.get(), emptyDirect.get()}) {
    EXPECT_EQ(b->Width, 0);
    EXPECT_EQ(b->Height, 0);
    EXPECT_EQ(b->SCANLINE(0), nullptr);
  }
}

TEST(Bitmap, RowBitmapReadsClipToRowAndBuffer) {
  // Five pixels of 4 bytes make rows of 20 bytes, so the 40-byte buffer below could hold two whole
  // rows.
  TRef<TSysBitmap> b = test::PatternBitmap(5, 2, PF_BGRA8);
  Bytes buf(40, 0xEE);
  EXPECT_EQ(b->GETPIXELS(buf, 4, 3, 1, 10), 8);  // only to the row end
  EXPECT_EQ(Bytes(buf.begin() + 4, buf.begin() + 12), test::RowBytes(b.get(), 1, 3));
  EXPECT_EQ(buf[12], 0xEE);
  // From offset 34 six bytes remain, room for one whole pixel; the result is rounded down to 4
  // bytes rather than splitting the second pixel.
  EXPECT_EQ(b->GETPIXELS(buf, 34, 0, 0, 5), 4);  // only what the buffer holds

  // Typed readers never write past their destination.
  std::vector<TFColorA> two(3, CLA_GREEN);
  // The index counts pixels but the result counts bytes. The span ends after two entries and
  // writing starts at the second, so one pixel fits and the third entry must stay green.
  EXPECT_EQ(b->GETPIXELS32(std::span(two).first(2), 1, 0, 0, 5), 4);
  EXPECT_EQ(two[1], test::PixelA(b.get(), 0, 0));
  EXPECT_EQ(two[2], CLA_GREEN);

  CaptureStdout capture;
  std::vector<TFColor> colours(8);
  EXPECT_EQ(b->GETPIXELS24(colours, 0, 0, 0, 5), 0);  // wrong pixel size
  EXPECT_EQ(b->GETPIXELS32(two, 4, 0, 0, 1), 0);      // index past the end
  EXPECT_EQ(b->GETPIXELS(buf, 0, 0, 2, 1), 0);        // row outside
  EXPECT_EQ(b->GETPIXELS(buf, 41, 0, 0, 1), 0);       // offset outside
  EXPECT_EQ(test::CountLines(capture.Finish()), 4u);
}

TEST(Bitmap, DirectBitmapReadsCheckTheirArguments) {
  TRef<TBitmap> b(
      CONVERTBITMAP(test::PatternBitmap(4, 2, PF_BGRA8).get(), nullptr, TDirectBitmap::CLASS()));
  Bytes buf(16);
  // Nine pixels are asked for, but three remain from column 1. The count is cut to the row before
  // the buffer is checked, so 12 bytes fit exactly behind offset 4.
  EXPECT_EQ(b->GETPIXELS(buf, 4, 1, 1, 9), 12);
  EXPECT_EQ(Bytes(buf.begin() + 4, buf.end()), test::RowBytes(b.get(), 1, 1));
  std::vector<TFColorA> px(2);
  EXPECT_EQ(b->GETPIXELS32(px, 0, 2, 0, 2), 8);
  EXPECT_EQ(px[1], test::PixelA(b.get(), 3, 0));

  // Unlike the row bitmap in the test above, which shortens a read to what the buffer holds,
  // TDirectBitmap refuses it: three pixels need 12 bytes, offset 8 leaves 8, and the call returns
  // 0 with a message.
  struct Case {
    std::function<int32_t()> Call;
    const char* Message;
  } cases[] = {
      {[&] { return b->GETPIXELS(buf, 0, 4, 0, 1); }, ".GetPixels (X,Y) out of Bitmap.Size"},
      {[&] { return b->GETPIXELS(buf, -1, 0, 0, 1); }, ".GetPixels - Offset out of Bounds"},
      {[&] { return b->GETPIXELS(buf, 8, 0, 0, 3); },
       ".GetPixels - Not Enought Pixel Buffer Space"},
      {[&] { return b->GETPIXELS32(px, 0, 0, 2, 1); }, ".GetPixels32 out of Bitmap.Size"},
      {[&] { return b->GETPIXELS32(px, 1, 0, 0, 2); }, ".GetPixels32 - Out of Pixel Buffer Bounds"},
  };
  for (const Case& c : cases) {
    CaptureStdout capture;
    EXPECT_EQ(c.Call(), 0) << c.Message;
    EXPECT_TRUE(StartsWith(capture.Finish(), std::string("Assertion: TDirectBitmap") + c.Message))
        << c.Message;
  }
}

TEST(Bitmap, AssignPixelsClipsConvertsAndPremultiplies) {
  TRef<TSysBitmap> src(ALLOCSYSBITMAP(2, 1, PF_BGRA8));
  test::SetPixelA(src.get(), 0, 0, {255, 255, 255, 128});
  test::SetPixelA(src.get(), 1, 0, {10, 20, 30, 0});
  // Premultiply picks the divisor. For 255 at alpha 128, 256 gives 255 x 128 / 256 = 127 with the
  // fraction dropped, 255 gives exactly 128, and 0 copies the colours as they are. Alpha 0 clears
  // the colour in both premultiplying modes.
  struct Case {
    TPixelFormat* Dst;
    int32_t Premultiply;
    Bytes Expected;
  } cases[] = {
      {PF_BGRA8, 0, {255, 255, 255, 128, 10, 20, 30, 0}},
      {PF_BGRA8, 256, {127, 127, 127, 128, 0, 0, 0, 0}},
      {PF_BGRA8, 255, {128, 128, 128, 128, 0, 0, 0, 0}},
      {PF_RGBA8, 256, {127, 127, 127, 128, 0, 0, 0, 0}},
      // Formats without alpha, or not of four bytes, are never premultiplied.
      {PF_BGR8, 255, {255, 255, 255, 10, 20, 30}},
      {PF_ALPHA8, 256, {128, 0}},
  };
  for (const Case& c : cases) {
    TRef<TSysBitmap> dst(ALLOCSYSBITMAP(2, 1, c.Dst));
    dst->ASSIGNPIXELS(src->BOUNDS(), src.get(), {0, 0}, c.Premultiply);
    EXPECT_EQ(test::AllBytes(dst.get()), c.Expected) << c.Dst->Name << " " << c.Premultiply;
  }

  TRef<TSysBitmap> pattern = test::PatternBitmap(4, 4, PF_BGR8);
  TRef<TSysBitmap> dst(ALLOCSYSBITMAP(3, 3, PF_BGR8));
  // Source column -1 is placed at destination column -2, so source x is destination x + 1.
  // Destination columns 0 and 1 thus take source columns 1 and 2, column 2 is beyond the right
  // edge 3, and source row 1 lands on row 2, the last one.
  dst->ASSIGNPIXELS({-1, 1, 3, 9}, pattern.get(), {-2, 2}, 0);
  // Only source columns 1-2 of row 1 land inside, at destination (0, 2).
  EXPECT_EQ(test::RowBytes(dst.get(), 1), Bytes(9, 0));
  EXPECT_EQ(test::RowBytes(dst.get(), 2, 0, 2), test::RowBytes(pattern.get(), 1, 1, 2));
  EXPECT_EQ(test::RowBytes(dst.get(), 2, 2, 1), Bytes(3, 0));

  CaptureStdout capture;
  TRef<TSysBitmap> untouched(ALLOCSYSBITMAP(2, 1, PF_BGRA8));
  // 128 is none of the accepted values 0, 255 and 256, so the call reports it and must leave the
  // destination as it was.
  untouched->ASSIGNPIXELS(src->BOUNDS(), src.get(), {0, 0}, 128);
  EXPECT_TRUE(StartsWith(capture.Finish(), "Assertion: Invalid APremultiply parameter Value at "));
  EXPECT_EQ(test::AllBytes(untouched.get()), Bytes(8, 0));
}

TEST(Bitmap, AssignPixelsReportsProgressAndStops) {
  TRef<TSysBitmap> src = test::PatternBitmap(2, 4, PF_BGR8);
  // The index of the progress call that answers false; -1 matches no call, so that copy runs to
  // its end.
  for (int stopAt : {0, 2, -1}) {
    TRef<TSysBitmap> dst(ALLOCSYSBITMAP(2, 4, PF_BGRA8));
    std::vector<float> seen;
    dst->OnProgress = [&](float f) {
      seen.push_back(f);
      // The value was already pushed, so size - 1 is the index of the current call.
      return int(seen.size()) - 1 != stopAt;
    };
    dst->ASSIGN(src.get());
    // Progress is asked before a row is copied, so a stop at call 2 leaves rows 0 and 1 written
    // and a stop at call 0 leaves none.
    int rowsCopied = stopAt < 0 ? 4 : stopAt;
    for (int32_t y = 0; y < 4; ++y)
      EXPECT_EQ(test::PixelA(dst.get(), 0, y).A, y < rowsCopied ? 255 : 0) << stopAt << y;
    if (stopAt < 0) {
      // Each report is the row number over the height of 4. The copy itself does not end with a
      // report of 1.
      EXPECT_EQ(seen, (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
    }
  }
}

TEST(Bitmap, AssignPixelsFromABitmapWithoutRows) {
  TRef<TCompoundBitmap> compound(new TCompoundBitmap(3, 1, PF_BGR8));
  // Detach gives up the TRef's reference and true makes the compound its owner, so the item is not
  // released twice.
  compound->ADDITEM(test::PatternBitmap(3, 1, PF_BGR8).Detach(), true, 0, 0);
  TRef<TSysBitmap> dst(ALLOCSYSBITMAP(3, 1, PF_BGRA8));
  dst->ASSIGN(compound.get());
  EXPECT_EQ(test::PixelA(dst.get(), 2, 0),
            (TFColorA{PatternByte(2, 0, 0), PatternByte(2, 0, 1), PatternByte(2, 0, 2), 255}));
  CaptureStdout capture;
  compound->ASSIGN(dst.get());  // has no rows to write
  EXPECT_EQ(test::CountLines(capture.Finish()), 1u);
}

TEST(Bitmap, FillRectClipsAndConverts) {
  for (TBitmapClass cls : {TSysBitmap::CLASS(), TDirectBitmap::CLASS()}) {
    TRef<TBitmap> b(ALLOCBITMAP(2000, 3, PF_BGRA8, cls, nullptr, {}));
    int reports = 0;
    // The comma expression adds one just for the final report of 1.0 and then returns true, so
    // intermediate reports neither count nor stop the fill.
    b->OnProgress = [&](float f) { return reports += f == 1.0f, true; };
    // Columns are clipped to 0-2000 and the bottom edge is exclusive, so exactly row 1 is filled.
    b->FILLRECT({-5, 1, 2005, 2}, {1, 2, 3, 4});
    EXPECT_EQ(reports, 1);
    Bytes filled;
    for (int i = 0; i < 2000; ++i) filled.insert(filled.end(), {1, 2, 3, 4});
    EXPECT_EQ(test::RowBytes(b.get(), 1), filled);
    EXPECT_EQ(test::RowBytes(b.get(), 0), Bytes(8000, 0));
    EXPECT_EQ(test::RowBytes(b.get(), 2), Bytes(8000, 0));
    // This rectangle starts at the right edge and the next is inverted. Both come out empty, so
    // they write nothing and send no final report.
    b->FILLRECT({2000, 0, 2100, 3}, CLA_WHITE);
    b->FILLRECT({5, 5, 1, 1}, CLA_WHITE);
    EXPECT_EQ(test::RowBytes(b.get(), 0), Bytes(8000, 0));
    EXPECT_EQ(reports, 1);
  }
  TRef<TSysBitmap> b565(ALLOCSYSBITMAP(3, 2, PF_RGB565));
  b565->FILLRECT({1, 1, 3, 2}, FCOLORA(255, 0, 0, 255));
  // Rows take 3 x 2 = 6 bytes. Full intensity of 255 shrinks to 31 in the low five bits, stored
  // low byte first as 0x1F, 0, at columns 1 and 2 of row 1.
  EXPECT_EQ(test::AllBytes(b565.get()), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0, 0x1F, 0}));
}

TEST(Bitmap, CommonRectangle) {
  TRef<TSysBitmap> src(ALLOCSYSBITMAP(10, 10, PF_BGR8));
  TRef<TSysBitmap> dst(ALLOCSYSBITMAP(6, 4, PF_BGR8));
  // Cutting one side moves the other by the same amount: {-2, -1, 3, 3} loses two columns and one
  // row, so the point goes from (0, 0) to (2, 1). In the last case point plus width does not fit
  // in 32 bits, and must still count as no overlap.
  struct Case {
    TRect Rect;
    TPoint Point;
    bool Overlaps;
    TRect ClippedRect;
    TPoint ClippedPoint;
  } cases[] = {
      {{0, 0, 10, 10}, {0, 0}, true, {0, 0, 6, 4}, {0, 0}},
      {{-2, -1, 3, 3}, {0, 0}, true, {0, 0, 3, 3}, {2, 1}},
      {{2, 2, 8, 8}, {-1, -3}, true, {3, 5, 8, 8}, {0, 0}},
      {{0, 0, 10, 10}, {6, 0}, false, {}, {}},
      {{10, 0, 12, 2}, {0, 0}, false, {}, {}},
      {{0, 0, 2, 2}, {INT32_MAX, 0}, false, {}, {}},
  };
  for (const Case& c : cases) {
    // The call changes rectangle and point in place, so it works on copies. Their values are not
    // examined when there is no overlap.
    TRect r = c.Rect;
    TPoint p = c.Point;
    ASSERT_EQ(GETCOMMONRECT(r, src.get(), p, dst.get()), c.Overlaps) << c.Rect.Left;
    if (!c.Overlaps) continue;
    EXPECT_EQ(r, c.ClippedRect);
    EXPECT_EQ(p, c.ClippedPoint);
  }
}

TEST(Bitmap, Premultiplication) {
  // The last pixel shows that alpha 255 is left alone: 1 x 255 / 256 would otherwise drop to 0 in
  // the 256 variant.
  std::vector<TFColorA> row{{255, 255, 255, 128}, {9, 9, 9, 0}, {1, 2, 3, 255}};
  auto a = row, b = row;
  PREMUL256(a, 3);
  PREMUL255(b, 3);
  EXPECT_EQ(a, (std::vector<TFColorA>{{127, 127, 127, 128}, {0, 0, 0, 0}, {1, 2, 3, 255}}));
  EXPECT_EQ(b, (std::vector<TFColorA>{{128, 128, 128, 128}, {0, 0, 0, 0}, {1, 2, 3, 255}}));
  CaptureStdout capture;
  // The count exceeds the three pixels of the row and is reported.
  PREMUL256(a, 4);
  EXPECT_EQ(test::CountLines(capture.Finish()), 1u);
}

// Allocators leave memory uncleared only where the source's copy writes every pixel: what a
// smaller source or a copy stopped by its progress callback leaves out must still be zero.
TEST(Bitmap, AllocatedFromASourceIsZeroWhereTheCopyDidNotReach) {
  TRef<TSysBitmap> source = test::PatternBitmap(40, 30, PF_BGR8);
  struct Case {
    const char* Name;
    int32_t Width, Height;
    int32_t RowsCopied;  // rows of the source that reach the new bitmap
    int32_t StopAfter;   // progress calls answered true, -1 = no callback
  } cases[] = {
      {"whole", 40, 30, 30, -1},
      {"larger than the source", 52, 34, 30, -1},
      {"stopped after 7 rows", 40, 30, 7, 7},
  };
  for (TBitmapClass cls : {TDirectBitmap::CLASS(), TSysBitmap::CLASS()}) {
    for (const Case& c : cases) {
      // Freed memory full of a non-zero byte, for the new bitmap to be given.
      { std::vector<uint8_t> dirty(size_t(c.Width) * c.Height * 4, 0xAB); }
      int32_t calls = 0;
      TOnBitmapProgress progress;
      // The answers to calls 0-6 are true and the eighth is false. As one call precedes each row,
      // seven rows are copied.
      if (c.StopAfter >= 0) progress = [&](float) { return calls++ < c.StopAfter; };
      TRef<TBitmap> made(ALLOCBITMAP(c.Width, c.Height, PF_BGRA8, cls, source.get(), progress));
      ASSERT_TRUE(made) << c.Name;
      for (int32_t y = 0; y < c.Height; ++y)
        for (int32_t x = 0; x < c.Width; ++x) {
          // The source is 40 pixels wide, so the larger bitmap must be zero in columns 40-51 and
          // rows 30-33. Copied pixels have alpha 255, which tells them from untouched ones.
          const TFColorA want =
              x < 40 && y < c.RowsCopied
                  ? TFColorA{PatternByte(x, y, 0), PatternByte(x, y, 1), PatternByte(x, y, 2), 255}
                  : TFColorA{0, 0, 0, 0};
          ASSERT_EQ(test::PixelA(made.get(), x, y), want) << c.Name << " at " << x << ", " << y;
        }
    }
  }
}

TEST(FastDib, RowsArePaddedAndStoredBottomUp) {
  // Row bytes round up to a multiple of four: three 24-bit pixels take 9 and become 12. A 15-bit
  // pixel occupies two bytes, so a width of 1 gives 4.
  struct Case {
    int32_t Width, Bpp, Stride;
    TPixelFormat* Format;
  } cases[] = {
      {3, 24, 12, PF_BGR8},  {5, 8, 8, PF_GRAY8},  {1, 15, 4, PF_RGB555},
      {3, 16, 8, PF_RGB565}, {2, 32, 8, PF_BGRA8},
  };
  for (const Case& c : cases) {
    auto* dib = new TFastDIB(c.Width, 3, c.Bpp);
    EXPECT_EQ(dib->Stride, c.Stride) << c.Bpp;
    EXPECT_EQ(dib->Bits.size(), size_t(3 * c.Stride));
    // True hands the DIB to the view, so the test does not delete it.
    TRef<TDibBitmap> view(GETDIBBITMAP(dib, true));
    EXPECT_EQ(view->PixelFormat, c.Format);
    // The top row is the last one in memory, two strides from the start for a height of 3.
    EXPECT_EQ(view->SCANLINE(0), dib->Bits.data() + 2 * c.Stride);
    EXPECT_EQ(view->SCANLINE(2), dib->Bits.data());
  }
  CaptureStdout capture;
  EXPECT_EQ(GETDIBBITMAP(new TFastDIB(4, 4, 4), true), nullptr);
  EXPECT_EQ(test::CountLines(capture.Finish()), 2u);
}

TEST(CompoundBitmap, LaterItemsOverwriteEarlierOnes) {
  TRef<TCompoundBitmap> c(new TCompoundBitmap(6, 2, PF_GRAY8));
  auto gray = [](int32_t w, int32_t h, uint8_t v) {
    TSysBitmap* b = ALLOCSYSBITMAP(w, h, PF_GRAY8);
    // For PF_GRAY8 the stored byte comes from the fourth member of the colour.
    b->FILLRECT(b->BOUNDS(), {0, 0, 0, v});
    return b;
  };
  c->ADDITEM(gray(4, 2, 1), true, 0, 0);
  c->ADDITEM(gray(3, 1, 2), true, 2, 1);
  // An item without a bitmap is skipped when reading but still takes a place in the list.
  c->ADDITEM(nullptr, false, 0, 0);
  // Nine pixels placed at -8 leave just the last one inside, at column 0.
  c->ADDITEM(gray(9, 1, 3), true, -8, 0);
  Bytes buf(8, 0xEE);
  // Nothing covers columns 4 and 5. They count in the result of 6, but their buffer bytes keep the
  // old 0xEE.
  EXPECT_EQ(c->GETPIXELS(buf, 1, 0, 0, 6), 6);
  EXPECT_EQ(buf, (Bytes{0xEE, 3, 1, 1, 1, 0xEE, 0xEE, 0xEE}));
  buf.assign(8, 0xEE);
  EXPECT_EQ(c->GETPIXELS(buf, 0, 1, 1, 9), 8);  // cut to the buffer
  EXPECT_EQ(buf, (Bytes{1, 2, 2, 2, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(c->GETPIXELS8(buf, 0, 0, 0, 1), 0);
  c->CLEAR();
  // CLEAR drops the bitmaps but keeps the four entries, the nil one included.
  EXPECT_EQ(c->GETCOUNT(), 4);
  EXPECT_EQ(c->GETITEM(0).Bitmap, nullptr);
}

}  // namespace
}  // namespace sp
