#include "presentation/objects/mvTesObjects4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "PropsFixtures.h"
#include "RecordingDrawer.h"
#include "presentation/host/SlideHost.h"
#include "presentation/show/ProjectValueReaders.h"

namespace sp {
namespace {

using test::Block;
using test::TDrawCallKind;

// The kind of these tests: its own size from "PlateSize" (400 × 300 by default) and a tag from
// "Tag". It draws a box over its rectangle, the tag in the box's red, then a rectangle.
class TTestPlate : public TTesObject {
 public:
  using TTesObject::TTesObject;

  static inline int32_t Disposed = 0;
  int32_t Tag = 0;
  int32_t InitRuns = 0;
  int32_t SizeChanges = 0;

  void INITPARAMS() override { ++InitRuns; }
  // The picture, for the kinds with a frame, is as large as the plate.
  TSize GETORIGSIZE() override { return {int32_t(OrigSize.Width), int32_t(OrigSize.Height)}; }
  void READPARAMS(TTesObjectProps* props, bool reload) override {
    TTesObject::READPARAMS(props, reload);
    const TSize size = READSIZE(props->FINDIDENT(u"PlateSize"), {400, 300});
    SETSIZE({float(size.cx), float(size.cy)});
    Tag = TOINT(props->FINDIDENT(u"Tag"), 0);
  }
  void INTERNALDRAW(TDeviceDrawer* drawer) override {
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Color1.R = static_cast<uint8_t>(Tag);
    const float w = OrigSize.Width, h = OrigSize.Height;
    drawer->DRAWBOX(Basis.Origin, {-CenterShift.X / w, -CenterShift.Y / h},
                    _3DVECTORSCALE(Basis.X, w), _3DVECTORSCALE(Basis.Y, h), params);
    drawer->DRAWRECT({}, {w, h}, params.Color1);
  }

 protected:
  void VISIBLESIZECHANGED() override { ++SizeChanges; }
  void DISPOSE() override {
    ++Disposed;
    TTesObject::DISPOSE();
  }
};

// Every named class makes a plate; a block of an unknown class makes nothing.
TTesObject* MakePlate(TTesObjectType type, TTesObject* parent, TTesObjectProps* props) {
  if (type == otNone) return nullptr;
  return TTesObject::CREATE<TTestPlate>(parent, props);
}

// A slide that fades: its objects take part of its opacity.
class TFadedSlide : public TTesSlide {
 public:
  using TTesSlide::TTesSlide;
  float SLIDEOPACITY() override { return 40; }
};

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

// A key frame at a time; scale 50 % unless the lines give one, which with the default PlateSize
// on an 800 × 600 slide (fit zoom 2) draws one own unit per slide unit.
std::string At(int time, std::vector<std::string> lines = {}) {
  bool scaled = false;
  for (const std::string& line : lines) scaled = scaled || line.starts_with("Scale");
  lines.insert(lines.begin(), "Time=" + std::to_string(time));
  if (!scaled) lines.insert(lines.end(), {"ScaleX=50", "ScaleY=50"});
  return Block("KeyPoint", Join(lines), "kf");
}

std::string Plate(int tag, std::vector<std::string> keys, const std::string& body = At(0),
                  const char* className = "Box") {
  keys.insert(keys.begin(), {"GUID=p" + std::to_string(tag), "Tag=" + std::to_string(tag)});
  return Block(className, Join(keys) + body, "p" + std::to_string(tag));
}

std::string Root(const std::string& children) {
  return Block("Frame", "GUID=root\r\n" + children, "root");
}

void ExpectPoint(T3DPoint actual, T3DPoint expected, const std::string& what, double tolerance) {
  EXPECT_NEAR(actual.X, expected.X, tolerance) << what;
  EXPECT_NEAR(actual.Y, expected.Y, tolerance) << what;
  EXPECT_NEAR(actual.Z, expected.Z, tolerance) << what;
}

// An 800 × 600 slide whose centre lies at (400, 300), seen from one height in front; it runs from
// show time 0 to 5000 unless a test moves it.
class ObjectTree : public ::testing::Test {
 protected:
  ObjectTree() { OBJFUNC = MakePlate; }
  ~ObjectTree() override {
    Slide.Reset();
    OBJFUNC = SavedFactory;
  }

  template <class TSlide = TTesSlide>
  void Load(const std::string& blocks, double start = 0, double end = 5000) {
    Slide.Reset();
    Doc = test::SlideDocument(blocks);
    ASSERT_TRUE(Doc);
    TSlide* slide = TTesObject::CREATE<TSlide>(Host.get(), 0, nullptr);
    Slide.Reset(slide);
    slide->SlideStart = start;
    slide->SlideEnd = end;
    slide->OriginPoint = {400, 300};
    slide->SETSIZE({800, 600});
    slide->GETROOTPROPS()->LOAD(test::FirstBlock(Doc.get()),
                                {static_cast<int32_t>(end - start), 0, 0});
    slide->LOADPARAMS(slide->GETROOTPROPS(), false);
  }

  // The plate of that tag anywhere in the tree.
  TTestPlate* Find(int32_t tag, TTesObject* from = nullptr) {
    if (!from) from = Slide.get();
    for (TTesObject* child : from->Items) {
      auto* plate = dynamic_cast<TTestPlate*>(child);
      if (plate && plate->Tag == tag) return plate;
      if (TTestPlate* found = Find(tag, child)) return found;
    }
    return nullptr;
  }

  // The tags of the boxes one frame draws, in order.
  std::vector<int> DrawnTags() {
    test::TRecordingDrawer& drawer = *Drawer;
    drawer.Calls.clear();
    drawer.DRAWITEM(Slide.get());
    std::vector<int> tags;
    for (const test::TDrawCall& call : drawer.Find(TDrawCallKind::Box))
      tags.push_back(call.BoxParams.Color1.R);
    return tags;
  }

  // Where a point on the slide shows on the screen.
  TFloatPoint ToScreen(T3DPoint p) const {
    const double k = -double(Camera.Z) / (double(p.Z) - Camera.Z);
    return {static_cast<float>(Camera.X + (p.X - Camera.X) * k),
            static_cast<float>(Camera.Y + (p.Y - Camera.Y) * k)};
  }

  TObjFunc SavedFactory = OBJFUNC;
  T3DPoint Camera{400, 300, -600};
  TRef<TTesSlideHost> Host{new TTesSlideHost(
      nullptr, false, u"",
      [] {
        return TSize{800, 600};
      },
      [this] { return Camera; }, [](const std::u16string&) { return nullptr; }, nullptr)};
  TRef<test::TRecordingDrawer> Drawer{new test::TRecordingDrawer};
  TRef<TIniFile> Doc;
  TRef<TTesSlide> Slide;
};

// ---- Coordinates

TEST_F(ObjectTree, CentreAndPositionModes) {
  struct Case {
    const char* what;
    std::string blocks;
    int tag;
    T3DPoint topLeft;
    T3DPoint bottomRight;
  };
  const std::string nestedChild = Plate(2, {}, At(0, {"Position=100,0", "ScaleX=50", "ScaleY=50"}));
  const Case cases[] = {
      {"centred on its position", Plate(1, {}), 1, {200, 150, 0}, {600, 450, 0}},
      {"centre 100,100: the position is the bottom-right corner",
       Plate(1, {}, At(0, {"CenterPos=100,100"})),
       1,
       {0, 0, 0},
       {400, 300, 0}},
      {"centre -100,-100: the position is the top-left corner",
       Plate(1, {}, At(0, {"CenterPos=-100,-100"})),
       1,
       {400, 300, 0},
       {800, 600, 0}},
      {"percent of the parent's half size",
       Plate(1, {}, At(0, {"Position=-50,100"})),
       1,
       {0, 450, 0},
       {400, 750, 0}},
      {"absolute position",
       Plate(1, {"PosMode=absolute"}, At(0, {"Position=50,-20"})),
       1,
       {250, 130, 0},
       {650, 430, 0}},
      // The slide's depth axis carries the depth factor.
      {"depth in percent of the parent's half height",
       Plate(1, {}, At(0, {"ZPos=10"})),
       1,
       {200, 150, 30 * DEPTHCOEFF},
       {600, 450, 30 * DEPTHCOEFF}},
      {"PlaceInto fits the longer side",
       Plate(1, {"PlateSize=400,200"}),
       1,
       {200, 200, 0},
       {600, 400, 0}},
      {"Cover fills the shorter side",
       Plate(1, {"PlateSize=400,200", "FitMode=COVER"}),
       1,
       {100, 150, 0},
       {700, 450, 0}},
      // The parent spans 200..600: its child at 100 % sits on its right edge, half its size.
      {"a child at 100 % on its parent's right edge",
       Plate(1, {}, At(0) + nestedChild),
       2,
       {500, 225, 0},
       {700, 375, 0}},
  };
  for (const Case& c : cases) {
    Load(Root(c.blocks));
    Slide->SETTIME(0, true);
    TTestPlate* plate = Find(c.tag);
    ASSERT_NE(plate, nullptr) << c.what;
    T3DPoint corners[4];
    plate->GETAROUNDBOX3D(corners, 0);
    ExpectPoint(corners[0], c.topLeft, c.what, 1e-3);
    ExpectPoint(corners[2], c.bottomRight, c.what, 1e-3);
    EXPECT_TRUE(plate->BasisValid) << c.what;
  }
}

// The rotation of one object, built from turns about single axes: the table of the object
// matrix is scale × turn about X (against the angle's sign) × turn about Y × turn about Z, for
// row vectors.
using TMatrix = std::array<std::array<double, 3>, 3>;

TMatrix Multiply(const TMatrix& a, const TMatrix& b) {
  TMatrix m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}

TMatrix Own(double kx, double ky, double degX, double degY, double degZ) {
  const double x = -degX * std::numbers::pi / 180, y = degY * std::numbers::pi / 180,
               z = degZ * std::numbers::pi / 180;
  const TMatrix scale{{{kx, 0, 0}, {0, ky, 0}, {0, 0, ky}}};
  const TMatrix aboutX{{{1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)}}};
  const TMatrix aboutY{{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
  const TMatrix aboutZ{{{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
  return Multiply(Multiply(Multiply(scale, aboutX), aboutY), aboutZ);
}

TEST_F(ObjectTree, RotationsComposeWithTheParentsMatrix) {
  // Parent: 400 × 300 in the 800 × 600 slide (fit zoom 2); child: 200 × 150 in the parent (2).
  Load(Root(Plate(
      1, {},
      At(0, {"Position=10,-20", "AngleX=30", "AngleY=20", "Angle=40", "ScaleX=50", "ScaleY=70"}) +
          Plate(2, {"PlateSize=200,150"},
                At(0, {"Position=30,40", "ZPos=25", "AngleX=50", "AngleY=10", "Angle=-30",
                       "ScaleX=80", "ScaleY=60"})))));
  Slide->SETTIME(0, true);
  TTestPlate* parent = Find(1);
  TTestPlate* child = Find(2);
  ASSERT_TRUE(parent && child);

  const TMatrix parentMatrix = Own(1.0, 1.4, 30, 20, 40);
  const TMatrix childMatrix = Multiply(Own(1.6, 1.2, 50, 10, -30), parentMatrix);
  const double depth = DEPTHCOEFF;  // camera one slide height in front
  auto axis = [depth](const TMatrix& m, int r) {
    return T3DPoint{float(m[r][0]), float(m[r][1]), float(m[r][2] * depth)};
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(child->Matrix[r][c], childMatrix[r][c], 1e-5);
  const T3DVector* axes[3] = {&child->Basis.X, &child->Basis.Y, &child->Basis.Z};
  for (int r = 0; r < 3; ++r)
    ExpectPoint({axes[r]->X, axes[r]->Y, axes[r]->Z}, axis(childMatrix, r), "axis", 1e-5);

  // The parent stands at 10 % and -20 % of the slide's half size from its centre; the child at
  // (60, 60, 37.5) of the parent's own units along the parent's axes.
  const T3DPoint parentOrigin{440, 240, 0};
  ExpectPoint(parent->Basis.Origin, parentOrigin, "parent origin", 1e-4);
  T3DPoint childOrigin = parentOrigin;
  const double local[3] = {60, 60, 37.5};
  for (int r = 0; r < 3; ++r) {
    const T3DPoint a = axis(parentMatrix, r);
    childOrigin.X += float(local[r] * a.X);
    childOrigin.Y += float(local[r] * a.Y);
    childOrigin.Z += float(local[r] * a.Z);
  }
  ExpectPoint(child->Basis.Origin, childOrigin, "child origin", 1e-3);
}

TEST_F(ObjectTree, DepthFactorFollowsTheCamera) {
  struct Case {
    float cameraZ;
    float factor;
  };
  const Case cases[] = {
      {-600, DEPTHCOEFF}, {-1200, 2 * DEPTHCOEFF}, {0, DEPTHCOEFF}, {300, DEPTHCOEFF}};
  // Turned a quarter about Y, the object's X axis points straight into the screen.
  Load(Root(Plate(1, {}, At(0, {"AngleY=90"}))));
  for (const Case& c : cases) {
    Camera.Z = c.cameraZ;
    Slide->SETTIME(0, true);
    EXPECT_FLOAT_EQ(Slide->DepthFactor, c.factor) << c.cameraZ;
    EXPECT_NEAR(Find(1)->Basis.X.Z, c.factor, 1e-6) << c.cameraZ;
    EXPECT_NEAR(Find(1)->Basis.X.X, 0, 1e-6) << c.cameraZ;
  }
}

// ---- Visibility

TEST_F(ObjectTree, HiddenSides) {
  struct Case {
    int hideMode;
    bool childInvis;
    int angleX;
    int childHideMode;
    std::vector<int> drawn;
  };
  const Case cases[] = {
      {0, false, 0, 0, {1, 2, 3}},
      {0, false, 180, 0, {1, 2, 3}},
      {2, false, 0, 0, {1, 2, 3}},
      {2, false, 180, 0, {2, 3}},
      {2, true, 180, 0, {}},
      {1, false, 0, 0, {2, 3}},
      {1, true, 0, 0, {}},
      {1, true, 180, 0, {1, 2, 3}},
      {3, false, 0, 0, {2, 3}},
      {3, false, 180, 0, {2, 3}},
      {3, true, 180, 0, {}},
      // The child turns with its parent and shows its back too; its own child is not hidden
      // with it unless it says so.
      {0, false, 180, 2, {1, 3}},
  };
  for (const Case& c : cases) {
    const std::string grandChild = Plate(3, {});
    const std::string child =
        Plate(2, {"HideMode=" + std::to_string(c.childHideMode)}, At(0) + grandChild);
    Load(Root(Plate(1,
                    {"HideMode=" + std::to_string(c.hideMode),
                     std::string("ChildInvis=") + (c.childInvis ? "1" : "0")},
                    At(0, {"AngleX=" + std::to_string(c.angleX)}) + child)));
    Slide->SETTIME(0, true);
    EXPECT_EQ(DrawnTags(), c.drawn) << "HideMode " << c.hideMode << " ChildInvis " << c.childInvis
                                    << " AngleX " << c.angleX << " child " << c.childHideMode;
  }
}

TEST_F(ObjectTree, VisibleIntervalEndsAreIncluded) {
  // The slide runs from show time 2000 to 7000; the plate from 1000 after its start to 500
  // before its end.
  Load(Root(Plate(1, {"DeltaTime1=1000", "DeltaTime2=500"},
                  At(0, {"Opacity=0"}) + At(1000, {"Opacity=100"}))),
       2000, 7000);
  struct Case {
    double time;
    bool visible;
  };
  const Case cases[] = {{2999.9, false}, {2999.999995, true}, {3000, true},     {5000, true},
                        {6500, true},    {6500.000005, true}, {6500.001, false}};
  TTestPlate* plate = Find(1);
  for (const Case& c : cases) {
    Slide->SETTIME(c.time, true);
    EXPECT_EQ(plate->Visible, c.visible) << c.time;
    EXPECT_EQ(DrawnTags(), c.visible ? std::vector<int>{1} : std::vector<int>{}) << c.time;
  }
  // The key frames run on the slide's own clock: 500 after its start is half way.
  Slide->SETTIME(2500, true);
  EXPECT_FLOAT_EQ(plate->GETOPACITYVALUE(), 50);
  EXPECT_DOUBLE_EQ(Slide->LocalTime, 500);
}

// ---- Hit tests

TEST_F(ObjectTree, LaterSiblingsAndChildrenAreHitFirst) {
  // Two siblings spanning 160..560 and 240..640; the first has a child spanning 310..410.
  Load(Root(
      Plate(1, {}, At(0, {"Position=-10,0"}) + Plate(3, {}, At(0, {"ScaleX=25", "ScaleY=25"}))) +
      Plate(2, {}, At(0, {"Position=10,0"}))));
  Slide->SETTIME(0, true);
  struct Case {
    float x, y;
    int tag;
    TFloatPoint local;
  };
  const Case cases[] = {
      {400, 300, 2, {-40, 0}},   // the later sibling covers the earlier one and its child
      {200, 300, 1, {-160, 0}},  // only the first sibling
      {600, 300, 2, {160, 0}},   // only the second
      {50, 300, 0, {}},          // the slide itself is never hit
      {400, 460, 0, {}},         // below both
  };
  for (const Case& c : cases) {
    TFloatPoint local{};
    TTesObject* hit = Slide->HITTEST(c.x, c.y, local, true);
    auto* plate = dynamic_cast<TTestPlate*>(hit);
    EXPECT_EQ(plate ? plate->Tag : 0, c.tag) << c.x << "," << c.y;
    if (plate) {
      EXPECT_NEAR(local.X, c.local.X, 1e-3);
      EXPECT_NEAR(local.Y, c.local.Y, 1e-3);
    }
  }

  // Without the later sibling, the child wins over its parent.
  Load(Root(
      Plate(1, {}, At(0, {"Position=-10,0"}) + Plate(3, {}, At(0, {"ScaleX=25", "ScaleY=25"})))));
  Slide->SETTIME(0, true);
  TFloatPoint local{};
  EXPECT_EQ(Slide->HITTEST(360, 300, local, true), Find(3));
  EXPECT_EQ(Slide->HITTEST(200, 300, local, true), Find(1));
  // A filter that rejects the child leaves the click to its parent; without deep only the
  // object itself is asked.
  TTesObject* child = Find(3);
  EXPECT_EQ(Slide->HITTESTEX(360, 300, local, [child](TTesObject* o) { return o != child; }),
            Find(1));
  EXPECT_EQ(Find(1)->HITTEST(360, 300, local, false), Find(1));
  EXPECT_EQ(Slide->HITTEST(360, 300, local, false), nullptr);
}

TEST_F(ObjectTree, ObjectWithoutPlaneIsNeverHit) {
  for (const char* fit : {"FitMode=PlaceInto", "FitMode=Cover"}) {
    // A side of 0 gives no fit zoom, also for Cover, whose scale would otherwise be infinite.
    Load(Root(Plate(1, {"PlateSize=0,300", fit})));
    Slide->SETTIME(0, true);
    TTestPlate* plate = Find(1);
    EXPECT_EQ(plate->ScaleX, 0) << fit;
    EXPECT_EQ(plate->ScaleY, 0) << fit;
    EXPECT_FALSE(plate->BasisValid) << fit;
    TFloatPoint local{};
    EXPECT_EQ(Slide->HITTEST(400, 300, local, true), nullptr) << fit;
  }
  // The parent's zero side under Cover gives no zoom either.
  Load(Root(Plate(1, {"PlateSize=0,0"}, At(0) + Plate(2, {"FitMode=Cover"}))));
  Slide->SETTIME(0, true);
  EXPECT_EQ(Find(2)->ScaleX, 0);

  // A selection query that selects it makes it clickable on the slide's axes at its origin.
  Load(Root(Plate(1, {"PlateSize=0,300"})));
  Host->OnIsSelected = [](TObject*) { return true; };
  Slide->SETTIME(0, true);
  TFloatPoint local{};
  EXPECT_EQ(Slide->HITTEST(400, 300, local, true), Find(1));
  EXPECT_EQ(Slide->HITTEST(400, 500, local, true), nullptr);
  Host->OnIsSelected = nullptr;
}

TEST_F(ObjectTree, TurnedPlanesAreHitThroughThePerspective) {
  Load(Root(
      Plate(1, {}, At(0, {"Position=20,10", "ZPos=30", "AngleY=60", "AngleX=-25", "Angle=15"}))));
  Slide->SETTIME(0, true);
  TTestPlate* plate = Find(1);
  const float w = plate->OrigSize.Width, h = plate->OrigSize.Height;
  for (float fx : {-0.05f, 0.02f, 0.5f, 0.98f, 1.05f}) {
    for (float fy : {-0.05f, 0.02f, 0.5f, 0.98f, 1.05f}) {
      const float lx = plate->CenterShift.X + fx * w, ly = plate->CenterShift.Y + fy * h;
      const T3DPoint onPlate = _3DPOINTATBASIS(plate->Basis, {lx, ly, 0});
      const TFloatPoint screen = ToScreen(onPlate);
      const bool inside = fx > 0 && fx < 1 && fy > 0 && fy < 1;
      TFloatPoint local{};
      EXPECT_EQ(Slide->HITTEST(screen.X, screen.Y, local, true), inside ? plate : nullptr)
          << fx << "," << fy;
      if (inside) {
        EXPECT_NEAR(local.X, lx, 0.05) << fx << "," << fy;
        EXPECT_NEAR(local.Y, ly, 0.05) << fx << "," << fy;
      }
    }
  }
}

// ---- Drawing

TEST_F(ObjectTree, DrawingOrderAndSkippedObjects) {
  Load(Root(Plate(1, {}, At(0) + Plate(2, {}) + Plate(3, {})) + Plate(4, {})));
  Slide->SETTIME(0, true);
  EXPECT_EQ(DrawnTags(), (std::vector<int>{1, 2, 3, 4}));
  // Each child is drawn through the drawer, one level deeper than its parent.
  std::vector<int32_t> nesting;
  for (const test::TDrawCall& call : Drawer->Find(TDrawCallKind::Box))
    nesting.push_back(call.Nesting);
  EXPECT_EQ(nesting, (std::vector<int32_t>{2, 3, 3, 2}));
  EXPECT_EQ(Drawer->Calls.front().Kind, TDrawCallKind::BeginDraw);
  EXPECT_EQ(Drawer->Calls.back().Kind, TDrawCallKind::EndDraw);

  // A parent outside its visible time is skipped, its children are drawn.
  Load(Root(Plate(1, {"DeltaTime1=2000"}, At(0) + Plate(2, {}) + Plate(3, {})) + Plate(4, {})));
  Slide->SETTIME(1000, true);
  EXPECT_EQ(DrawnTags(), (std::vector<int>{2, 3, 4}));

  // A failure inside a kind's drawing ends that object's drawing only.
  Slide->SETTIME(3000, true);
  Drawer->FailNext(TDrawCallKind::Box);
  EXPECT_EQ(DrawnTags(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Drawer->Find(TDrawCallKind::Rect).size(), 3u);
  EXPECT_EQ(Drawer->DrawNesting, 0);
  EXPECT_FALSE(Slide->GETMODIFIED());
}

TEST_F(ObjectTree, ModifiedFlags) {
  const std::string filter = Block("Filter", "", "Invert");
  Load(Root(
      Plate(1, {}, At(0, {"Position=0,0"}) + At(1000, {"Position=50,0"})) +
      Plate(2, {"DeltaTime1=4000"}) +
      Plate(3, {}, At(0, {"Opacity=100"}) + At(1000, {"Opacity=0"})) +
      Plate(4, {},
            At(0) + Block("KeyPoint", "Time=1000\r\nScaleX=50\r\nScaleY=50\r\n" + filter, "kf"),
            "Image")));
  TTestPlate* moving = Find(1);
  TTestPlate* late = Find(2);
  TTestPlate* fading = Find(3);
  TTestPlate* graded = Find(4);
  Slide->SETTIME(1000, true);
  DrawnTags();
  EXPECT_FALSE(Slide->GETMODIFIED());
  EXPECT_FALSE(moving->GetProps()->KeyFrames.ISMODIFIED());

  struct Step {
    const char* what;
    double time;
    std::vector<TTesObject*> modified;
  };
  // Past every key frame nothing changes; earlier the plates move, fade or blend their filters.
  const Step steps[] = {
      {"same time", 1000, {}},
      {"after the last key frames", 2000, {}},
      {"the late plate appears", 4000, {late}},
      {"back before the last key frames", 500, {moving, late, fading, graded}},
  };
  for (const Step& s : steps) {
    Slide->SETTIME(s.time, true);
    for (TTestPlate* p : {moving, late, fading, graded}) {
      const bool expected = std::find(s.modified.begin(), s.modified.end(), p) != s.modified.end();
      EXPECT_EQ(p->GETMODIFIED(), expected) << s.what << ", plate " << p->Tag;
    }
    EXPECT_EQ(Slide->GETMODIFIED(), !s.modified.empty()) << s.what;
    DrawnTags();
    EXPECT_FALSE(Slide->GETMODIFIED()) << s.what;
  }

  // Only the colour blend changes: the filtered plate alone is modified.
  Load(Root(Plate(
      4, {}, At(0) + Block("KeyPoint", "Time=1000\r\nScaleX=50\r\nScaleY=50\r\n" + filter, "kf"),
      "Image")));
  graded = Find(4);
  Slide->SETTIME(250, true);
  DrawnTags();
  Slide->SETTIME(750, true);
  EXPECT_TRUE(graded->MODIFIEDDUETOCOLOR());
  EXPECT_TRUE(graded->CoordsModified);

  // Setters mark the object only when the value changes.
  DrawnTags();
  graded->SETSHADOWANGLE(45);
  graded->SETSHADOWDISTANCE(1.5f);
  graded->SETSHADOWENABLE(false);
  graded->SETPRESSED(false);
  EXPECT_FALSE(Slide->GETMODIFIED());
  graded->SETSHADOWANGLE(46);
  EXPECT_TRUE(graded->ParamsModified);
  DrawnTags();
  graded->SETPRESSED(true);
  EXPECT_TRUE(graded->CoordsModified);
  EXPECT_TRUE(Slide->GETMODIFIED());
}

TEST_F(ObjectTree, FrameOfPictures) {
  struct Case {
    const char* className;
    std::vector<std::string> keys;
    float zoom;
    bool active;
    TFloatRect rect;
  };
  const Case cases[] = {
      {"Image", {}, 100, false, {0, 0, 400, 300}},
      // Zoomed twice, the frame shows the middle half of the picture, moved by the offset in
      // percent of the room left.
      {"Image", {"Zoom=200"}, 50, true, {100, 75, 300, 225}},
      {"Image", {"Zoom=200", "OffsX=50", "OffsY=-100"}, 50, true, {150, 0, 350, 150}},
      {"Video", {"Zoom=400"}, 25, true, {150, 112.5f, 250, 187.5f}},
      // Boxes have no picture frame.
      {"Box", {"Zoom=200"}, 100, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Load(Root(Plate(1, {}, At(0, c.keys), c.className)));
    Slide->SETTIME(0, true);
    const TTestPlate* plate = Find(1);
    EXPECT_EQ(plate->FrameZoom, c.zoom) << c.className << " " << c.keys.size();
    EXPECT_EQ(plate->FrameActive, c.active) << c.className << " " << c.keys.size();
    EXPECT_TRUE(ISEQUALFLOATRECTS(plate->FrameRect, c.rect))
        << c.className << " " << c.keys.size() << ": " << plate->FrameRect.Left << ","
        << plate->FrameRect.Top << "," << plate->FrameRect.Right << "," << plate->FrameRect.Bottom;
  }
}

// ---- Outline and screen size

TEST_F(ObjectTree, CornersWithMargins) {
  struct Case {
    const char* what;
    std::string keyFrame;
    T3DVector unitX;
    T3DVector unitY;
  };
  const Case cases[] = {
      {"upright", At(0), {1, 0, 0}, {0, 1, 0}},
      {"turned a quarter", At(0, {"Angle=90"}), {0, 1, 0}, {-1, 0, 0}},
      {"scaled twice: the margin stays in slide units",
       At(0, {"ScaleX=100", "ScaleY=100"}),
       {1, 0, 0},
       {0, 1, 0}},
      {"without height: no Y axis to push along", At(0, {"ScaleY=0"}), {1, 0, 0}, {0, 0, 0}},
  };
  const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const Case& c : cases) {
    Load(Root(Plate(1, {}, c.keyFrame)));
    Slide->SETTIME(0, true);
    TTestPlate* plate = Find(1);
    T3DPoint plain[4], wide[4];
    plate->GETAROUNDBOX3D(plain, 0);
    plate->GETAROUNDBOX3D(wide, 10);
    for (int i = 0; i < 4; ++i) {
      const T3DPoint expected{
          float(plain[i].X + 10 * (signs[i][0] * c.unitX.X + signs[i][1] * c.unitY.X)),
          float(plain[i].Y + 10 * (signs[i][0] * c.unitX.Y + signs[i][1] * c.unitY.Y)),
          float(plain[i].Z + 10 * (signs[i][0] * c.unitX.Z + signs[i][1] * c.unitY.Z))};
      ExpectPoint(wide[i], expected, std::string(c.what) + " corner " + std::to_string(i), 1e-3);
    }
  }
  // The corners run clockwise from the top-left.
  Load(Root(Plate(1, {})));
  Slide->SETTIME(0, true);
  T3DPoint corners[4];
  Find(1)->GETAROUNDBOX3D(corners, 0);
  ExpectPoint(corners[1], {600, 150, 0}, "top-right", 1e-3);
  ExpectPoint(corners[3], {200, 450, 0}, "bottom-left", 1e-3);

  // Further away, the flat outline shrinks towards the camera's axis.
  Load(Root(Plate(1, {}, At(0, {"ZPos=100"}))));
  Slide->SETTIME(0, true);
  TFloatPoint flat[4];
  Find(1)->GETAROUNDBOXFLAT(flat, 0);
  const double k = 600 / (600 + 300 * DEPTHCOEFF);
  EXPECT_NEAR(flat[0].X, 400 - 200 * k, 1e-3);
  EXPECT_NEAR(flat[0].Y, 300 - 150 * k, 1e-3);

  test::CaptureStdout out;
  T3DPoint three[3]{};
  Find(1)->GETAROUNDBOX3D(three, 0);
  EXPECT_NE(out.Finish().find("fewer than four points"), std::string::npos);
}

TEST_F(ObjectTree, ScreenSizeOverTheKeyFrames) {
  // The picture grows from 400 to 800 wide, its frame zoom from 100 to 200 %; the box stands in
  // front of the screen, nearer the camera, which enlarges it.
  Load(Root(Plate(1, {}, At(0) + At(1000, {"ScaleX=100", "ScaleY=50", "Zoom=200"}), "Image") +
            Plate(2, {}, At(0, {"ZPos=-100"}) + At(2500, {"ZPos=-100"}))));
  std::vector<double> times{0};
  Slide->RECGETTIMES(times);
  EXPECT_EQ(times, (std::vector<double>{0, 1000, 2500}));

  Slide->RECRESETKXKYMINZ();
  for (double t : times) {
    Slide->SETTIME(t, true);
    Slide->RECUPDVISSIZE();
  }
  Slide->RECIMPLEMENTVISSIZE(false, false);
  TTestPlate* picture = Find(1);
  TTestPlate* near = Find(2);
  EXPECT_NEAR(picture->VisibleSize.Width, 1600, 1e-2);
  EXPECT_NEAR(picture->VisibleSize.Height, 600, 1e-2);
  const double depth = -300 * DEPTHCOEFF;
  auto enlarged = [depth](double camera) { return 1 / (1 - depth / camera); };
  EXPECT_NEAR(near->MinZ, depth, 1e-3);
  EXPECT_NEAR(near->VisibleSize.Width, 400 * enlarged(-600), 1e-2);
  EXPECT_NEAR(near->VisibleSize.Height, 300 * enlarged(-600), 1e-2);

  // Applied again unchanged, nothing is told; a farther camera makes the near box smaller.
  Slide->RECIMPLEMENTVISSIZE(true, false);
  EXPECT_EQ(near->SizeChanges, 0);
  Camera.Z = -1200;
  Slide->RECIMPLEMENTVISSIZE(true, false);
  EXPECT_EQ(near->SizeChanges, 1);
  EXPECT_EQ(picture->SizeChanges, 0);
  EXPECT_NEAR(near->VisibleSize.Width, 400 * enlarged(-1200), 1e-2);
  // Forced, the size is set without telling.
  Camera.Z = -600;
  Slide->RECIMPLEMENTVISSIZE(true, true);
  EXPECT_EQ(near->SizeChanges, 1);
  EXPECT_NEAR(near->VisibleSize.Width, 400 * enlarged(-600), 1e-2);
}

// ---- Loading and values

TEST_F(ObjectTree, LoadingThroughTheFactory) {
  const int32_t disposedBefore = TTestPlate::Disposed;
  Load(Root(Plate(1, {}) + Block("Picture", "GUID=unknown\r\n", "x") + Plate(2, {}) +
            Plate(3, {}, At(0) + Plate(4, {}))));
  ASSERT_EQ(Slide->GETCOUNT(), 3);
  EXPECT_EQ(Slide->GETITEM(1), Find(2));
  EXPECT_EQ(Find(2)->GETINDEX(), 1);
  EXPECT_EQ(Find(4)->Parent, Find(3));
  EXPECT_EQ(Find(4)->GETGUID(), u"p4");
  EXPECT_EQ(Find(1)->InitRuns, 1);
  EXPECT_EQ(Find(1)->GetProps()->Obj, Find(1));
  EXPECT_EQ(Slide->GETINDEX(), -1);

  // Loaded again, kept props keep their objects; objects of dropped props go.
  TTestPlate* kept = Find(2);
  TRef<TIniFile> old = Doc;
  Doc = test::SlideDocument(Root(Plate(2, {"HideMode=1"}) + Plate(5, {})));
  Slide->GETROOTPROPS()->LOAD(test::FirstBlock(Doc.get()), {5000, 0, 0});
  Slide->LOADSUBOBJECTS();
  old = {};
  ASSERT_EQ(Slide->GETCOUNT(), 2);
  EXPECT_EQ(Slide->GETITEM(0), kept);
  EXPECT_TRUE(kept->HideFront);
  EXPECT_EQ(Find(5)->GETINDEX(), 1);
  EXPECT_EQ(TTestPlate::Disposed - disposedBefore, 3);

  // A second object on the same props is a contract violation.
  test::CaptureStdout out;
  TTesObject* second = TTesObject::CREATE<TTestPlate>(nullptr, kept->GetProps());
  EXPECT_NE(out.Finish().find("already have an object"), std::string::npos);
  Free(second);
  EXPECT_EQ(kept->GetProps()->Obj, nullptr);
}

TEST_F(ObjectTree, ObjectKeys) {
  Load(Root(
      Plate(1, {}) +
      Plate(2, {"FitMode=cover", "PosMode=ABSOLUTE", "CenterMode=Percent", "TranspForClick=1",
                "TreeNode=0", "ShadowEnable=1", "ShadowSize=4.5", "ShadowColor=255,0,0",
                "ShadowOpacity=30", "ShadowDistance=2", "ShadowAngle=90", "ShadowSpreadIndex=3",
                "3DShadow=1", "HideMode=2", "ChildInvis=1", "Action=GotoSlide(3)"}) +
      Plate(3, {}, At(0), "Text")));
  const TTestPlate* plain = Find(1);
  EXPECT_EQ(plain->FitMode, fmPlaceInto);
  EXPECT_EQ(plain->PosMode, pmPercent);
  EXPECT_FALSE(plain->TranspForClick);
  EXPECT_TRUE(plain->TreeNode);
  EXPECT_FALSE(plain->ShadowEnable);
  EXPECT_EQ(plain->ShadowSize, 16);
  EXPECT_EQ(plain->ShadowColor, CL_BLACK);
  EXPECT_EQ(plain->ShadowOpacity, 59);
  EXPECT_EQ(plain->ShadowDistance, 1.5f);
  EXPECT_EQ(plain->ShadowAngle, 45);
  EXPECT_FALSE(plain->HideFront || plain->HideBack || plain->ChildInvis);
  EXPECT_EQ(plain->Action, u"");

  const TTestPlate* set = Find(2);
  EXPECT_EQ(set->FitMode, fmCover);
  EXPECT_EQ(set->PosMode, pmAbsolute);
  EXPECT_EQ(set->CenterMode, pmPercent);
  EXPECT_TRUE(set->TranspForClick);
  EXPECT_FALSE(set->TreeNode);
  EXPECT_TRUE(set->ShadowEnable);
  EXPECT_EQ(set->ShadowSize, 4.5f);
  EXPECT_EQ(set->ShadowColor, (TFColor{0, 0, 255}));
  EXPECT_EQ(set->ShadowOpacity, 30);
  EXPECT_EQ(set->ShadowDistance, 2);
  EXPECT_EQ(set->ShadowAngle, 90);
  EXPECT_EQ(set->ShadowSpreadIndex, 3);
  EXPECT_TRUE(set->Shadow3D);
  EXPECT_FALSE(set->HideFront);
  EXPECT_TRUE(set->HideBack);
  EXPECT_TRUE(set->ChildInvis);
  EXPECT_EQ(set->Action, u"GotoSlide(3)");

  // Texts carry a shadow unless told otherwise.
  EXPECT_TRUE(Find(3)->ShadowEnable);

  test::CaptureStdout out;
  Load(Root(Plate(1, {"FitMode=None", "CenterMode=Absolute"})));
  Slide->SETTIME(0, true);
  Slide->SETTIME(100, true);
  const std::string text = out.Finish();
  EXPECT_NE(text.find("FitMode not supported"), std::string::npos) << text;
  EXPECT_NE(text.find("CenterMode not supported"), std::string::npos) << text;
  // Reported once per object, not on every frame.
  EXPECT_EQ(text.find("FitMode not supported"), text.rfind("FitMode not supported")) << text;
}

TEST_F(ObjectTree, OpacityAndBlurTakeTheSlidesPart) {
  Load<TFadedSlide>(Root(Plate(1, {}, At(0, {"Opacity=50", "Blur=0.01"}))));
  Slide->SETTIME(0, true);
  EXPECT_FLOAT_EQ(Find(1)->GETOPACITY(), 20);
  EXPECT_FLOAT_EQ(Find(1)->GETBLUR(), 8);
}

TEST(ObjectBase, FreeFunctions) {
  struct Fit {
    TFloatSize a, b;
    double zoom;
  };
  const Fit fits[] = {{{800, 600}, {400, 200}, 2},
                      {{800, 600}, {200, 400}, 1.5},
                      {{800, 600}, {0, 100}, 0},
                      {{800, 600}, {100, 0}, 0},
                      {{0, 0}, {100, 100}, 0}};
  for (const Fit& f : fits) {
    EXPECT_DOUBLE_EQ(GETFITINZOOMF(f.a, f.b), f.zoom);
    EXPECT_DOUBLE_EQ(GETFITINZOOM({int32_t(f.a.Width), int32_t(f.a.Height)},
                                  {int32_t(f.b.Width), int32_t(f.b.Height)}),
                     f.zoom);
  }
  float value = 1;
  EXPECT_FALSE(SETFLOATCHECK(value, 1.0000005f));
  EXPECT_EQ(value, 1.0000005f);
  EXPECT_TRUE(SETFLOATCHECK(value, 1.01f));
  EXPECT_EQ(value, 1.01f);

  const TCoordMatrix m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
  const T3DVector v = VECTORXMATRIX({1, 0, -1}, m);
  EXPECT_EQ(v.X, -6);
  EXPECT_EQ(v.Y, -6);
  EXPECT_EQ(v.Z, -7);
  const TCoordMatrix p = MULTIPLYMATRICES(m, {{{0, 1, 0}, {1, 0, 0}, {0, 0, 2}}});
  EXPECT_EQ(p[0][0], 2);
  EXPECT_EQ(p[0][1], 1);
  EXPECT_EQ(p[2][2], 20);
}

}  // namespace
}  // namespace sp
