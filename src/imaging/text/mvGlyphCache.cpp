/*
 * Keeps each glyph's outline in a global store, by font and glyph code, and builds, measures and
 * streams texts that point into it. ALLOCCACHEDVECTORTEXT fills the store and records font id,
 * code, position and size per glyph; the measuring and outline methods look the glyph up again on
 * each call. Texts and outlines are streamed separately, so a text read back has no outlines until
 * its fonts are in GLYPHSTORAGE. The store's Lock must be recursive, because functions that hold
 * it call others that take it again.
 */
#include "imaging/text/mvGlyphCache.h"

#include <algorithm>
#include <climits>

#include "base/core/AssertHook.h"

namespace sp {

// Null before InitUnit and after DoneUnit. The lookups test for that and return results without
// glyph data.
TFontCache* GLYPHSTORAGE = nullptr;

// --- Stream reading with checked counts ---------------------------------------------------------

namespace {

// A count read from a stream, refused when negative or when the bytes left cannot hold count
// records of at least bytesEach bytes, so that no damaged count sizes an allocation.
int32_t ReadCount(TStream* stream, int64_t bytesEach) {
  const int32_t count = stream->READINTEGER();
  if (count < 0) throw EStreamReadError();
  // With 20 bytes left, two records of 14 bytes need 28 and are refused. The product is formed in
  // 64 bits so that it cannot overflow, and a negative stream size skips the test.
  const int64_t size = stream->GETSIZE();
  if (size >= 0 && int64_t(count) * bytesEach > size - stream->GETPOSITION())
    throw EStreamReadError();
  return count;
}

std::u16string ReadWide(TStream* stream) {
  const int32_t n = ReadCount(stream, 2);
  std::u16string s(size_t(n), u'\0');
  std::vector<uint8_t> bytes(size_t(n) * 2);
  if (n > 0 && stream->READ(bytes, 0, n * 2) != n * 2) throw EStreamReadError();
  // Code units are stored low byte first: the bytes 0x41 0x04 give 0x0441.
  for (int32_t i = 0; i < n; ++i) s[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return s;
}

void WriteWide(TStream* stream, const std::u16string& s) {
  // The length counts code units, not bytes; ReadWide doubles it to get the byte count.
  stream->WRITEINTEGER(int32_t(s.size()));
  stream->WRITEWIDESTRING(s);
}

// Smallest records: a glyph of a vector-text line, a glyph-cache record, a path item.
constexpr int64_t kLineGlyphBytes = 4 + 4 + 2 + 4;
// Code, five integers (three widths and two metrics), reference size and item count: 2 + 20 + 4 +
// 4 = 30 bytes. It must follow any change to the record that READCACHEFROMSTREAM reads.
constexpr int64_t kCacheGlyphBytes = 2 + 5 * 4 + 4 + 4;
constexpr int64_t kPathItemBytes = 12;

}  // namespace

// --- TGlyphCache ---------------------------------------------------------------------------------

TGlyphCache::TGlyphCache() : Glyphs(new TList) {}
TGlyphCache::TGlyphCache(std::u16string fontName) : FontName(std::move(fontName)), Glyphs(new TList) {}

void TGlyphCache::DISPOSE() {
  CLEAR();
  Glyphs.Reset();
  TRefObject::DISPOSE();
}

void TGlyphCache::CLEAR() {
  if (Glyphs) Glyphs->CLEARANDFREEITEMS();
}

// Searches linearly, and the first match wins. A miss sets index to -1. The pointer belongs to the
// cache and dies when the cache is cleared, so glyphs in the shared store are used under its Lock.
TGlyphData* TGlyphCache::FINDGLYPH(uint16_t code, int32_t& index) {
  for (index = 0; index < Glyphs->GetCount(); ++index)
    if (GETGLYPH(index)->Info.Code == code) return GETGLYPH(index);
  index = -1;
  return nullptr;
}

TGlyphData* TGlyphCache::ADD() {
  auto* g = new TGlyphData;
  Glyphs->ADD(g);
  return g;
}

// Does not look for an existing glyph of this code. Callers try FINDGLYPH first, since a second
// entry with the same code would never be found.
TGlyphData* TGlyphCache::ADD(const TGlyphInfo& info, const TPath& path, int32_t& index) {
  SP_ASSERT(info.FontId == FontName, "");
  TGlyphData* g = ADD();
  g->Info = info;
  g->Path.Count = path.Count;
  // The array may be longer than Count, and the surplus is not copied. If it is shorter, Count
  // still keeps its value, which is why GETGLYPHDATA takes the smaller of the two.
  g->Path.Items.assign(path.Items.begin(), path.Items.begin() + std::min<size_t>(path.Count, path.Items.size()));
  index = GETCOUNT() - 1;
  return g;
}

// --- TFontCache ----------------------------------------------------------------------------------

TFontCache::TFontCache() : Fonts(new TList) {}

void TFontCache::DISPOSE() {
  CLEAR();
  Fonts.Reset();
  TRefObject::DISPOSE();
}

// The lock ends with this call, but the returned cache can be freed by CLEAR or SETGUID. A caller
// that goes on to use the cache holds Lock around both steps, as CachedGlyph's callers do.
TGlyphCache* TFontCache::FINDFONT(const std::u16string& name, int32_t& index) {
  std::lock_guard hold(Lock);
  for (index = 0; index < Fonts->GetCount(); ++index) {
    auto* cache = static_cast<TGlyphCache*>(Fonts->GETITEMS(index));
    if (cache->FontName == name) return cache;
  }
  index = -1;
  return nullptr;
}

TGlyphCache* TFontCache::ADD() {
  std::lock_guard hold(Lock);
  auto* cache = new TGlyphCache;
  Fonts->ADD(cache);
  return cache;
}

TGlyphCache* TFontCache::ADD(const std::u16string& name, int32_t& index) {
  std::lock_guard hold(Lock);
  auto* cache = new TGlyphCache(name);
  index = Fonts->ADD(cache);
  return cache;
}

// The list takes the cache over: CLEAR frees it together with those made by ADD. No check is made
// for a font name that is already present.
int32_t TFontCache::ADDCACHE(TGlyphCache* cache) {
  std::lock_guard hold(Lock);
  return Fonts->ADD(cache);
}

void TFontCache::CLEAR() {
  std::lock_guard hold(Lock);
  if (Fonts) Fonts->CLEARANDFREEITEMS();
}

int32_t TFontCache::GETCOUNT() {
  std::lock_guard hold(Lock);
  return Fonts->GetCount();
}

// Setting the same value again keeps the glyphs; a different one empties the store. CLEAR takes
// Lock a second time here, which needs a recursive lock.
void TFontCache::SETGUID(const std::u16string& guid) {
  std::lock_guard hold(Lock);
  if (guid == Guid) return;
  Guid = guid;
  CLEAR();
}

// Returns a copy made under the lock, so a later SETGUID does not affect it.
std::u16string TFontCache::GetGuid() {
  std::lock_guard hold(Lock);
  return Guid;
}

// --- Lines and the cached vector text ------------------------------------------------------------

TGlyphLine::TGlyphLine() : Glyphs(new TList) {}

void TGlyphLine::DISPOSE() {
  if (Glyphs) Glyphs->CLEARANDFREEITEMS();
  Glyphs.Reset();
  TRefObject::DISPOSE();
}

TGlyphPointer* TGlyphLine::ADD(const std::u16string& fontId, uint16_t code, int32_t position,
                               float size) {
  auto* g = new TGlyphPointer;
  g->FontId = fontId;
  g->Code = code;
  g->Position = position;
  g->Size = size;
  Glyphs->ADD(g);
  return g;
}

// Makes one line object per index, empty ones included, so that line i of the text matches string
// i of the source. A negative count becomes 0.
TCachedVectorText::TCachedVectorText(int32_t lineCount) : Lines(new TList) {
  LineCount = std::max(lineCount, 0);
  for (int32_t i = 0; i < LineCount; ++i) Lines->ADD(new TGlyphLine);
}

void TCachedVectorText::DISPOSE() {
  if (Lines) Lines->CLEARANDFREEITEMS();
  Lines.Reset();
  TVectorText::DISPOSE();
}

TGlyphPointer* TCachedVectorText::Pointer(int32_t line, int32_t index) const {
  TGlyphLine* l = GETLINE(line);
  return l ? l->GETGLYPH(index) : nullptr;
}

namespace {

// The cached glyph of a pointer; the caller holds the storage's lock.
TGlyphData* CachedGlyph(const TGlyphPointer* p) {
  // Null when the store does not exist or lacks the font or the code, for example after SETGUID
  // has emptied it. Callers treat that as a glyph without data.
  if (!p || !GLYPHSTORAGE) return nullptr;
  int32_t index = 0;
  TGlyphCache* cache = GLYPHSTORAGE->FINDFONT(p->FontId, index);
  return cache ? cache->FINDGLYPH(p->Code, index) : nullptr;
}

}  // namespace

int32_t TCachedVectorText::GETGLYPHSCOUNT(int32_t line) {
  TGlyphLine* l = GETLINE(line);
  return l ? l->GETCOUNT() : 0;
}

// The position comes from the line itself and is returned even when the glyph is not in the store;
// the other fields then keep their defaults.
TSmallGlyphInfo TCachedVectorText::GETGLYPHINFO(int32_t line, int32_t index) {
  TSmallGlyphInfo info;
  const TGlyphPointer* p = Pointer(line, index);
  if (!p) return info;
  info.Position = p->Position;
  if (!GLYPHSTORAGE) return info;
  std::lock_guard hold(GLYPHSTORAGE->Lock);
  if (const TGlyphData* g = CachedGlyph(p)) {
    info.Leading = g->Info.Leading;
    info.Body = g->Info.Body;
    info.Trailing = g->Info.Trailing;
    info.Width = g->Info.Width;
    std::copy(std::begin(g->Info.Metrics), std::end(g->Info.Metrics), info.Metrics);
  }
  return info;
}

// Scales the stored outline from its reference size to the size in the line: with RefSize 100 and
// Size 50, the point (20, 40) becomes (10, 20). A reference size of 0 gives an empty path and
// avoids the division. The result is a copy and stays valid after the lock is released.
TPath TCachedVectorText::GETGLYPHDATA(int32_t line, int32_t index) {
  TPath path;
  const TGlyphPointer* p = Pointer(line, index);
  if (!p || !GLYPHSTORAGE) return path;
  std::lock_guard hold(GLYPHSTORAGE->Lock);
  const TGlyphData* g = CachedGlyph(p);
  if (!g || !(g->Info.RefSize != 0)) return path;
  const float k = p->Size / g->Info.RefSize;
  const int32_t n = std::min<int32_t>(g->Path.Count, int32_t(g->Path.Items.size()));
  path.Items.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const TPathItem& item = g->Path.Items[i];
    path.Items[i] = {item.X * k, item.Y * k, item.Kind};
  }
  path.Count = n;
  return path;
}

// Measures a line from its cached glyphs, passing over those not in the store. Total runs from the
// smallest start to the largest end, while Leading and Trailing are zero or negative and tell how
// far glyph edges reach beyond these. One glyph at 0 with leading -2, body 10 and trailing 1 gives
// Total 9, Leading -2, Trailing 0 and Body 11.
TTextItemSize TCachedVectorText::GETITEMSIZE(int32_t line) {
  TTextItemSize size;
  TGlyphLine* l = GETLINE(line);
  bool any = false;
  int64_t inkLeft = 0, inkRight = 0, start = 0, end = 0;
  if (l && GLYPHSTORAGE) {
    std::lock_guard hold(GLYPHSTORAGE->Lock);
    for (int32_t i = 0; i < l->GETCOUNT(); ++i) {
      const TGlyphPointer* p = l->GETGLYPH(i);
      const TGlyphData* g = CachedGlyph(p);
      if (!g) continue;
      // The four edges of the glyph, summed in 64 bits because 32-bit sums could overflow. Widths
      // may be negative, so the edges need not be in ascending order and lo and hi look at all
      // four.
      const int64_t p0 = p->Position, p1 = p0 + g->Info.Leading, p2 = p1 + g->Info.Body,
                    p3 = p2 + g->Info.Trailing;
      const int64_t lo = std::min({p0, p1, p2, p3}), hi = std::max({p0, p1, p2, p3});
      // The first glyph sets the extremes instead of being compared with 0, which would be wrong
      // for a line lying wholly on one side of 0.
      inkLeft = any ? std::min(inkLeft, lo) : lo;
      inkRight = any ? std::max(inkRight, hi) : hi;
      start = any ? std::min(start, p0) : p0;
      end = any ? std::max(end, p3) : p3;
      size.Ascent = any ? std::max(size.Ascent, g->Info.Metrics[0]) : g->Info.Metrics[0];
      size.Descent = any ? std::max(size.Descent, g->Info.Metrics[1]) : g->Info.Metrics[1];
      any = true;
    }
  }
  const auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  if (any) {
    size.Total = clamp32(end - start);
    size.Leading = clamp32(inkLeft - start);
    size.Trailing = clamp32(end - inkRight);
    size.Body = clamp32(int64_t(size.Total) - size.Leading - size.Trailing);
  } else {
    // A line without cached glyphs takes ascent and descent from the text's font metrics, so that
    // an empty line still has a height.
    size.Ascent = Metrics.Ascent;
    size.Descent = Metrics.Descent;
  }
  size.Height = clamp32(int64_t(size.Ascent) + size.Descent);
  return size;
}

// --- Building and streaming ----------------------------------------------------------------------

TCachedVectorText* ALLOCCACHEDVECTORTEXT(const TFontParams& font, TStringList* lines) {
  // Returns null without a vectorizer or a store; otherwise the caller owns the text. Until Detach
  // the TRef holds it, so an exception on the way releases it.
  TRef<TVectorizer> vectorizer(ALLOCVECTORIZER());
  if (!vectorizer || !GLYPHSTORAGE) return nullptr;
  TFontParams params = font;
  // A font that fails the check is replaced by name alone; size, style and the other parameters
  // stay.
  if (!vectorizer->TRUETYPECHECK(params)) params.Name = DEFFONTPARAMS.Name;
  const int32_t count = lines ? lines->GETCOUNT() : 0;
  TRef<TCachedVectorText> text(new TCachedVectorText(count));
  text->Metrics = vectorizer->GETFONTMETRICS(params);
  for (int32_t i = 0; i < count; ++i) {
    TRef<TTextElementEx> element(vectorizer->ALLOCTEXT(params, lines->GETSTRING(i)));
    // A string that yields no element leaves its line empty, and the following lines keep their
    // indexes.
    if (!element) continue;
    const std::vector<TGlyphInfo> glyphs = element->GETGLYPHSINFO();
    TGlyphLine* line = text->GETLINE(i);
    for (const TGlyphInfo& g : glyphs) {
      {
        // Searching and adding happen under one lock, so two threads cannot both miss a glyph and
        // add it twice. The lock is taken per glyph, which lets other threads in between.
        std::lock_guard hold(GLYPHSTORAGE->Lock);
        int32_t index = 0;
        TGlyphCache* cache = GLYPHSTORAGE->FINDFONT(g.FontId, index);
        if (!cache) cache = GLYPHSTORAGE->ADD(g.FontId, index);
        if (!cache->FINDGLYPH(g.Code, index)) {
          TPath path;
          // A glyph whose outline cannot be had is stored with an empty path: its widths remain
          // usable, and later texts find it without asking again.
          if (!vectorizer->GETGLYPH({g.FontId, g.Code}, path)) path = {};
          cache->ADD(g, path, index);
        }
      }
      line->ADD(g.FontId, g.Code, g.Position, g.RefSize);
    }
  }
  return text.Detach();
}

// Writes line and glyph records but no outlines. The order and widths of the fields must match
// READFROMSTREAM, which has no version or tag to go by.
void WRITETOSTREAM(TCachedVectorText* text, TStream* stream) {
  stream->WRITEINTEGER(text->LineCount);
  stream->WRITEINTEGER(text->Metrics.Ascent);
  stream->WRITEINTEGER(text->Metrics.Descent);
  stream->WRITESINGLE(text->Metrics.UnderlinePos);
  stream->WRITESINGLE(text->Metrics.UnderlineThickness);
  stream->WRITESINGLE(text->Metrics.StrikeOutPos);
  stream->WRITESINGLE(text->Metrics.StrikeOutThickness);
  for (int32_t i = 0; i < text->LineCount; ++i) {
    TGlyphLine* line = text->GETLINE(i);
    stream->WRITEINTEGER(line->GETCOUNT());
    for (int32_t j = 0; j < line->GETCOUNT(); ++j) {
      const TGlyphPointer* g = line->GETGLYPH(j);
      stream->WRITEINTEGER(g->Position);
      stream->WRITESINGLE(g->Size);
      stream->WRITEWORD(g->Code);
      WriteWide(stream, g->FontId);
    }
  }
}

void READFROMSTREAM(TCachedVectorText*& text, TStream* stream, const TREADCACHECALLBACK& callback) {
  // text stays null until the whole stream has been read, so an exception leaves the caller with
  // null and the TRef releases the partial result.
  text = nullptr;
  stream->SETPOSITION(0);
  const int32_t lineCount = ReadCount(stream, 4);
  TRef<TCachedVectorText> result(new TCachedVectorText(lineCount));
  result->Metrics.Ascent = stream->READINTEGER();
  result->Metrics.Descent = stream->READINTEGER();
  result->Metrics.UnderlinePos = stream->READSINGLE();
  result->Metrics.UnderlineThickness = stream->READSINGLE();
  result->Metrics.StrikeOutPos = stream->READSINGLE();
  result->Metrics.StrikeOutThickness = stream->READSINGLE();
  for (int32_t i = 0; i < lineCount; ++i) {
    TGlyphLine* line = result->GETLINE(i);
    const int32_t glyphs = ReadCount(stream, kLineGlyphBytes);
    for (int32_t j = 0; j < glyphs; ++j) {
      const int32_t position = stream->READINTEGER();
      const float size = stream->READSINGLE();
      const uint16_t code = stream->READWORD();
      const std::u16string fontId = ReadWide(stream);
      // Called for each glyph and not once per font, so the callback meets the same font id
      // repeatedly.
      if (callback) callback(fontId);
      line->ADD(fontId, code, position, size);
    }
  }
  text = result.Detach();
}

// Replaces the cache's contents, reading from the stream's current position. A read error leaves
// the glyphs read so far in the cache. No lock is taken here, so a cache that is already in the
// shared store is to be filled under the store's Lock.
void READCACHEFROMSTREAM(TGlyphCache* cache, TStream* stream) {
  cache->CLEAR();
  const int32_t count = ReadCount(stream, kCacheGlyphBytes);
  cache->FontName = ReadWide(stream);
  for (int32_t i = 0; i < count; ++i) {
    // The first count was tested against bytes that also hold the font name and the path items, so
    // each record is tested again before a glyph is added for it.
    if (stream->GETSIZE() >= 0 && stream->GETSIZE() - stream->GETPOSITION() < kCacheGlyphBytes)
      throw EStreamReadError();
    TGlyphData* g = cache->ADD();
    g->Info.FontId = cache->FontName;
    g->Info.Code = stream->READWORD();
    g->Info.Leading = stream->READINTEGER();
    g->Info.Body = stream->READINTEGER();
    g->Info.Trailing = stream->READINTEGER();
    // Width is not in the stream; it is the sum of the three parts, formed in 64 bits to avoid
    // signed overflow and then narrowed.
    g->Info.Width = int32_t(int64_t(g->Info.Leading) + g->Info.Body + g->Info.Trailing);
    g->Info.Metrics[0] = stream->READINTEGER();
    g->Info.Metrics[1] = stream->READINTEGER();
    g->Info.RefSize = stream->READSINGLE();
    const int32_t items = ReadCount(stream, kPathItemBytes);
    g->Path.Items.resize(size_t(items));
    for (int32_t k = 0; k < items; ++k) {
      TPathItem& item = g->Path.Items[k];
      item.X = stream->READSINGLE();
      item.Y = stream->READSINGLE();
      item.Kind = stream->READINTEGER();
    }
    g->Path.Count = items;
  }
}

namespace mvGlyphCache {

void InitUnit() {
  // A second call keeps the existing store and its glyphs.
  if (!GLYPHSTORAGE) GLYPHSTORAGE = new TFontCache;
}

// Texts may outlive the store: they hold font ids and codes, not pointers into it, and their
// lookups test for null.
void DoneUnit() { FreeAndNil(GLYPHSTORAGE); }

}  // namespace mvGlyphCache

}  // namespace sp
