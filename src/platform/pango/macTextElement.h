// The system's measured line of text: Pango lays it out (HarfBuzz shapes it, fontconfig supplies
// fallback fonts for missing characters) and pangocairo draws it into a cairo context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/text/mvTextElement.h"
#include "platform/pango/macTextOutUtils.h"

namespace sp {

// The directional control put in front of the text for each run-direction override: none,
// left-to-right embedding, right-to-left embedding, left-to-right override, right-to-left override.
inline constexpr char16_t BIDIPREFIX[5] = {0, 0x202A, 0x202B, 0x202D, 0x202E};

class TATSUTextElement : public TTextElementEx {
 public:
  TATSUTextElement(const TFontParams& params, TRunDirectionOverride override);

  void SETTEXT(const std::u16string& text);
  const std::u16string& GETTEXT() const { return Text; }
  void SETFONT(const TFontParams& params);
  // Inserts before the 1-based index (clamped to the text; length + 1 appends).
  void INSERTTEXT(int32_t index, const std::u16string& text);

  TFontSize GETFONTSIZE() override;
  // The caret's x at the 0-based character boundary (0 .. length), in whole pixels.
  int32_t GETCARETPOS(int32_t index) override;
  // 1 when the 0-based character continues a glyph cluster that an earlier character started.
  int32_t GETLIGATURE(int32_t index) override;
  int32_t GETUNDERLINEWIDTH() override { return 0; }
  int32_t GETUNDERLINEPOS() override { return 0; }
  int32_t GETWIDTHEX(int32_t start, int32_t count) override;
  TTextSize GETTEXTSIZE() override;
  TTextElement* COPY() override;
  // A new element with the same font and override holding count characters from the 1-based
  // start.
  TATSUTextElement* COPY(int32_t start, int32_t count);
  TTextElement* GETSUBELEMENT(int32_t count) override { return COPY(1, count); }
  void SETFONTCOLORS(const TFontColors& colors) override;
  int32_t GETGLYPHCOUNT() override;
  std::vector<TGlyphInfo> GETGLYPHSINFO() override;
  // The 0-based glyph; false when there is none.
  bool GETGLYPHSINFO(int32_t index, TGlyphInfo& info);

  // Draws the line with its top-left corner at (x, y) of a context whose y axis points up (the
  // baseline lies at y - ascent); glyphs stand upright either way.
  void DRAWTOCONTEXT(cairo_t* context, double x, double y);

  int32_t GetTextOffset() const { return TextOffset; }

 protected:
  void DISPOSE() override;
  void DOSETTEXT(const std::u16string& text);
  void DOFONTSUBST();
  void DOSETFONT(const TFontParams& params);
  TFontSize DOGETFONTSIZE();
  TTextSize DOGETTEXTSIZE();
  void DOGETCARETPOS();
  void DOGETLIGATURES();
  void RECACHEATSUDATA();
  void RECACHEGLYPHINFO();

 private:
  // The layout's byte offset of the 0-based boundary of the element's text.
  int32_t ByteIndex(int32_t boundary) const;

  std::u16string Text;
  // The layout's text: the override's control character, then the text with tabs as spaces.
  TLayoutText LayoutText;
  int32_t TextOffset = 0;
  int32_t TextLength = 0;
  TTextSize TextSize;
  TFontSize FontSizeCache;
  std::vector<int32_t> CaretPos;
  std::vector<uint8_t> Ligatures;
  bool GlyphCacheValid = false;
  std::vector<TGlyphInfo> Glyphs;
  // The installed family the font name stands for; empty when the name named none.
  std::string RequestedFamily;
  PangoLayout* Layout = nullptr;
  PangoAttrList* Style = nullptr;
};

}  // namespace sp
