/*
 * Turns a long text identifier into a measured bitmap store and paints its picture on request.
 * CREATE parses the layout parameters, takes the vector text from the show's stream or has it
 * vectorised on the spot, and sizes the store from it. Both sources pass through READFROMSTREAM,
 * whose callback fetches glyph caches into GLYPHSTORAGE. GETORIGINAL later lends the same text to
 * a producer to paint level 0.
 */
#include "imaging/text/mvTextImage.h"

#include <cmath>
#include <mutex>

#include "base/containers/mvRectUtils.h"
#include "base/ini/mvIni.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "imaging/text/mvTextProducer2.h"

namespace sp {

TGlyphCache* TFileAccessorCacheReader::READFONTCACHE(const std::u16string& fontName) {
  // Lookup, loading and adding happen under one hold of the lock, so two threads asking for the
  // same font cannot both load it.
  std::lock_guard hold(GLYPHSTORAGE->Lock);
  int32_t index = 0;
  if (TGlyphCache* cache = GLYPHSTORAGE->FINDFONT(fontName, index)) return cache;
  TRef<TStream> stream(GetStream ? GetStream(std::u16string(GLYPHCACHEPREFIX) + fontName) : nullptr);
  if (!stream) return nullptr;
  TRef<TGlyphCache> cache(new TGlyphCache);
  READCACHEFROMSTREAM(cache.get(), stream.get());
  // The cache joins the storage only once it has been read completely; if reading throws, the
  // local reference lets it go and no half-filled font can be found.
  GLYPHSTORAGE->ADDCACHE(cache.get());
  return cache.Detach();
}

TStream* GETSTREAMFROMIDENT(const std::u16string& shortIdentifier) {
  TFontParams font = DEFFONTPARAMS;
  TRef<TStringList> lines(new TStringList);
  SHORTIDENTTOTEXTPARAMS(shortIdentifier, lines.get(), font);
  TRef<TCachedVectorText> text(ALLOCCACHEDVECTORTEXT(font, lines.get()));
  if (!text) return nullptr;
  TRef<TStream> stream(new TMemoryStream);
  WRITETOSTREAM(text.get(), stream.get());
  stream->SETPOSITION(0);
  return stream.Detach();
}

std::u16string TEXTSTREAMNAME(const std::u16string& longIdentifier) {
  const TByteString escaped = TEXT2INIVALUE(LONGIDENTTOSHORTIDENT(longIdentifier));
  return escaped.TOSTRING(0, escaped.GETLEN());
}

namespace {

// Rounds up and keeps the result between 1 and the largest int32: 12.2 gives 13, 0 gives 1, and a
// NaN fails both comparisons and also gives 1.
int32_t SizeToInt(float v) {
  const double c = std::ceil(double(v));
  return c >= 2147483647.0 ? 2147483647 : (c >= 1 ? int32_t(c) : 1);
}

}  // namespace

TTextBitmapStore* TTextBitmapStore::CREATE(const std::u16string& identifier,
                                           const TGetShowStream& getStream,
                                           const TLoadFilter& filter, const TRect& part) {
  const std::u16string shortIdent = LONGIDENTTOSHORTIDENT(identifier);
  TTextParams params = DEFTEXTPARAMS;
  {
    // Only params is kept from this parse; the lines are dropped because the text itself comes
    // from the stream.
    TRef<TStringList> lines(new TStringList);
    STRINGTOTEXTPARAMS(UNMARKUPPERCASE(identifier), lines.get(), params);
  }
  TRef<TStream> stream(getStream ? getStream(TEXTSTREAMNAME(identifier)) : nullptr);
  // A text the show has not stored is vectorised now; without a vectoriser this gives nil too and
  // the exception below follows.
  if (!stream) stream.Reset(GETSTREAMFROMIDENT(UNMARKUPPERCASE(shortIdent)));
  if (!stream) throw TCommonException("No vector text for the text");
  TRef<TFileAccessorCacheReader> reader(new TFileAccessorCacheReader(getStream));
  TCachedVectorText* read = nullptr;
  READFROMSTREAM(read, stream.get(), [&reader](const std::u16string& font) {
    return reader->READFONTCACHE(font);
  });
  TRef<TVectorText> text(read);
  const TFloatSize size = text->GETBMPSIZE(params.Scale, params.LineSpacing);
  if (part.IsEmpty())
    return new TTextBitmapStore(identifier, {SizeToInt(size.Width), SizeToInt(size.Height)},
                                filter, text.Detach(), params, {});
  // A part's sides come from its name: their difference must not overflow.
  const int64_t partWidth = int64_t(part.Right) - part.Left;
  const int64_t partHeight = int64_t(part.Bottom) - part.Top;
  // A part from -2000000000 to 2000000000 is 4000000000 wide, which int32 cannot hold; past this
  // check both sides fit the casts below.
  if (partWidth > MAXTEXTBITMAPSIDE || partHeight > MAXTEXTBITMAPSIDE)
    throw TCommonException("Text part too large");
  return new TTextBitmapStore(TEXTPARTTOSTRING(part, identifier),
                              {int32_t(partWidth), int32_t(partHeight)}, filter, text.Detach(),
                              params, part);
}

TTextBitmapStore::TTextBitmapStore(const std::u16string& identifier, TSize size,
                                   const TLoadFilter& filter, TVectorText* text,
                                   const TTextParams& params, const TRect& part)
    : TSysBitmapStore(identifier, size, PF_BGRA8, filter),
      Text(text),
      TextParams(params),
      Part(part) {}

void TTextBitmapStore::DISPOSE() {
  FreeAndNil(Text);
  TSysBitmapStore::DISPOSE();
}

TFloatSize TTextBitmapStore::GETSIZE() {
  return Text->GETBMPSIZE(TextParams.Scale, TextParams.LineSpacing);
}

TFloatRect TTextBitmapStore::GETBLACKBOX(double scale) {
  return Text->GETBLACKBOX(scale == 0 ? TextParams.Scale : scale, TextParams.LineSpacing);
}

float TTextBitmapStore::GETFONTHEIGHT() { return Text->GETFONTHEIGHT(TextParams.Scale); }

TMipLevelResult TTextBitmapStore::GETORIGINAL(int32_t level) {
  if (level != 0) return {nullptr, false, level};
  // A damaged or absurd identifier must not allocate without bound; the size stays measured.
  const int64_t w = Params.Width, h = Params.Height;
  // 32768 x 512 is exactly the pixel limit and passes, while 5000 x 4000 is refused although each
  // side is small enough.
  if (w > MAXTEXTBITMAPSIDE || h > MAXTEXTBITMAPSIDE || w * h > MAXTEXTBITMAPPIXELS)
    return {nullptr, false, 0};
  TRef<TTextProducer> producer(new TTextProducer);
  CLEARRECTS(producer->InvalidateRects);
  // The producer only borrows the text: with false the store stays its owner, also when painting
  // throws and the producer is disposed of.
  producer->SETTEXT(Text, false);
  producer->Alignment = TextParams.Alignment;
  producer->LineSpacing = float(TextParams.LineSpacing);
  producer->Part = Part;
  TRef<TImage> image(producer->GETBITMAP(
      (TextParams.Style & fsUnderline) != 0, (TextParams.Style & fsStrikeOut) != 0,
      u"txtbitmapstore", {TextParams.OffsetX, TextParams.OffsetY}, TextParams.Scale,
      CLA_TRANSPARENT, CLA_WHITE));
  // GETBITMAP has filled the rectangles by now, one per line painted, so the tag has to be made
  // after it.
  GETTAGS()->ADD(new TRectListWrapper(producer->InvalidateRects));
  producer->SETTEXT(nullptr, false);
  TBitmap* original = image ? image->GETORIGINALBITMAP() : nullptr;
  // The result needs a bitmap of its own, because the reference to the image ends with this
  // method.
  return {original ? original->DUPLICATE() : nullptr, true, 0};
}

}  // namespace sp
