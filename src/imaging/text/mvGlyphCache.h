// The process-wide cache of glyph outlines per font, the vector text that refers into it, and the
// two stream formats a show stores its texts in: one vector-text stream per text and one
// glyph-cache stream ("VectTextCache: " + font name) per font.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/containers/mvLists.h"
#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"
#include "base/text/mvStrings.h"
#include "imaging/text/mvTextVectorizer.h"

namespace sp {

inline constexpr std::u16string_view GLYPHCACHEPREFIX = u"VectTextCache: ";

class TGlyphData : public TRefObject {
 public:
  TGlyphInfo Info;
  // In units of the reference size.
  TPath Path;
};

class TGlyphCache : public TRefObject {
 public:
  TGlyphCache();
  explicit TGlyphCache(std::u16string fontName);

  TGlyphData* FINDGLYPH(uint16_t code, int32_t& index);
  TGlyphData* ADD();
  // A copy of info and path; index becomes count - 1.
  TGlyphData* ADD(const TGlyphInfo& info, const TPath& path, int32_t& index);
  void CLEAR();
  int32_t GETCOUNT() const { return Glyphs->GetCount(); }
  TGlyphData* GETGLYPH(int32_t i) const { return static_cast<TGlyphData*>(Glyphs->GETITEMS(i)); }

  std::u16string FontName;

 protected:
  void DISPOSE() override;

 private:
  TRef<TList> Glyphs;
};

// Every glyph cache of the open show. Its lock guards the caches and their glyphs: the slide
// loader and the engine reach it from their own threads.
class TFontCache : public TRefObject {
 public:
  TFontCache();

  // Case-sensitive; nil and index -1 when absent.
  TGlyphCache* FINDFONT(const std::u16string& name, int32_t& index);
  TGlyphCache* ADD();
  TGlyphCache* ADD(const std::u16string& name, int32_t& index);
  // Adopts a cache made elsewhere (read from a stream); answers its index.
  int32_t ADDCACHE(TGlyphCache* cache);
  void CLEAR();
  int32_t GETCOUNT();
  // A different show empties the cache; the same one keeps it.
  void SETGUID(const std::u16string& guid);
  std::u16string GetGuid();

  std::recursive_mutex Lock;

 protected:
  void DISPOSE() override;

 private:
  TRef<TList> Fonts;
  std::u16string Guid;
};

// The single font cache, from unit start to unit end.
extern TFontCache* GLYPHSTORAGE;

// One glyph placed in a line.
class TGlyphPointer : public TRefObject {
 public:
  uint16_t Code = 0;
  std::u16string FontId;
  int32_t Position = 0;
  float Size = 0;
};

class TGlyphLine : public TRefObject {
 public:
  TGlyphLine();
  TGlyphPointer* ADD(const std::u16string& fontId, uint16_t code, int32_t position, float size);
  int32_t GETCOUNT() const { return Glyphs->GetCount(); }
  TGlyphPointer* GETGLYPH(int32_t i) const {
    return static_cast<TGlyphPointer*>(Glyphs->GETITEMS(i));
  }

 protected:
  void DISPOSE() override;

 private:
  TRef<TList> Glyphs;
};

// A text as font names and glyph codes per line, resolved in GLYPHSTORAGE on every query.
class TCachedVectorText : public TVectorText {
 public:
  explicit TCachedVectorText(int32_t lineCount);

  TTextItemSize GETITEMSIZE(int32_t line) override;
  int32_t GETGLYPHSCOUNT(int32_t line) override;
  TPath GETGLYPHDATA(int32_t line, int32_t index) override;
  TSmallGlyphInfo GETGLYPHINFO(int32_t line, int32_t index) override;

  TGlyphLine* GETLINE(int32_t line) const {
    return static_cast<TGlyphLine*>(Lines->GETITEMS(line));
  }

 protected:
  void DISPOSE() override;

 private:
  TGlyphPointer* Pointer(int32_t line, int32_t index) const;

  TRef<TList> Lines;
};

// (font name) → that font's glyph cache, loaded when needed; nil when the show has none.
using TREADCACHECALLBACK = std::function<TGlyphCache*(const std::u16string& fontName)>;

// Lays out and vectorises lines in a font, adding missing glyphs to GLYPHSTORAGE; nil when the
// platform has no vectoriser.
TCachedVectorText* ALLOCCACHEDVECTORTEXT(const TFontParams& font, TStringList* lines);
void WRITETOSTREAM(TCachedVectorText* text, TStream* stream);
// Reads from position 0; a damaged stream raises a stream read error and leaves text nil.
void READFROMSTREAM(TCachedVectorText*& text, TStream* stream, const TREADCACHECALLBACK& callback);
// Empties the cache, then reads from the stream's position.
void READCACHEFROMSTREAM(TGlyphCache* cache, TStream* stream);

namespace mvGlyphCache {
void InitUnit();
void DoneUnit();
}  // namespace mvGlyphCache

}  // namespace sp
