// Slides loaded as the engine's slide producer loads them, for the tests, the fuzz target and the
// benchmarks of slides and their objects: a slide host over a file accessor with a fixed output
// size and camera, pictures of one colour, project texts written line by line and a fake
// colour-grade texture that records what it is given. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "BmpWriter.h"
#include "PropsFixtures.h"
#include "base/text/wpTypes.h"
#include "presentation/drawing/ColorGradeTexture.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/host/SlideHost.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp::test {

// Lines, each closed by CR LF.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

// A project text parsed into a document.
inline TRef<TIniFile> ProjectOf(const std::string& text) {
  return ParseDocument(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// "[SlideN]" with its keys, then the root object around the blocks.
inline std::string SlideSection(int32_t number, const std::string& keys,
                                const std::string& blocks) {
  std::string text = "[Slide" + std::to_string(number) + "]\r\n" + keys;
  return text.append(Block("Container", blocks, "Root"));
}

// A key frame at a time with more lines.
inline std::string KeyAt(int32_t time, std::initializer_list<std::string_view> lines = {}) {
  std::string body = "Time=" + std::to_string(time) + "\r\n";
  for (std::string_view line : lines) body.append(line).append("\r\n");
  return Block("KeyPoint", body, "kf");
}

// An object block with a GUID, keys and nested blocks.
inline std::string ObjectBlock(std::string_view className, std::string_view guid,
                               std::initializer_list<std::string_view> keys,
                               const std::string& nested = KeyAt(0)) {
  std::string body = "GUID=" + std::string(guid) + "\r\n";
  for (std::string_view key : keys) body.append(key).append("\r\n");
  return Block(className, body + nested, guid);
}

// Exact comparisons of geometry values, with the values on failure.
inline ::testing::AssertionResult SameFields(std::initializer_list<float> fa,
                                             std::initializer_list<float> fb) {
  if (std::equal(fa.begin(), fa.end(), fb.begin())) return ::testing::AssertionSuccess();
  auto text = [](std::initializer_list<float> f) {
    std::string out = "(";
    for (float v : f) out.append(std::to_string(v)).append(" ");
    return out.append(")");
  };
  return ::testing::AssertionFailure() << text(fa) << " is not " << text(fb);
}
inline ::testing::AssertionResult Same(T3DPoint a, T3DPoint b) {
  return SameFields({a.X, a.Y, a.Z}, {b.X, b.Y, b.Z});
}
inline ::testing::AssertionResult Same(T3DVector a, T3DVector b) {
  return SameFields({a.X, a.Y, a.Z}, {b.X, b.Y, b.Z});
}
inline ::testing::AssertionResult Same(TFloatPoint a, TFloatPoint b) {
  return SameFields({a.X, a.Y}, {b.X, b.Y});
}
inline ::testing::AssertionResult Same(TFloatSize a, TFloatSize b) {
  return SameFields({a.Width, a.Height}, {b.Width, b.Height});
}
inline ::testing::AssertionResult Same(TFloatRect a, TFloatRect b) {
  return SameFields({a.Left, a.Top, a.Right, a.Bottom}, {b.Left, b.Top, b.Right, b.Bottom});
}

// A 24-bit picture of one colour.
inline std::string SolidBmp(int32_t width, int32_t height, TFColor colour) {
  return UniformBmp24(width, height, colour);
}

// The engine's side of a slide: the view size, the drawer's camera one view height in front of
// its centre, and the host over the accessor that every slide of the show shares.
struct TSlideStage {
  explicit TSlideStage(TFileAccessor* accessor, TSize output = {800, 600})
      : Output(output),
        Camera{output.cx * 0.5f, output.cy * 0.5f, -float(output.cy)},
        Host(new TTesSlideHost(
            accessor, false, u"", [this] { return Output; }, [this] { return Camera; },
            [](const std::u16string&) { return nullptr; }, nullptr)) {}

  // Slide index (0-based) from its section "Slide" + (index + 1): the design size, the origin at
  // the view's centre, LOADNEW with the transition lengths, then the root's scale that brings the
  // design size to the view. A missing section loads an empty slide. pass: the show's pass
  // (repetition) the slide belongs to.
  TRef<TTesSlide> Produce(TIniFile* project, int32_t index, double effectIn, double effectOut,
                          TFloatSize design = {800, 600}, int32_t pass = 0) {
    TIniSection* section = project->FINDSECTION(u"Slide" + INTTOSTR(index + 1));
    TRef<TTesSlide> slide(TTesObject::CREATE<TTesSlide>(Host.get(), pass, nullptr));
    slide->SETSIZE(design);
    slide->OriginPoint = {Output.cx * 0.5f, Output.cy * 0.5f};
    slide->LOADNEW(project->FINDSECTION(u"Main"), section, project->FINDSECTION(u"Times"), false,
                   index, effectIn, effectOut, false);
    slide->GETROOTPROPS()->SETKF(afScaleX, Output.cx * 100.0f / design.Width);
    slide->GETROOTPROPS()->SETKF(afScaleY, Output.cy * 100.0f / design.Height);
    return slide;
  }

  TSize Output;
  T3DPoint Camera;
  TRef<TTesSlideHost> Host;
};

// A colour-grade texture that records what it is given.
class TFakeColorGradeTexture : public TColorGradeTexture {
 public:
  static inline std::vector<TFakeColorGradeTexture*> Made;
  static inline int32_t Alive = 0;

  TFakeColorGradeTexture(TDeviceDrawer* drawer, int32_t kind) : Drawer(drawer), Kind(kind) {
    Made.push_back(this);
    ++Alive;
  }
  void SETPROFILE(TSysBitmap* table, bool owns) override {
    Table = table;
    Owns = owns;
    ++Feeds;
  }
  void SETTRANSFORM(TObjectFilter* filter) override { Filter = filter; }

  TDeviceDrawer* Drawer;
  int32_t Kind;
  TSysBitmap* Table = nullptr;
  bool Owns = false;
  TObjectFilter* Filter = nullptr;
  int32_t Feeds = 0;

 protected:
  void DISPOSE() override {
    --Alive;
    std::erase(Made, this);
    TColorGradeTexture::DISPOSE();
  }
};

// Installs the fake as the rendering layer's texture maker for the scope.
struct TFakeColorGradeScope {
  TFakeColorGradeScope() {
    ALLOCCOLORGRADETEXTURE = [](TDeviceDrawer* drawer, int32_t kind) -> TColorGradeTexture* {
      return new TFakeColorGradeTexture(drawer, kind);
    };
  }
  ~TFakeColorGradeScope() { ALLOCCOLORGRADETEXTURE = Saved; }
  TAllocColorGradeTextureFunc Saved = ALLOCCOLORGRADETEXTURE;
};

}  // namespace sp::test
