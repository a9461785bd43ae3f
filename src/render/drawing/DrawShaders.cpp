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

}  // namespace

const char* GETSHADERTEXT(int32_t index) {
  switch (index) {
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
