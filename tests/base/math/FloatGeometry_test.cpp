/*
 * Checks the single-precision vector, rectangle and basis functions, with most weight on the
 * places where rounding decides the outcome. One threshold runs through it: ISREVERSIBLE tells
 * whether a value may be divided by, and the normalising functions and _3DINITBASIS are tried on
 * both sides of it. Intermediate results are expected in extended precision and are rounded only
 * when stored. Comparisons are exact where the result can be represented, and tolerant otherwise.
 */
#include "base/math/FloatGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace sp {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// std::to_string prints six decimals, so edges that differ by less look the same in a failure
// message.
std::string Text(const TFloatRect& r) {
  return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " +
         std::to_string(r.Right) + ", " + std::to_string(r.Bottom) + ")";
}

TEST(IsReversible, ThresholdSitsBetweenTwoNeighbouringSingles) {
  // The two bit patterns differ by one, so no single lies between them. Both are subnormal; a mode
  // that flushes such values to zero would break these checks.
  const float below = std::bit_cast<float>(0x002006CDu);  // the largest single under the threshold
  const float above = std::bit_cast<float>(0x002006CEu);
  // Comparing in TExtended keeps the threshold unrounded; as a single it would be equal to the
  // value above it.
  ASSERT_LT(static_cast<TExtended>(below), REVERSIBLE_THRESHOLD);
  ASSERT_GT(static_cast<TExtended>(above), REVERSIBLE_THRESHOLD);

  struct Case {
    float X;
    bool Reversible;
  };
  // Only the magnitude counts, so each sign gives the same answer. Infinity is accepted and NaN is
  // not.
  const Case cases[] = {
      {0.0f, false},
      {-0.0f, false},
      {below, false},
      {-below, false},
      {above, true},
      {-above, true},
      // The threshold written as a single literal rounds up to the first reversible value.
      {2.9411764705882355e-39f, true},
      {1e-38f, true},
      {-1e-38f, true},
      {INF, true},
      {-INF, true},
      {std::numeric_limits<float>::quiet_NaN(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ISREVERSIBLE(c.X), c.Reversible)
        << c.X << " bits " << std::hex << std::bit_cast<uint32_t>(c.X);
}

TEST(Normalize, LeavesVectorsTooShortToDivideByUnchanged) {
  const float tiny = std::bit_cast<float>(0x002006CDu);
  T3DVector null = NORMALIZE3DVECTOR(NULL3DVECTOR);
  EXPECT_TRUE(null.X == 0 && null.Y == 0 && null.Z == 0);
  // The length of this vector is tiny itself, just under the threshold, so it is returned as it is
  // rather than scaled to length 1.
  T3DVector small = NORMALIZE3DVECTOR({tiny, 0, 0});
  EXPECT_EQ(small.X, tiny);
  // Here the vector is long enough, but the length passed in is not; the function goes by the
  // length it is given.
  TFlatVector same = NORMALIZEFLATVECTORBY({3, 4}, tiny);
  EXPECT_TRUE(same.X == 3 && same.Y == 4);
  TFlatVector byZero = NORMALIZEFLATVECTORBY({3, 4}, 0);
  EXPECT_TRUE(byZero.X == 3 && byZero.Y == 4);
}

TEST(Normalize, ScalesToUnitLength) {
  // The length is 13, since 9 + 16 + 144 = 169.
  T3DVector v = NORMALIZE3DVECTOR({3, 4, 12});
  EXPECT_FLOAT_EQ(v.X, 3.0f / 13);
  EXPECT_FLOAT_EQ(v.Y, 4.0f / 13);
  EXPECT_FLOAT_EQ(v.Z, 12.0f / 13);
  // The caller supplies the length, here 5 for (3, -4), and each component is divided by it, which
  // keeps its sign.
  TFlatVector f = NORMALIZEFLATVECTORBY({3, -4}, 5);
  EXPECT_FLOAT_EQ(f.X, 0.6f);
  EXPECT_FLOAT_EQ(f.Y, -0.8f);
}

TEST(NormalizeMaxCatet, LargerComponentBecomesPlusOrMinusOne) {
  struct Case {
    TFlatVector In, Out;
  };
  const float tiny = std::bit_cast<float>(0x002006CDu);
  // Both components are divided by the larger magnitude: (-4, 2) is divided by 4 and gives (-1,
  // 0.5). With equal magnitudes both become plus or minus one, and vectors under the threshold
  // stay unchanged.
  const Case cases[] = {
      {{-4, 2}, {-1, 0.5f}}, {{2, -8}, {0.25f, -1}},         {{-3, 3}, {-1, 1}},
      {{0, 0}, {0, 0}},      {{tiny, -tiny}, {tiny, -tiny}},
  };
  for (const Case& c : cases) {
    TFlatVector r = NORMALIZEMAXCATET(c.In);
    EXPECT_TRUE(r.X == c.Out.X && r.Y == c.Out.Y)
        << "(" << c.In.X << ", " << c.In.Y << ") gave (" << r.X << ", " << r.Y << ")";
  }
}

TEST(IntersectFloatRect, EmptyIntersectionGivesTheEmptyRectangle) {
  struct Case {
    const char* Name;
    TFloatRect A, B;
    bool NotEmpty;
    TFloatRect Expected;
  };
  // Rectangles that only share an edge intersect in zero width or height, which counts as empty.
  const Case cases[] = {
      {"overlapping", {0, 0, 10, 10}, {5, -5, 20, 8}, true, {5, 0, 10, 8}},
      {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
      {"disjoint", {0, 0, 10, 10}, {20, 20, 30, 30}, false, EMPTYFLOATRECT},
      {"touching vertically", {0, 0, 10, 10}, {10, 0, 20, 10}, false, EMPTYFLOATRECT},
      {"touching horizontally", {0, 0, 10, 10}, {0, 10, 10, 20}, false, EMPTYFLOATRECT},
      {"with an empty one", {0, 0, 10, 10}, {5, 5, 5, 6}, false, EMPTYFLOATRECT},
  };
  for (const Case& c : cases) {
    // The destination is written in the empty case too, so a caller that ignores the return value
    // finds EMPTYFLOATRECT and not its old contents.
    TFloatRect dst = NULLFLOATRECT;
    EXPECT_EQ(INTERSECTFLOATRECT(dst, c.A, c.B), c.NotEmpty) << c.Name;
    EXPECT_TRUE(ISEQUALFLOATRECTS(dst, c.Expected)) << c.Name << ": " << Text(dst);
  }
  // Checked by bits because decimal text could hide a change: Left is close to the largest single
  // and Bottom is the smallest positive one.
  EXPECT_EQ(std::bit_cast<uint32_t>(EMPTYFLOATRECT.Left), 0x7F7FC99Eu);
  EXPECT_EQ(std::bit_cast<uint32_t>(EMPTYFLOATRECT.Bottom), 0x00000001u);
  EXPECT_TRUE(ISFLOATRECTEMPTY(EMPTYFLOATRECT));
}

TEST(IntersectFloatRect, DestinationMayBeAnArgument) {
  // Destination and first argument are the same object, so no edge may be overwritten while it is
  // still needed.
  TFloatRect r{0, 0, 10, 10};
  EXPECT_TRUE(INTERSECTFLOATRECT(r, r, {5, 5, 20, 20}));
  EXPECT_TRUE(ISEQUALFLOATRECTS(r, {5, 5, 10, 10})) << Text(r);
}

TEST(OffsetFloatRect, MovesHorizontalEdgesByDxAndVerticalByDy) {
  TFloatRect r{1, 2, 3, 4};
  // The first distance is added to Left and Right, the second to Top and Bottom: 1 + 10 = 11 and 2
  // - 0.5 = 1.5.
  EXPECT_TRUE(OFFSETFLOATRECT(r, 10, -0.5));
  EXPECT_TRUE(ISEQUALFLOATRECTS(r, {11, 1.5f, 13, 3.5f})) << Text(r);
}

TEST(ExtendedPrecision, IntermediatesAreRoundedOnlyWhenStored) {
  // (1 + 2^-13)(1 - 2^-13) - 1 is -2^-26; in single arithmetic the product rounds to 1 and it is 0.
  const float up = 1 + std::ldexp(1.0f, -13);
  const float down = 1 - std::ldexp(1.0f, -13);
  EXPECT_EQ(DOTPRODUCTFLAT({up, 1}, {down, -1}), -std::ldexp(1.0f, -26));

  // The squares overflow a single, the length does not.
  EXPECT_FLOAT_EQ(GETVECTORLEN({3e38f, 0}), 3e38f);
  // The difference of 2e38 still fits a single, but its square of 4e76 does not.
  EXPECT_FLOAT_EQ(GET3DDISTANCE({-1e38f, 0, 0}, {1e38f, 0, 0}), 2e38f);

  // The same determinant decides whether a basis can be inverted.
  T3DBasis b;
  // The determinant is up * down - 1 = -2^-26, well above the threshold in size. Rounded to single
  // too early it would be 0 and the basis would be refused. The stored inverse is therefore -2^26.
  EXPECT_TRUE(_3DINITBASIS(b, ZERROPOINT3D, {up, 1, 0}, {1, down, 0}, UNIT3DVECTORZ));
  EXPECT_EQ(b.InvDet, -std::ldexp(1.0, 26));
}

TEST(VectorProduct, FollowsTheRightHandRule) {
  struct Case {
    T3DVector A, B, Expected;
  };
  // Swapping the factors turns the sign, as the fourth case shows. In the last one X is 2*6 - 3*5
  // = -3, Y is 3*4 - 1*6 = 6 and Z is 1*5 - 2*4 = -3.
  const Case cases[] = {
      {UNIT3DVECTORX, UNIT3DVECTORY, UNIT3DVECTORZ}, {UNIT3DVECTORY, UNIT3DVECTORZ, UNIT3DVECTORX},
      {UNIT3DVECTORZ, UNIT3DVECTORX, UNIT3DVECTORY}, {UNIT3DVECTORY, UNIT3DVECTORX, {0, 0, -1}},
      {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
  };
  for (const Case& c : cases) {
    T3DVector r = VECTORPRODUCT(c.A, c.B);
    EXPECT_TRUE(r.X == c.Expected.X && r.Y == c.Expected.Y && r.Z == c.Expected.Z)
        << r.X << ", " << r.Y << ", " << r.Z;
  }
}

TEST(InitBasis, InvertsOnlyAReversibleDeterminant) {
  struct Case {
    const char* Name;
    T3DVector X, Y, Z;
    bool Ok;
    double InvDet;
  };
  // InvDet holds the reciprocal only on success: the scaled axes have determinant 2 * 4 * -8 = -64
  // and give -1/64. When the basis is refused, it holds the determinant itself, so the return
  // value has to be checked before InvDet is used.
  const Case cases[] = {
      {"unit axes", UNIT3DVECTORX, UNIT3DVECTORY, UNIT3DVECTORZ, true, 1},
      {"scaled", {2, 0, 0}, {0, 4, 0}, {0, 0, -8}, true, -1.0 / 64},
      {"left-handed", UNIT3DVECTORY, UNIT3DVECTORX, UNIT3DVECTORZ, true, -1},
      {"parallel axes", {1, 2, 3}, {2, 4, 6}, UNIT3DVECTORZ, false, 0},
      {"null axis", UNIT3DVECTORX, NULL3DVECTOR, UNIT3DVECTORZ, false, 0},
      // 1e-39 is below the threshold and stays in InvDet as it is; 1e-38 is above it.
      {"determinant 1e-39",
       {1e-13f, 0, 0},
       {0, 1e-13f, 0},
       {0, 0, 1e-13f},
       false,
       static_cast<double>(TExtended(1e-13f) * 1e-13f * 1e-13f)},
      {"determinant 1e-38",
       {1e-13f, 0, 0},
       {0, 1e-13f, 0},
       {0, 0, 1e-12f},
       true,
       static_cast<double>(1 / (TExtended(1e-13f) * 1e-13f * 1e-12f))},
      // Beyond the single range the determinant rounds to infinity, which is reversible.
      {"determinant 1e90",
       {1e30f, 0, 0},
       {0, 1e30f, 0},
       {0, 0, 1e30f},
       true,
       static_cast<double>(1 / (TExtended(1e30f) * 1e30f * 1e30f))},
  };
  const T3DPoint origin{1, 2, 3};
  for (const Case& c : cases) {
    T3DBasis b;
    EXPECT_EQ(_3DINITBASIS(b, origin, c.X, c.Y, c.Z), c.Ok) << c.Name;
    EXPECT_DOUBLE_EQ(b.InvDet, c.InvDet) << c.Name;
    // Origin and axes are stored even for a refused basis. The 0 given for InvDet does not matter,
    // since the comparison ignores it.
    T3DBasis stored{origin, c.X, c.Y, c.Z, 0};
    EXPECT_TRUE(ISEQUAL3DBASISES(b, stored)) << c.Name << ": origin and axes are stored";
  }
}

TEST(Basis, ConvertsPointsIntoAndOutOfTheFrame) {
  T3DBasis b;
  // The axes are neither unit length nor at right angles, so the way back works only through the
  // inverted determinant, here 28.125.
  ASSERT_TRUE(_3DINITBASIS(b, {10, -20, 5}, {2, 1, 0}, {-1, 3, 0.5f}, {0.25f, 0, 4}));
  const T3DPoint points[] = {{0, 0, 0}, {1, 0, 0}, {0.5f, -2, 3}, {-7.25f, 13, 0.1f}};
  for (const T3DPoint& p : points) {
    T3DPoint outer = _3DPOINTATBASIS(b, p);
    T3DPoint back = _3DPOINTTONEWBASIS(b, outer);
    EXPECT_NEAR(back.X, p.X, 1e-5f);
    EXPECT_NEAR(back.Y, p.Y, 1e-5f);
    EXPECT_NEAR(back.Z, p.Z, 1e-5f);
  }
  // The point (1, 1, 1) is the origin plus all three axes: X is 10 + 2 - 1 + 0.25 = 11.25. These
  // sums are exact in single, hence the plain ==.
  T3DPoint corner = _3DPOINTATBASIS(b, {1, 1, 1});
  EXPECT_TRUE(corner.X == 11.25f && corner.Y == -16 && corner.Z == 9.5f);
  T3DVector moved = _3DVECTORATBASIS(b, {1, 1, 1});
  EXPECT_TRUE(moved.X == 1.25f && moved.Y == 4 && moved.Z == 4.5f) << "a vector ignores the origin";
}

TEST(Basis, FlatFrameUsesTheInverseDeterminantItsUserStored) {
  TBasis b{{3, 4}, {2, 1}, {-1, 1}, 0};
  // No init function is called for the flat basis, so InvDet must be set before the first
  // conversion. The determinant is 2*1 - 1*(-1) = 3; the outer point (5, 5) lies one X axis from
  // the origin and becomes (1, 0).
  b.InvDet = 1.0 / (b.X.X * b.Y.Y - b.X.Y * b.Y.X);
  struct Case {
    TFloatPoint Outer, Inner;
  };
  const Case cases[] = {
      {{3, 4}, {0, 0}},
      {{5, 5}, {1, 0}},
      {{2, 5}, {0, 1}},
      {{4, 6}, {1, 1}},
  };
  for (const Case& c : cases) {
    TFloatPoint p = POINTTONEWBASIS(b, c.Outer);
    EXPECT_FLOAT_EQ(p.X, c.Inner.X);
    EXPECT_FLOAT_EQ(p.Y, c.Inner.Y);
  }
}

// The twelve singles of origin and axes.
std::array<float*, 12> Coordinates(T3DBasis& b) {
  // The pointers lead into the caller's basis, so writing through them changes it, and they are
  // valid only while it exists.
  return {&b.Origin.X, &b.Origin.Y, &b.Origin.Z, &b.X.X, &b.X.Y, &b.X.Z,
          &b.Y.X,      &b.Y.Y,      &b.Y.Z,      &b.Z.X, &b.Z.Y, &b.Z.Z};
}

TEST(IsEqual3DBasises, ComparesEveryCoordinateButNotInvDet) {
  T3DBasis a;
  ASSERT_TRUE(_3DINITBASIS(a, {1, 2, 3}, {4, 5, 6}, {7, 8, 10}, {11, 13, 17}));
  T3DBasis b = a;
  // InvDet is made wrong on purpose: two bases with the same origin and axes are equal whatever it
  // holds.
  b.InvDet = 12345;
  EXPECT_TRUE(ISEQUAL3DBASISES(a, b));

  // Each round starts from a fresh copy and moves one coordinate to the next single, the smallest
  // change there is. A comparison with a tolerance, or one that skips a field, fails here.
  for (size_t i = 0; i < 12; ++i) {
    T3DBasis changed = a;
    float& field = *Coordinates(changed)[i];
    field = std::nextafter(field, INF);
    EXPECT_FALSE(ISEQUAL3DBASISES(a, changed)) << "field " << i;
  }
}

}  // namespace
}  // namespace sp
