/*
 * Assembles button pictures of a requested width from the nine part rectangles of a skin state,
 * and converts button settings to identifier strings and back. A host hands out producers by skin
 * name; a producer draws only after its ini has been read, because the skin size comes from there.
 * Drawing fetches the skin pictures through the process-wide CACHE, which loads absent ones
 * through whichever producer was last set on it. The parts are copied in a fixed order, the whole
 * result is colour shifted, and a skin that cannot deliver yields an error picture instead.
 */
#include "imaging/generators/ButtonGenerator2.h"

#include <algorithm>
#include <atomic>

#include "base/text/mvStrings.h"
#include "base/text/wpTypes.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/TES_HSL_RGBUNIT.h"
#include "imaging/generators/IdentifierFields.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "imaging/text/mvTextProducer2.h"
#include "imaging/text/mvTextVectorizer.h"

namespace sp {

THashBitmaps* CACHE = nullptr;

// --- Identifier -------------------------------------------------------------------------------

std::u16string BTNPARAMSTOSTRING(const std::u16string& skin, TButtonState state, int32_t width,
                                 int32_t hue, int32_t saturation, int32_t lightness) {
  // Skin "Blue", state 1, width 120 and no colour shift give "Button: Blue:1:120:0:0:0".
  return std::u16string(BTNIDPREFIX) + skin + u":" + INTTOSTR(state) + u":" + INTTOSTR(width) +
         u":" + INTTOSTR(hue) + u":" + INTTOSTR(saturation) + u":" + INTTOSTR(lightness);
}

TBtnParams STRINGTOBTNPARAMS(std::u16string_view identifier) {
  TBtnParams p;
  // The skin name keeps its blanks.
  TIdentifierFieldReader reader(identifier.substr(std::min(identifier.size(), BTNIDPREFIX.size())));
  std::u16string_view field;
  if (reader.Next(field)) p.SkinName = field;
  // The order must match the one BTNPARAMSTOSTRING writes. A field that is not there leaves its
  // member at 0: "Button: Blue:1:120" gives state 1, width 120 and no colour shift.
  for (int32_t* number : {&p.State, &p.Width, &p.Hue, &p.Saturation, &p.Lightness})
    if (reader.Next(field)) *number = IDENTIFIERINT(field, 0);
  return p;
}

// --- Skin file ----------------------------------------------------------------------------------

TBtnIniString TOBTNINISTRING(std::u16string_view text) {
  // "top.bmp,4,0,10,20" covers columns 4 to 9 and rows 0 to 19 of top.bmp.
  const TCommaList list = STRINGTOCOMMALIST(text, ',');
  TBtnIniString s;
  s.FileName = list.GETITEM(0);
  s.Left = list.TOINT(1, 0);
  s.Top = list.TOINT(2, 0);
  s.Right = list.TOINT(3, 0);
  s.Bottom = list.TOINT(4, 0);
  return s;
}

TFColor READRGB(const TIniItem* item, TFColor defaultColor) {
  if (!item) return defaultColor;
  // The default gets an opaque alpha only because the parser works on four channels; the alpha is
  // dropped again below.
  const TFColorA c = BYTESTRTOFCOLORA(GETDATA(item), FCOLORTOFCOLORA(defaultColor, 255));
  return {c.B, c.G, c.R};
}

namespace {

void ReadSection(const TIniFile* ini, std::u16string_view name, TBtnIniSection& section) {
  const TIniSection* s = ini->FINDSECTION(name);
  // A missing section or key gives an empty part with a zero rectangle. Since all nine parts are
  // assigned, reading a second ini leaves nothing of the first.
  auto part = [s](std::u16string_view key) {
    const TIniItem* item = s ? s->FINDIDENT(key) : nullptr;
    return item ? TOBTNINISTRING(GETVALUE(item)) : TBtnIniString{};
  };
  section.LeftTop = part(u"LeftTop");
  section.Top = part(u"Top");
  section.RightTop = part(u"RightTop");
  section.Right = part(u"Right");
  section.RightBottom = part(u"RightBottom");
  section.Bottom = part(u"Bottom");
  section.LeftBottom = part(u"LeftBottom");
  section.Left = part(u"Left");
  section.Center = part(u"Center");
}

}  // namespace

void TButtonProducer::READFROMSTREAM(TStream* stream, const std::u16string& skinName) {
  TRef<TIniFile> ini(new TIniFile);
  // Without a stream the ini stays empty, so the producer still ends up Loaded, but with a skin
  // size of 0, and drawing then answers with the error picture.
  if (stream) ini->LOADFROMSTREAM(stream);
  SkinName = skinName;
  READINI(ini.get());
}

void TButtonProducer::READINI(TIniFile* iniFile) {
  ReadSection(iniFile, u"NormalState", NormalState);
  ReadSection(iniFile, u"HoverState", HoverState);
  ReadSection(iniFile, u"ClickState", ClickState);
  const TIniSection* text = iniFile->FINDSECTION(u"TextParams");
  auto key = [text](std::u16string_view name) { return text ? text->FINDIDENT(name) : nullptr; };
  TextColor = READRGB(key(u"Color"), CL_BLACK);
  BtnOffset = static_cast<float>(TOFLOAT(key(u"BtnOffset"), 0));
  BtnMinWidth = static_cast<float>(TOFLOAT(key(u"BtnMinWidth"), 0));
  Filtering = static_cast<uint8_t>(
      SELECT(key(u"Filtering"), {u"Nearest", u"Bilinear", u"Default"}, true, 2));
  // The size is derived from the normal state alone and holds for all three: if its Right part
  // ends at column 100 and its Bottom part at row 30, every part picture must measure 100 × 30.
  SkinWidth = NormalState.Right.Right;
  SkinHeight = NormalState.Bottom.Bottom;
  Loaded = true;
}

// --- Picture cache ------------------------------------------------------------------------------

namespace {

std::u16string ShowPrefix(uint32_t showKey) {
  // The mask keeps the number from turning negative in the cast. The closing colon keeps show 1
  // from matching the keys of show 12 when REMOVESHOW compares prefixes.
  return INTTOSTR(static_cast<int32_t>(showKey & 0x7FFFFFFF)) + u":";
}

}  // namespace

std::u16string THashBitmaps::KeyOf(const std::u16string& name) const {
  // For show 3 the name "Blue\top.bmp" becomes "3:Blue\top.bmp"; with no current producer the show
  // is 0. The result therefore changes with Producer, which has to be set before a lookup.
  return ShowPrefix(Producer ? Producer->ShowKey : 0) + name;
}

void THashBitmaps::ADDBITMAP(const std::u16string& name, TImage* image) {
  bool created = false;
  TKeyItem* item = GETKEYITEMEX(KeyOf(name), created);
  // The reference is taken only after this check, so a duplicate name leaves the count of the
  // image unchanged.
  if (!created) return;
  sp::_ADDREF(image);
  item->ADD(image);
}

TImage* THashBitmaps::GETBITMAP(const std::u16string& name) {
  const std::u16string key = KeyOf(name);
  TKeyItem* item = nullptr;
  if (GETEXISTINGKEYITEM(key, item)) return static_cast<TImage*>(item->FIRST());
  TImage* image = Producer && Producer->OnLoadImage ? Producer->OnLoadImage(name) : nullptr;
  // Unlike ADDBITMAP this takes no extra reference: the one the loader returned passes to the
  // entry. A nil is stored too, so the next request finds the key and does not call the loader
  // again.
  GETKEYITEM(key)->ADD(image);
  return image;
}

void THashBitmaps::REMOVESHOW(uint32_t showKey) {
  const std::u16string prefix = ShowPrefix(showKey);
  // Keys are spread over the buckets by hash, so the entries of one show can be anywhere and the
  // whole table is walked.
  for (int32_t b = 0; b < GetBucketCount(); ++b) {
    THashItem* bucket = GetBucket(b);
    for (TKeyItem* entry = bucket ? bucket->GetFirst() : nullptr; entry;) {
      // The successor is read first because the entry may be freed below.
      TKeyItem* next = entry->GetNext();
      if (entry->GetKey().starts_with(prefix)) {
        entry->FREEITEMS();
        Free(entry);
      }
      entry = next;
    }
  }
}

// --- Assembly -----------------------------------------------------------------------------------

namespace {

// Where the pixels of one part go along one axis: destinations Begin..End-1, each taking the
// source at destination + Shift, or the one source RepeatAt for a stretched part.
struct TAxisMap {
  int64_t Begin = 0;
  int64_t End = 0;
  int64_t Shift = 0;
  bool Repeat = false;
  int64_t RepeatAt = 0;

  static TAxisMap Same(int64_t lo, int64_t hi) { return {lo, hi, 0, false, 0}; }
  // Here lo and hi are source bounds: moving 90..100 to 190 gives destinations 190..200 with Shift
  // -100, so destination 195 reads source 95.
  static TAxisMap Moved(int64_t lo, int64_t hi, int64_t to) {
    return {to, to + (hi - lo), lo - to, false, 0};
  }
  // Here lo and hi are destination bounds; the source is the single position at.
  static TAxisMap Repeated(int64_t lo, int64_t hi, int64_t at) { return {lo, hi, 0, true, at}; }

  int64_t Source(int64_t d) const { return Repeat ? RepeatAt : d + Shift; }
  // Skin rectangles are not trusted: both ends of every copy stay inside their bitmaps.
  void Clip(int64_t dstSize, int64_t srcSize) {
    Begin = std::max<int64_t>(Begin, 0);
    End = std::min(End, dstSize);
    if (Repeat) {
      if (RepeatAt < 0 || RepeatAt >= srcSize) End = Begin;
    } else {
      // These two lines solve 0 <= d + Shift < srcSize for d: with Shift -100 and a source of 100,
      // only destinations 100 to 199 remain. An End at or below Begin is an empty map, and the
      // copy loops then do nothing.
      Begin = std::max(Begin, -Shift);
      End = std::min(End, srcSize - Shift);
    }
  }
};

// Same keeps the skin's own coordinates, Right and Bottom follow the far edge of the button, and
// Stretch and Inner fill the space between the borders.
enum class THorz { Same, Right, Stretch };
enum class TVert { Same, Bottom, Inner };

// The member pointer lets one table of places serve the sections of all three states.
struct TPartPlace {
  const TBtnIniString TBtnIniSection::*Part;
  THorz Horz;
  TVert Vert;
};

// The drawing order: later parts overwrite earlier ones where they overlap.
constexpr TPartPlace PARTORDER[] = {
    {&TBtnIniSection::Center, THorz::Stretch, TVert::Inner},
    {&TBtnIniSection::Top, THorz::Stretch, TVert::Same},
    {&TBtnIniSection::Bottom, THorz::Stretch, TVert::Bottom},
    {&TBtnIniSection::Left, THorz::Same, TVert::Same},
    {&TBtnIniSection::Right, THorz::Right, TVert::Same},
    {&TBtnIniSection::LeftTop, THorz::Same, TVert::Same},
    {&TBtnIniSection::RightTop, THorz::Right, TVert::Same},
    {&TBtnIniSection::RightBottom, THorz::Right, TVert::Bottom},
    {&TBtnIniSection::LeftBottom, THorz::Same, TVert::Bottom},
};

// The inner area between the fixed borders of a section at a width.
struct TInnerArea {
  int64_t X0, X1, Y0, Y1;
};

// With Left ending at 10, Right spanning 90..100 and a width of 200, X is 10..190. At width 15 it
// is 10..5, so the stretched parts vanish and Right, drawn later, covers part of Left. Widening to
// 64 bits before subtracting keeps extreme ini numbers from overflowing.
TInnerArea InnerArea(const TBtnIniSection& s, int64_t width, int64_t height) {
  return {s.Left.Right, width - (int64_t{s.Right.Right} - s.Right.Left), s.Top.Bottom,
          height - (int64_t{s.Bottom.Bottom} - s.Bottom.Top)};
}

TAxisMap HorzMap(const TBtnIniString& p, THorz kind, const TInnerArea& a) {
  switch (kind) {
    case THorz::Right:
      return TAxisMap::Moved(p.Left, p.Right, a.X1);
    case THorz::Stretch:
      // Only the column at p.Left is used, repeated across the inner area; p.Right has no effect
      // on a stretched part.
      return TAxisMap::Repeated(a.X0, a.X1, p.Left);
    case THorz::Same:
      break;
  }
  return TAxisMap::Same(p.Left, p.Right);
}

TAxisMap VertMap(const TBtnIniString& p, TVert kind, const TInnerArea& a) {
  switch (kind) {
    case TVert::Bottom:
      return TAxisMap::Moved(p.Top, p.Bottom, a.Y1);
    case TVert::Inner:
      // The rows come from the inner area and not from the part's own Top and Bottom, and each is
      // read from the same row of the source, so nothing is stretched vertically.
      return TAxisMap::Same(a.Y0, a.Y1);
    case TVert::Same:
      break;
  }
  return TAxisMap::Same(p.Top, p.Bottom);
}

TFColorA& PixelAt(TBitmap* b, int64_t x, int64_t y) {
  // Needs a bitmap of four bytes per pixel and coordinates inside it; for the part copies, Clip
  // ensures the latter.
  return reinterpret_cast<TFColorA*>(b->SCANLINE(static_cast<int32_t>(y)))[x];
}

// SectionOf returns a reference, so an unknown state needs an object that outlives the call.
const TBtnIniSection EMPTYSECTION{};

}  // namespace

const TBtnIniSection& TButtonProducer::SectionOf(TButtonState state) const {
  switch (state) {
    case bsNormal:
      return NormalState;
    case bsHover:
      return HoverState;
    case bsClick:
      return ClickState;
    default:
      return EMPTYSECTION;
  }
}

bool TButtonProducer::Stopped() {
  bool stop = false;
  if (OnProgress) OnProgress(this, stop);
  return stop;
}

TImage* TButtonProducer::GETBTNBITMAP(TButtonState state, int32_t width, int32_t hue,
                                      int32_t saturation, int32_t lightness) {
  // CREATEBTNBITMAP uses CACHE without testing it, so this check has to come first.
  if (!CACHE) return GETERRTXTBITMAP(u"FileOpenError");
  return CREATEBTNBITMAP(state, width, hue, saturation, lightness);
}

TImage* TButtonProducer::CREATEBTNBITMAP(TButtonState state, int32_t width, int32_t hue,
                                         int32_t saturation, int32_t lightness) {
  const TBtnIniSection& section = SectionOf(state);
  auto incorrect = [this](const TBtnIniString& part) {
    return GETERRTXTBITMAP(std::u16string(INCORRECTIMAGETEXT) + part.FileName);
  };
  // Every part picture must measure the skin size, and no loader delivers a picture beyond the
  // image limits: such a skin could only fail, so nothing is allocated for it.
  if (SkinWidth < 1 || SkinHeight < 1 || !ISIMAGESIZEALLOWED(SkinWidth, SkinHeight))
    return incorrect(section.Center);
  // A width of 0 or less still gives a picture; one beyond the image limits is cut to them.
  const int64_t widest = std::min<int64_t>(MAXIMAGESIDE, MAXIMAGEPIXELS / SkinHeight);
  // SkinHeight is at least 1 here, which the division above relies on.
  const auto w = static_cast<int32_t>(std::clamp<int64_t>(width, 1, widest));
  TRef<TSysBitmap> bitmap(ALLOCSYSBITMAP(w, SkinHeight, PF_BGRA8));
  if (!bitmap || bitmap->Width != w) return incorrect(section.Center);
  const TInnerArea area = InnerArea(section, w, SkinHeight);
  // Set for each picture because all producers share the cache: both the key prefix and the loader
  // are taken from this field.
  CACHE->Producer = this;
  for (const TPartPlace& place : PARTORDER) {
    const TBtnIniString& part = section.*place.Part;
    // The image is borrowed from the cache and must not be released here. Parts that name the same
    // file share one entry.
    TImage* image = CACHE->GETBITMAP(SkinName + u"\\" + part.FileName);
    TBitmap* source =
        image && image->Store ? image->Store->GETBITMAP(0, PF_BGRA8, TSysBitmap::CLASS()) : nullptr;
    if (!source || source->Width != SkinWidth || source->Height != SkinHeight)
      return incorrect(part);
    TAxisMap h = HorzMap(part, place.Horz, area);
    TAxisMap v = VertMap(part, place.Vert, area);
    h.Clip(w, source->Width);
    v.Clip(SkinHeight, source->Height);
    // Columns form the outer loop, so the source column is worked out once for each and progress
    // is polled once per column.
    for (int64_t x = h.Begin; x < h.End; ++x) {
      const int64_t sx = h.Source(x);
      for (int64_t y = v.Begin; y < v.End; ++y)
        PixelAt(bitmap.get(), x, y) = PixelAt(source, sx, v.Source(y));
      // A stop does not turn the result into nil: it ends this part only, later parts that have
      // columns copy at least one before asking again, and the picture is returned as far as it
      // got.
      if (Stopped()) break;
    }
  }
  // Shifting the finished copy gives all parts the same change and leaves the cached skin pictures
  // as they were, ready for other colours.
  ADJUSTCOLORS32(bitmap.get(), bitmap->BOUNDS(), this, hue, saturation, lightness);
  // The name carries the width that was asked for, not the clamped one: a request for 0 is named
  // with 0 although the picture is one pixel wide.
  return ALLOCIMAGEFROMBITMAP(
      bitmap.Detach(), true, BTNPARAMSTOSTRING(SkinName, state, width, hue, saturation, lightness));
}

TImage* TButtonProducer::GETERRTXTBITMAP(const std::u16string& text) {
  TRef<TTextProducer> producer(new TTextProducer);
  TRef<TStringList> lines(new TStringList);
  lines->ADD(text);
  producer->SETTEXT(ALLOCVECTORTEXT(DEFFONTPARAMS, lines.get()), true);
  if (TImage* image = producer->GETBITMAP(ERRTXTCOLOR, ERRBKCOLOR, 1)) return image;
  // Without a text vectoriser the message cannot be drawn; the colour still marks the failure.
  TSysBitmap* plain = ALLOCSYSBITMAP(1, 1, PF_BGRA8);
  if (plain) PixelAt(plain, 0, 0) = ERRBKCOLOR;
  return ALLOCIMAGEFROMBITMAP(plain, true, u"");
}

void TButtonProducer::DISPOSE() {
  // The cache must never load through a producer that is gone.
  if (CACHE && CACHE->Producer == this) CACHE->Producer = nullptr;
  TRefObject::DISPOSE();
}

// --- Host
// -----------------------------------------------------------------------------------------

namespace {

// Every host stands for one open show; 0 is left to producers made without a host.
std::atomic<uint32_t> NEXTSHOWKEY{1};

}  // namespace

// The atomic increment gives hosts made on different threads different keys, and the mask is the
// same one ShowPrefix applies.
TButtonProducerHost::TButtonProducerHost()
    : Producers(new TList), ShowKey(NEXTSHOWKEY.fetch_add(1) & 0x7FFFFFFF) {}

TButtonProducer* TButtonProducerHost::GETPRODUCER(const std::u16string& skinName) {
  for (int32_t i = Producers->GetCount(); i-- > 0;) {
    auto* producer = static_cast<TButtonProducer*>(Producers->GETITEMS(i));
    if (producer->SkinName == skinName) return producer;
  }
  auto* producer = new TButtonProducer;
  // The callbacks are copied, so they must be set on the host before the first request; a later
  // change does not reach producers that already exist.
  producer->OnLoadImage = OnLoadImage;
  producer->OnProgress = OnProgress;
  producer->ShowKey = ShowKey;
  // SkinName is not filled in here. READFROMSTREAM sets it, and until then another request for the
  // same non-empty name does not find this producer and makes a new one.
  Producers->ADD(producer);
  return producer;
}

void TButtonProducerHost::DISPOSE() {
  // The show is closing: its skin pictures go with it.
  if (CACHE) CACHE->REMOVESHOW(ShowKey);
  Producers->FREEITEMS();
  Producers.Reset();
  TRefObject::DISPOSE();
}

namespace ButtonGenerator2 {

void InitUnit() {
  // A repeated call keeps the existing cache and its pictures.
  if (!CACHE) CACHE = new THashBitmaps;
}

void DoneUnit() {
  if (!CACHE) return;
  CACHE->CLEAR(true);
  // With CACHE nil, later drawing gives the error picture, and hosts and producers disposed after
  // this skip their cache work.
  FreeAndNil(CACHE);
}

}  // namespace ButtonGenerator2

}  // namespace sp
