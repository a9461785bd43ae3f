/*
 * Checks colour profiles and the conversion of single colours from sRGB into a profile through a
 * lookup volume with 32 steps per channel. A fake function is installed in COLORTRANSFORMFUNC, so
 * the tests can count the requests for a transform and choose between none, one that changes
 * nothing and one that inverts. The fixture resets those switches, the function and the default
 * profile around each of its tests, since all three are global state. The last test works on the
 * volume bitmap alone and needs no fixture.
 */
#include "imaging/colour/mvColorProfile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/colour/ColorVolume.h"
#include "imaging/colour/MVCOLORPROFILERES.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {
namespace {

// Fake colour management: counts the requests and answers with the transform it is told to.
struct TFakeCms {
  static inline int Requests = 0;
  static inline bool Answer = false;
  static inline bool Invert = false;
};

class TFakeTransform : public TColorTransform {
 public:
  using TColorTransform::TColorTransform;
  // Works in place on the three colour bytes of each pixel. Run over an identity volume with
  // Invert set, it leaves the inverted table, in which 247 has become 8.
  void APPLYPROFILE(TSysBitmap* bitmap) override {
    if (!TFakeCms::Invert) return;
    for (int32_t y = 0; y < bitmap->Height; ++y)
      for (int32_t i = 0; i < bitmap->Width * 3; ++i)
        bitmap->SCANLINE(y)[i] = uint8_t(255 - bitmap->SCANLINE(y)[i]);
  }
};

// The request is counted before the answer is chosen, so a nil answer counts too. A new transform
// comes with one reference, which the caller has to release.
TColorTransform* FakeTransformFunc(TColorProfile* source, TColorProfile* dest) {
  ++TFakeCms::Requests;
  return TFakeCms::Answer ? new TFakeTransform(source, dest) : nullptr;
}

class ColorProfile : public testing::Test {
 protected:
  void SetUp() override {
    Saved = std::exchange(COLORTRANSFORMFUNC, FakeTransformFunc);
    TFakeCms::Requests = 0;
    TFakeCms::Answer = false;
    TFakeCms::Invert = false;
  }
  void TearDown() override {
    COLORTRANSFORMFUNC = Saved;
    // The default profile holds a counted reference; left in place, a profile set by one test
    // would decide the target colours of the next.
    SETDEFCOLORPROFILE(nullptr, true);
  }
  TRef<TColorProfile> NewProfile(const char16_t* name) {
    return TRef<TColorProfile>(MAKECOLORPROFILE("data", name));
  }
  TColorTransformFunc Saved = nullptr;
};

TEST_F(ColorProfile, BuiltInProfilesAreNamedAndSrgbDataIsRecognised) {
  EXPECT_EQ(SRGB->Name, u"sRGB");
  EXPECT_EQ(YUVSRGB->Name, u"YUVsRGB");
  EXPECT_EQ(ADOBERGB->Name, u"AdobeRGB");
  EXPECT_EQ(FUNKYRGB->Name, u"FunkyRGB");
  EXPECT_NE(SRGB, YUVSRGB);
  // Two separate objects share the same ICC data, so the data does not tell them apart.
  EXPECT_EQ(YUVSRGB->Data, SRGB->Data);
  for (TColorProfile* p : {SRGB, ADOBERGB, FUNKYRGB}) {
    // An ICC header takes 128 bytes and the tag count 4 more. The size check also keeps the read
    // at offset 36 inside the data.
    ASSERT_GE(p->Data.size(), 132u);
    EXPECT_EQ(std::memcmp(p->Data.data() + 36, "acsp", 4), 0) << "ICC signature";
  }

  const int32_t refs = SRGB->GetRefCount();
  // Recognised sRGB data gives back the shared SRGB object with one more reference, not a new
  // profile, and the name passed in has no effect on it.
  TRef<TColorProfile> same(COLORPROFILEDATA2COLORPROFILE(SRGB_ICM, u"photo.jpg"));
  EXPECT_EQ(same.get(), SRGB);
  EXPECT_EQ(SRGB->GetRefCount(), refs + 1);

  // The sRGB text sits at offset 520, in bytes 520 to 536 of 600. That far into the data it must
  // not count as sRGB, so a new profile with the given name and all the bytes is expected.
  std::string late(600, 'x');
  late.replace(520, 17, "sRGB IEC61966-2.1");
  const std::span<const uint8_t> lateBytes(reinterpret_cast<const uint8_t*>(late.data()),
                                           late.size());
  TRef<TColorProfile> other(COLORPROFILEDATA2COLORPROFILE(lateBytes, u"photo.jpg"));
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), SRGB);
  EXPECT_EQ(other->Name, u"photo.jpg");
  EXPECT_EQ(other->Data.size(), 600u);
  TRef<TColorProfile> adobe(COLORPROFILEDATA2COLORPROFILE(ADOBERGB1998_ICC, u"a"));
  EXPECT_NE(adobe.get(), SRGB);
  EXPECT_EQ(COLORPROFILEDATA2COLORPROFILE({}, u"empty"), nullptr);
}

TEST_F(ColorProfile, DefaultProfileAndTransformRequests) {
  EXPECT_EQ(DEFCOLORPROFILE(), SRGB);
  TFakeCms::Answer = true;
  // Equal profiles need no conversion. Two nils stand for sRGB as source and the default as
  // target, which is still sRGB here, so neither call may reach the fake although it is ready to
  // answer.
  EXPECT_EQ(GETCOLORTRANSFORM(SRGB, SRGB), nullptr);
  EXPECT_EQ(GETCOLORTRANSFORM(nullptr, nullptr), nullptr);
  EXPECT_EQ(TFakeCms::Requests, 0);

  auto display = NewProfile(u"Display");
  SETDEFCOLORPROFILE(display.get(), false);
  EXPECT_EQ(DEFCOLORPROFILE(), display.get());
  // One reference is held by the test and one by the default; the transform below adds a third for
  // as long as it lives.
  EXPECT_EQ(display->GetRefCount(), 2);
  TRef<TColorTransform> t(GETCOLORTRANSFORM(nullptr, nullptr));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Source, SRGB);
  EXPECT_EQ(t->Dest, display.get());
  EXPECT_EQ(display->GetRefCount(), 3);
  t.Reset();
  SETDEFCOLORPROFILE(nullptr, true);
  EXPECT_EQ(display->GetRefCount(), 1);

  COLORTRANSFORMFUNC = nullptr;
  EXPECT_EQ(GETCOLORTRANSFORM(SRGB, ADOBERGB), nullptr);
}

TEST_F(ColorProfile, TransformIsAskedOncePerProfileEvenWhenItAnswersNil) {
  auto p = NewProfile(u"P");
  const TFColor c = FCOLOR(10, 200, 77);
  // Without a transform the colour comes back unchanged. LUTTried remembers the failed attempt, so
  // the second call does not ask again.
  EXPECT_EQ(SRGB2PROFILECOLOR(p.get(), c), c);
  EXPECT_EQ(SRGB2PROFILECOLOR(p.get(), c), c);
  EXPECT_EQ(TFakeCms::Requests, 1);
  EXPECT_TRUE(p->LUTTried);
  EXPECT_EQ(p->LUT, nullptr);

  TFakeCms::Answer = true;
  auto q = NewProfile(u"Q");
  SRGB2PROFILECOLOR(q.get(), c);
  SRGB2PROFILECOLOR(q.get(), c);
  // One request for P and one for Q: the second call for Q reuses its stored LUT.
  EXPECT_EQ(TFakeCms::Requests, 2);
  EXPECT_NE(q->LUT, nullptr);
}

TEST_F(ColorProfile, IdentityVolumeInterpolatesWithinOneStep) {
  TFakeCms::Answer = true;
  auto p = NewProfile(u"Identity");
  // Red rises while green falls, so both channels meet all 256 values. Blue stays on the first
  // lattice entry and has to be exact.
  for (int32_t v = 0; v < 256; ++v) {
    const TFColor out = SRGB2PROFILECOLOR(p.get(), FCOLOR(uint8_t(v), uint8_t(255 - v), 0));
    EXPECT_LE(std::abs(out.R - v), 1) << v;
    EXPECT_LE(std::abs(out.G - (255 - v)), 1) << v;
    EXPECT_EQ(out.B, 0);
  }
  EXPECT_EQ(SRGB2PROFILECOLOR(p.get(), FCOLOR(255, 255, 255)), FCOLOR(255, 255, 255));
  EXPECT_EQ(SRGB2PROFILECOLOR(p.get(), FCOLOR(0, 0, 0)), FCOLOR(0, 0, 0));
}

TEST_F(ColorProfile, HandWorkedInterpolation) {
  // 128 → coordinate 128 × 7967 = 15 + 36736/65536, between lattice values 123 and 132:
  // (123 × 28800 + 132 × 36736 + 32767) >> 16 = 128. 255 → 30 + 65505/65536, between 247 and
  // 255: (247 × 31 + 255 × 65505 + 32767) >> 16 = 255.
  TFakeCms::Answer = true;
  auto identity = NewProfile(u"Identity");
  EXPECT_EQ(SRGB2PROFILECOLOR(identity.get(), FCOLOR(128, 0, 255)), FCOLOR(128, 0, 255));
  // Inverted table: (132 × 28800 + 123 × 36736 + 32767) >> 16 = 127; 0 reads one entry (255);
  // (8 × 31 + 0 × 65505 + 32767) >> 16 = 0. 8 → 0 + 63736/65536 between 255 and 247:
  // (255 × 1800 + 247 × 63736 + 32767) >> 16 = 247; 33 → 4 + 767/65536 between 222 and 214: 222.
  TFakeCms::Invert = true;
  auto inverted = NewProfile(u"Inverted");
  EXPECT_EQ(SRGB2PROFILECOLOR(inverted.get(), FCOLOR(128, 0, 255)), FCOLOR(127, 255, 0));
  EXPECT_EQ(SRGB2PROFILECOLOR(inverted.get(), FCOLOR(8, 33, 255)), FCOLOR(247, 222, 0));
}

TEST_F(ColorProfile, NilProfileUsesTheDefault) {
  TFakeCms::Answer = true;
  TFakeCms::Invert = true;
  auto display = NewProfile(u"Display");
  SETDEFCOLORPROFILE(display.get(), false);
  // The volume ends up in the default profile itself, as the LUT check below shows.
  EXPECT_EQ(SRGB2PROFILECOLOR(nullptr, FCOLOR(0, 255, 0)), FCOLOR(255, 0, 255));
  EXPECT_NE(display->LUT, nullptr);
}

TEST(ColorVolume, IdentityAndAddIdentity) {
  EXPECT_EQ(VOLUMEVALUE(0), 0);
  // The values fit k × 255 / 31 rounded to nearest: 1 gives 8.2 → 8 and 4 gives 32.9 → 33.
  EXPECT_EQ(VOLUMEVALUE(1), 8);
  EXPECT_EQ(VOLUMEVALUE(4), 33);
  EXPECT_EQ(VOLUMEVALUE(31), 255);
  TRef<TSysBitmap> identity(ALLOCSYSBITMAP(VOLUMEWIDTH, VOLUMEHEIGHT, PF_BGR8));
  SETIDENTITYVOL24(identity.get());
  // Column k of row 32 i + j: blue f(i), green f(j), red f(k).
  const uint8_t* p = identity->SCANLINE(32 * 4 + 1) + 3 * 31;
  EXPECT_EQ(p[0], 33);
  EXPECT_EQ(p[1], 8);
  EXPECT_EQ(p[2], 255);

  TRef<TSysBitmap> table(ALLOCSYSBITMAP(VOLUMEWIDTH, VOLUMEHEIGHT, PF_BGR8));
  table->FILLRECT(table->BOUNDS(), {0, 0, 0, 0});
  table->SCANLINE(32 * 4 + 1)[3 * 31 + 0] = 230;  // wraps: 230 + 33 = 263 → 7
  table->SCANLINE(32 * 4 + 1)[3 * 31 + 1] = 2;
  ADDIDENTITY(table.get());
  p = table->SCANLINE(32 * 4 + 1) + 3 * 31;
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[1], 10);
  EXPECT_EQ(p[2], 255);
  // With the two altered bytes set back, the zero-filled table plus the identity must equal the
  // identity in each row of 32 × 3 = 96 bytes.
  table->SCANLINE(32 * 4 + 1)[3 * 31 + 0] = 33;
  table->SCANLINE(32 * 4 + 1)[3 * 31 + 1] = 8;
  for (int32_t y = 0; y < VOLUMEHEIGHT; ++y)
    ASSERT_EQ(std::memcmp(table->SCANLINE(y), identity->SCANLINE(y), 96), 0) << y;
  EXPECT_TRUE(ISVOLUMEBITMAP(table.get()));
  TRef<TSysBitmap> wrong(ALLOCSYSBITMAP(32, 1023, PF_BGR8));
  EXPECT_FALSE(ISVOLUMEBITMAP(wrong.get()));
}

}  // namespace
}  // namespace sp
