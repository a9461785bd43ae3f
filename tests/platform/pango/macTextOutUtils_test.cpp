/*
 * Tests the small helpers behind text output: colour channels widened to 16 bits, font ids made
 * from name and style, fonts looked up by name, and the UTF-8 copy of a text with its table of
 * byte offsets.
 */
#include "platform/pango/macTextOutUtils.h"

#include <gtest/gtest.h>

namespace sp {
namespace {

TEST(MacTextOutUtils, ColourChannelsAreShiftedByEight) {
  // 255 × 256 is 65280, so a full channel stays below 65535.
  EXPECT_EQ(GETRGBCOLOR(255, 1, 0), (RGBColor{65280, 256, 0}));
}

TEST(MacTextOutUtils, FontIdsNameTheStylesInOrder) {
  struct Case {
    TFontStyleSet style;
    std::u16string id;
  };
  // The letters follow the fixed order B, I, U, S, however the flags were combined.
  const Case cases[] = {{0, u""},
                        {fsBold, u"B"},
                        {fsStrikeOut | fsItalic, u"IS"},
                        {fsBold | fsItalic | fsUnderline | fsStrikeOut, u"BIUS"}};
  for (const Case& c : cases) EXPECT_EQ(STYLETOFONTID(c.style), c.id) << int(c.style);
  TFontParams font;
  font.Name = u"DejaVu Sans";
  font.Style = fsUnderline | fsBold;
  EXPECT_EQ(PARAMSTOFONTID(font), u"DejaVu Sans,BU");
}

TEST(MacTextOutUtils, FontNames) {
  EXPECT_EQ(GETFONTNAME(nullptr), u"<bad font> 0");
  EXPECT_EQ(FINDFONTFROMNAME(u"No Such Font Anywhere"), nullptr);
  EXPECT_EQ(FINDFONTFROMNAME(u""), nullptr);
  EXPECT_EQ(FINDFONTFROMNAME(u"DejaVu"), nullptr);  // a part of a name names nothing
}

TEST(MacTextOutUtils, LayoutTextMapsEveryCodeUnitToItsByte) {
  struct Case {
    std::u16string text;
    std::string bytes;
    std::vector<int32_t> offsets;
  };
  // Offsets has one entry per code unit and a last one for the end: é and alef take two bytes
  // each, giving 0, 1, 3, 5.
  const Case cases[] = {
      {u"", "", {0}},
      {u"a\u00E9\u05D0", "a\xC3\xA9\xD7\x90", {0, 1, 3, 5}},
      // A pair is one character of four bytes; the boundary inside it is its start.
      {u"x\U0001D400y", "x\xF0\x9D\x90\x80y", {0, 1, 1, 5, 6}},
      // Surrogates without their partner stand as U+FFFD.
      {u"\xD800z\xDC00", "\xEF\xBF\xBDz\xEF\xBF\xBD", {0, 3, 4, 7}},
  };
  for (const Case& c : cases) {
    const TLayoutText t = MAKELAYOUTTEXT(c.text);
    EXPECT_EQ(t.Bytes, c.bytes);
    EXPECT_EQ(t.Offsets, c.offsets);
  }
}

}  // namespace
}  // namespace sp
