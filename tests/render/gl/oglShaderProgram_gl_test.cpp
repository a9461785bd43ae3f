/*
 * Compiles small GLSL fragment programs through the renderer and checks both what they draw and
 * what is printed when a uniform or sampler does not match. A test registers a shader, sets it,
 * gives constants by number (constant 0 reaches u0) and textures by stage (stage 1 reaches tex1),
 * then may draw a quad over the target. Stdout is captured around the calls, as the messages are
 * part of the behaviour under test. A shader that was set is taken off again before the test ends.
 */
#include <gtest/gtest.h>

#include "CaptureStdout.h"
#include "GlFixtures.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglShaderProgram.h"
#include "render/gl/oglWrapper.h"

namespace sp {
namespace {

using test::ClipQuad;
using test::ColourNear;
using test::MakeQuadList;
using test::THeadlessRenderer;

// Stage 0 comes from the draw's texture, stage 1 from a volume texture set on its stage.
constexpr const char* kTwoSamplers = R"(#version 120
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform vec4 u0;
uniform float u1;
void main() {
  gl_FragColor = texture2D(tex0, gl_TexCoord[0].xy) * u0 + texture2D(tex1, vec2(0.5)) * u1;
}
)";

TEST(ShaderPrograms, FragmentProgramDrawsWithItsSamplersAndConstants) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<T3DShader> shader(renderer->REGISTERSHADER(kTwoSamplers, ST_FRAGMENT));
  ASSERT_TRUE(shader);
  TRef<T3DTexture> red(renderer->CREATETEXTURE(TT_COLOR32, 1, 1, false));
  // Colour bytes run blue, green, red, alpha, so this texel is opaque red.
  test::FillTexture(red.get(), {{0, 0, 255, 255}});
  TRef<TVolumeTexture> volume(renderer->CREATEVOLUMETEXTURE(2, 2, 2));
  TSysBitmap* box = volume->LOCKBOX(0, {0, 0, 0, 2, 2, 2});
  ASSERT_NE(box, nullptr);
  // The locked box stacks the slices: 2 rows in each of 2 slices give a Height of 4, so the loop
  // fills the whole volume.
  for (int32_t y = 0; y < box->Height; ++y)
    for (int32_t x = 0; x < box->Width; ++x)
      reinterpret_cast<TFColorA*>(box->SCANLINE(y))[x] = {0, 200, 0, 255};
  volume->UNLOCKBOX(0, box);
  TRef<T3DVertexList> quad(
      MakeQuadList(renderer.get(), ClipQuad(-1, -1, 1, 1, {255, 255, 255, 255})));

  renderer->BEGINSCENE();
  renderer->CLEAR(nullptr, 0, {0, 0, 0, 255}, 1, CF_COLOR);
  ASSERT_TRUE(renderer->SETSHADER(shader.get()));
  const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  // Four components fill the vec4 u0; the next call sends one component for the float u1.
  EXPECT_TRUE(renderer->SETSHADERCONSTANTF(0, half, 4, 1));
  EXPECT_TRUE(renderer->SETSHADERCONSTANTF(1, half, 1, 1));
  // The capture covers binding and drawing; silence means that both samplers were found.
  test::CaptureStdout out;
  EXPECT_TRUE(renderer->SETTEXTUREONSTAGE(1, volume.get()));
  T3DTexture* textures[] = {red.get()};
  EXPECT_TRUE(renderer->DRAWPRIMITIVE(textures, 1, quad.get(), DF_TEXTURED));
  EXPECT_EQ(out.Finish(), "");
  renderer->SETTEXTUREONSTAGE(1, nullptr);
  EXPECT_TRUE(renderer->SETSHADER(nullptr));
  // Starts at -1, so the 0 must have come from GL.
  GLint current = -1;
  GL.GetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  renderer->ENDSCENE();
  // Red 255 x 0.5 from stage 0, green 200 x 0.5 from stage 1.
  EXPECT_TRUE(ColourNear(renderer.PixelAt(4, 4), {0, 100, 128, 255}));
}

TEST(ShaderPrograms, CompileFailurePrintsTheLogAndLinkFailurePrintsNothing) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  {
    test::CaptureStdout out;
    EXPECT_EQ(renderer->REGISTERSHADER("void main() { gl_FragColor = nonsense; }", ST_FRAGMENT),
              nullptr);
    // The wording of the log is the driver's, so just the offending identifier is looked for.
    EXPECT_NE(out.Finish().find("nonsense"), std::string::npos);
  }
  {
    // Compiles, but the function it calls is defined nowhere.
    test::CaptureStdout out;
    // The caller learns of a link failure from the null result alone.
    EXPECT_EQ(
        renderer->REGISTERSHADER("vec4 f(); void main() { gl_FragColor = f(); }", ST_FRAGMENT),
        nullptr);
    EXPECT_EQ(out.Finish(), "");
  }
}

// The video's vertex lists carry three stages of coordinates; a later draw of one texture
// through them under a one-sampler shader is not short of a sampler.
TEST(ShaderPrograms, OnlyTheStagesADrawBindsAreMissedWithoutASampler) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<T3DShader> shader(renderer->REGISTERSHADER(R"(#version 120
uniform sampler2D tex0;
void main() { gl_FragColor = texture2D(tex0, gl_TexCoord[0].xy); }
)",
                                                  ST_FRAGMENT));
  ASSERT_TRUE(shader);
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 1, 1, false));
  test::FillTexture(texture.get(), {{0, 0, 255, 255}});
  // The list has 3 coordinate stages, more than either case binds textures.
  TRef<T3DVertexList> quad(
      MakeQuadList(renderer.get(), ClipQuad(-1, -1, 1, 1, {255, 255, 255, 255}), 3));
  T3DTexture* textures[] = {texture.get(), texture.get()};
  struct Case {
    int32_t Bound;
    const char* Printed;
  };
  const Case cases[] = {
      {1, ""},
      {2, "Uniform with name \"tex1\" is not declared in shader program\n"},
  };
  renderer->BEGINSCENE();
  ASSERT_TRUE(renderer->SETSHADER(shader.get()));
  for (const Case& c : cases) {
    test::CaptureStdout out;
    // The draw succeeds even with tex1 missing. With 2 bound, the message names tex1 once and says
    // nothing of tex2, whose coordinates are in the list but which has no texture bound.
    EXPECT_TRUE(renderer->DRAWPRIMITIVE(textures, c.Bound, quad.get(), DF_TEXTURED));
    EXPECT_EQ(out.Finish(), c.Printed) << c.Bound << " bound";
  }
  renderer->SETSHADER(nullptr);
  renderer->ENDSCENE();
}

TEST(ShaderPrograms, UndeclaredUniformsAndSamplersAreRefused) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<T3DShader> shader(renderer->REGISTERSHADER(kTwoSamplers, ST_FRAGMENT));
  ASSERT_TRUE(shader);
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 1, 1, false));
  renderer->SETSHADER(shader.get());
  const float values[4] = {1, 2, 3, 4};
  test::CaptureStdout out;
  EXPECT_FALSE(renderer->SETSHADERCONSTANTF(7, values, 4, 1));
  // u0 exists, but 5 components are more than a vec4 holds, so the count is refused with its own
  // message.
  EXPECT_FALSE(renderer->SETSHADERCONSTANTF(0, values, 5, 1));
  TGLShaderProgram* program = dynamic_cast<TOGLShader*>(shader.get())->GETPROGRAM();
  EXPECT_FALSE(program->SETUNIFORM1I("tex5", 5));
  // GL itself also returns -1 for a name that is no active uniform.
  EXPECT_EQ(program->GETUNIFORMLOCATION("u3"), -1);
  // A stage without a sampler is reported but the binding succeeds, unlike a constant without a
  // uniform.
  EXPECT_TRUE(renderer->SETTEXTUREONSTAGE(2, texture.get()));
  std::string printed = out.Finish();
  EXPECT_NE(printed.find("Uniform with name \"tex2\" is not declared in shader program\n"),
            std::string::npos);
  EXPECT_NE(printed.find("SetShaderConstantF: components"), std::string::npos);
  renderer->SETTEXTUREONSTAGE(2, nullptr);
  renderer->SETSHADER(nullptr);
}

}  // namespace
}  // namespace sp
