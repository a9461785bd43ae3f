// The built-in texts of the drawer's fragment shaders. The vertex colour is the quad's
// interpolated colour; samplers are "tex0" to "tex4", parameters "u0" to "u7".
#include "render/drawing/DrawShaders.h"

#include "render/drawing/DrawManager3D2.h"

namespace sp {

namespace {

// Looks a colour up in two 32 x 32 x 32 volumes laid out as 32 slices of 32 rows (slice blue, row
// green, column red) and mixes the two by u0. Red and green land on texel centres; blue picks the
// two neighbouring slices of its lattice position and interpolates between them, so an identity
// volume gives the colour back.
constexpr const char* COLOR_GRADING = R"(#version 120
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform sampler2D tex2;
uniform float u0;
void main() {
  vec4 c = texture2D(tex0, gl_TexCoord[0].xy);
  c.rgb = clamp(c.rgb * gl_Color.rgb, 0.0, 1.0);
  float b = c.b * 31.0;
  float s = min(floor(b), 30.0);
  float t = b - s;
  vec2 rg = c.rg * 0.96875 + 0.015625;
  vec2 p1 = vec2(rg.r, (rg.g + s) * 0.03125);
  vec2 p2 = vec2(rg.r, (rg.g + s + 1.0) * 0.03125);
  vec3 a1 = texture2D(tex1, p1).rgb;
  vec3 a = a1 + (texture2D(tex1, p2).rgb - a1) * t;
  vec3 b1 = texture2D(tex2, p1).rgb;
  vec3 bb = b1 + (texture2D(tex2, p2).rgb - b1) * t;
  gl_FragColor = vec4(a + (bb - a) * u0, c.a * gl_Color.a);
}
)";

// Looks each channel up in its own curve (one row of 256 entries) of two tables, mixed by u0.
// The scale and offset put 0 and 1 on the centres of the first and the last texel.
constexpr const char* COLOR_GRADE_LINEAR = R"(#version 120
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform sampler2D tex2;
uniform float u0;
void main() {
  vec4 c = texture2D(tex0, gl_TexCoord[0].xy);
  c.rgb = clamp(c.rgb * gl_Color.rgb, 0.0, 1.0) * 0.99609375 + 0.001953125;
  vec3 a = vec3(texture2D(tex1, vec2(c.r, 0.5)).r, texture2D(tex1, vec2(c.g, 0.5)).g,
                texture2D(tex1, vec2(c.b, 0.5)).b);
  vec3 b = vec3(texture2D(tex2, vec2(c.r, 0.5)).r, texture2D(tex2, vec2(c.g, 0.5)).g,
                texture2D(tex2, vec2(c.b, 0.5)).b);
  gl_FragColor = vec4(a + (b - a) * u0, c.a * gl_Color.a);
}
)";

// A viewport's content (tex1) seen through its mask (tex0): grey mask levels pass the content by
// their lightness, coloured ones tint it; the vertex alpha carries the viewport's opacity.
constexpr const char* PREMUL3 = R"(#version 120
uniform sampler2D tex0;
uniform sampler2D tex1;
void main() {
  vec4 m = texture2D(tex0, gl_TexCoord[0].xy);
  vec4 content = texture2D(tex1, gl_TexCoord[1].xy);
  float grey = (1.0 - abs(m.r - m.g)) * (1.0 - abs(m.g - m.b)) * (1.0 - abs(m.b - m.r));
  vec4 k = vec4(m.rgb + (1.0 - m.rgb) * grey, max(m.r, max(m.g, m.b)));
  k.rgb *= k.a;
  vec4 r = k * content;
  gl_FragColor = vec4(r.rgb, r.a * gl_Color.a);
}
)";

// Sharpens by the difference from the 3 x 3 binomial blur (u0 = one texel); channels whose
// difference reaches the threshold u1 move away from the blur by the amount u2.
constexpr const char* UNSHARP = R"(#version 120
uniform sampler2D tex0;
uniform vec2 u0;
uniform float u1;
uniform float u2;
void main() {
  vec2 p = gl_TexCoord[0].xy;
  vec4 c = texture2D(tex0, p);
  vec4 corners = texture2D(tex0, p + vec2(-u0.x, -u0.y)) + texture2D(tex0, p + vec2(u0.x, -u0.y)) +
                 texture2D(tex0, p + vec2(-u0.x, u0.y)) + texture2D(tex0, p + vec2(u0.x, u0.y));
  vec4 edges = texture2D(tex0, p + vec2(-u0.x, 0.0)) + texture2D(tex0, p + vec2(u0.x, 0.0)) +
               texture2D(tex0, p + vec2(0.0, -u0.y)) + texture2D(tex0, p + vec2(0.0, u0.y));
  vec3 blurred = (corners.rgb + 2.0 * edges.rgb + 4.0 * c.rgb) / 16.0;
  vec3 diff = c.rgb - blurred;
  vec3 on = vec3(greaterThanEqual(abs(diff) - u1, vec3(0.0)));
  gl_FragColor = vec4(mix(c.rgb, c.rgb + diff * u2, on), c.a);
}
)";

// A video-range luma plane as a grey mask: u0 lifts the black level and lowers the white.
constexpr const char* VIDEOMASK = R"(#version 120
uniform sampler2D tex0;
uniform float u0;
void main() {
  float y = (texture2D(tex0, gl_TexCoord[0].xy).r - 0.0625) * 1.164384;
  y = u0 + (1.0 - 2.0 * u0) * y;
  gl_FragColor = vec4(y, y, y, gl_Color.a * y);
}
)";

// The video conversion: Y, U and V look up two volumes laid out as 32 slices (Y) of 32 rows (U)
// and 32 columns (V), mixed by u0. As in the picture grading, U and V land on texel centres and
// Y interpolates between neighbouring slices, so the lattice of the table is met exactly.
#define SP_VIDEO_LOOKUP                                             \
  "uniform sampler2D tex0;\n"                                       \
  "uniform sampler2D tex1;\n"                                       \
  "uniform sampler2D tex2;\n"                                       \
  "uniform sampler2D tex3;\n"                                       \
  "uniform sampler2D tex4;\n"                                       \
  "uniform float u0;\n"                                             \
  "vec3 videoColour(float y, float u, float v) {\n"                 \
  "  float b = clamp(y, 0.0, 1.0) * 31.0;\n"                        \
  "  float s = min(floor(b), 30.0);\n"                              \
  "  float t = b - s;\n"                                            \
  "  vec2 vu = clamp(vec2(v, u), 0.0, 1.0) * 0.96875 + 0.015625;\n" \
  "  vec2 p1 = vec2(vu.x, (vu.y + s) * 0.03125);\n"                 \
  "  vec2 p2 = vec2(vu.x, (vu.y + s + 1.0) * 0.03125);\n"           \
  "  vec3 a1 = texture2D(tex3, p1).rgb;\n"                          \
  "  vec3 a = a1 + (texture2D(tex3, p2).rgb - a1) * t;\n"           \
  "  vec3 b1 = texture2D(tex4, p1).rgb;\n"                          \
  "  vec3 bb = b1 + (texture2D(tex4, p2).rgb - b1) * t;\n"          \
  "  return a + (bb - a) * u0;\n"                                   \
  "}\n"

// One field's luma (u2 = field offsets) with the lines of the other field interpolated; u1 holds
// the plane's backing height and its reciprocal.
#define SP_DEINTERLACED_LUMA                                                           \
  "uniform vec2 u1;\n"                                                                 \
  "uniform vec2 u2;\n"                                                                 \
  "float fieldLuma() {\n"                                                              \
  "  float r = u1.x * gl_TexCoord[0].y - 1.0 - u2.y;\n"                                \
  "  float a = floor(r * 0.5) * 2.0 + 0.5;\n"                                          \
  "  float y0 = texture2D(tex0, vec2(gl_TexCoord[0].x, (a + 1.0 - u2.x) * u1.y)).r;\n" \
  "  float y1 = texture2D(tex0, vec2(gl_TexCoord[0].x, (a - u2.x + 3.0) * u1.y)).r;\n" \
  "  return mix(y0, y1, (r - a) * 0.5);\n"                                             \
  "}\n"

// The key: pixels whose chroma lies within u3.x of the key chroma u4 fade out towards it. The
// distance adds the signed differences of U and V, which shows were tuned with.
#define SP_CHROMA_KEY                                      \
  "uniform vec2 u3;\n"                                     \
  "uniform vec2 u4;\n"                                     \
  "float keyAlpha(float u, float v) {\n"                   \
  "  float d = abs((u - u4.x) + (v - u4.y)) * 0.5;\n"      \
  "  float k = d * u3.y;\n"                                \
  "  return d < u3.x ? k * k * gl_Color.a : gl_Color.a;\n" \
  "}\n"

#define SP_CHROMA_PLANES                                \
  "  float u = texture2D(tex1, gl_TexCoord[1].xy).r;\n" \
  "  float v = texture2D(tex2, gl_TexCoord[2].xy).r;\n"

constexpr const char* COLOR_GRADE_VIDEO =
    "#version 120\n" SP_VIDEO_LOOKUP
    "void main() {\n"
    "  float y = texture2D(tex0, gl_TexCoord[0].xy).r;\n" SP_CHROMA_PLANES
    "  gl_FragColor = vec4(videoColour(y, u, v), gl_Color.a);\n"
    "}\n";

constexpr const char* COLOR_GRADE_DEINTER =
    "#version 120\n" SP_VIDEO_LOOKUP SP_DEINTERLACED_LUMA
    "void main() {\n"
    "  float y = fieldLuma();\n" SP_CHROMA_PLANES
    "  gl_FragColor = vec4(videoColour(y, u, v), gl_Color.a);\n"
    "}\n";

constexpr const char* COLOR_GRADE_CHROMAKEY =
    "#version 120\n" SP_VIDEO_LOOKUP SP_CHROMA_KEY
    "void main() {\n"
    "  float y = texture2D(tex0, gl_TexCoord[0].xy).r;\n" SP_CHROMA_PLANES
    "  gl_FragColor = vec4(videoColour(y, u, v), keyAlpha(u, v));\n"
    "}\n";

constexpr const char* COLOR_GRADE_CHROMA_DEINTER =
    "#version 120\n" SP_VIDEO_LOOKUP SP_DEINTERLACED_LUMA SP_CHROMA_KEY
    "void main() {\n"
    "  float y = fieldLuma();\n" SP_CHROMA_PLANES
    "  gl_FragColor = vec4(videoColour(y, u, v), keyAlpha(u, v));\n"
    "}\n";

// A picture (tex0) through a mask (tex1); premul also carries the vertex alpha.
constexpr const char* PREMUL = R"(#version 120
uniform sampler2D tex0;
uniform sampler2D tex1;
void main() {
  vec4 c = texture2D(tex0, gl_TexCoord[0].xy) * texture2D(tex1, gl_TexCoord[1].xy);
  gl_FragColor = vec4(c.rgb, c.a * gl_Color.a);
}
)";

constexpr const char* PREMUL2 = R"(#version 120
uniform sampler2D tex0;
uniform sampler2D tex1;
void main() {
  gl_FragColor = texture2D(tex0, gl_TexCoord[0].xy) * texture2D(tex1, gl_TexCoord[1].xy);
}
)";

// Seven taps u1 apart (u0 = weights, centre last), clamped to the texture's edge.
#define SP_GAUSS_BLUR(AXIS)                                                                        \
  "#version 120\n"                                                                                 \
  "uniform sampler2D tex0;\n"                                                                      \
  "uniform vec4 u0;\n"                                                                             \
  "uniform float u1;\n"                                                                            \
  "vec4 tap(vec2 p, float k) {\n"                                                                  \
  "  vec2 q = p;\n"                                                                                \
  "  q." AXIS " = clamp(p." AXIS                                                                   \
  " + k * u1, 0.0, 1.0);\n"                                                                        \
  "  return texture2D(tex0, q);\n"                                                                 \
  "}\n"                                                                                            \
  "void main() {\n"                                                                                \
  "  vec2 p = gl_TexCoord[0].xy;\n"                                                                \
  "  gl_FragColor = (tap(p, -3.0) + tap(p, 3.0)) * u0.x + (tap(p, -2.0) + tap(p, 2.0)) * u0.y +\n" \
  "                 (tap(p, -1.0) + tap(p, 1.0)) * u0.z + tap(p, 0.0) * u0.w;\n"                   \
  "}\n"

constexpr const char* GAUSS_BLUR_H7 = SP_GAUSS_BLUR("x");
constexpr const char* GAUSS_BLUR_V7 = SP_GAUSS_BLUR("y");

// The sharp picture (tex0) mixed with the blurred one (tex1) by u0.
constexpr const char* GAUSS_MIX = R"(#version 120
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform float u0;
void main() {
  vec4 c0 = texture2D(tex0, gl_TexCoord[0].xy);
  vec4 c1 = texture2D(tex1, gl_TexCoord[1].xy);
  gl_FragColor = c0 + u0 * (c1 - c0);
}
)";

#undef SP_VIDEO_LOOKUP
#undef SP_DEINTERLACED_LUMA
#undef SP_CHROMA_KEY
#undef SP_CHROMA_PLANES
#undef SP_GAUSS_BLUR

}  // namespace

const char* GETSHADERTEXT(int32_t index) {
  switch (index) {
    case T3DDrawer::SH_UNSHARP:
      return UNSHARP;
    case T3DDrawer::SH_VIDEOMASK:
      return VIDEOMASK;
    case T3DDrawer::SH_COLOR_GRADE_VIDEO:
      return COLOR_GRADE_VIDEO;
    case T3DDrawer::SH_COLOR_GRADE_DEINTER:
      return COLOR_GRADE_DEINTER;
    case T3DDrawer::SH_COLOR_GRADE_CHROMAKEY:
      return COLOR_GRADE_CHROMAKEY;
    case T3DDrawer::SH_COLOR_GRADE_CHROMA_DEINTER:
      return COLOR_GRADE_CHROMA_DEINTER;
    case T3DDrawer::SH_PREMUL:
      return PREMUL;
    case T3DDrawer::SH_PREMUL2:
      return PREMUL2;
    case T3DDrawer::SH_GAUSS_BLUR_H7:
      return GAUSS_BLUR_H7;
    case T3DDrawer::SH_GAUSS_BLUR_V7:
      return GAUSS_BLUR_V7;
    case T3DDrawer::SH_GAUSS_MIX:
      return GAUSS_MIX;
    case T3DDrawer::SH_COLOR_GRADING:
      return COLOR_GRADING;
    case T3DDrawer::SH_COLOR_GRADE_LINEAR:
      return COLOR_GRADE_LINEAR;
    case T3DDrawer::SH_PREMUL3:
      return PREMUL3;
    default:
      return "";
  }
}

}  // namespace sp
