/*
 * Changes 32-bit bitmaps and single values through chains of filters, each set up from a settings
 * block. GETOBJECTFILTER makes a filter by the block's name and binds it with UPDATESRC, which
 * runs INIT when the block's revision is new; the pixel filters turn their settings into tables or
 * factors there, and GENERATE applies them. Next links a chain from the filter applied last back
 * to the one applied first, so TRANSFORM and EXEC walk it from the far end. SETPARAM writes to the
 * block and raises its revision, and the change takes effect at the next UPDATESRC.
 */
#include "presentation/filters/mvTesObjectFilters.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "base/core/MVLOCAL.h"
#include "base/math/WPMATH.h"
#include "base/text/mvCaseFolding.h"
#include "imaging/colour/TES_HSL_RGBUNIT.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

namespace {

// Revisions come from the project text: arithmetic on them wraps instead of overflowing.
int64_t WrappingAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

std::u16string Ascii16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

TByteString KeyBytes(std::u16string_view name) {
  return STRINGTOBYTESTRING(name, 1, static_cast<int32_t>(name.size()));
}

// The first rows rows of a 32-bit bitmap, width pixels each, clipped to the bitmap.
template <class TPixelProc>
void ForEachPixel(TBitmap* bitmap, int32_t width, int32_t rows, TPixelProc proc) {
  // A bitmap of another pixel size is left untouched. Each pixel visited also ends up opaque,
  // since its fourth byte is set to 255 after proc has run.
  if (!bitmap || bitmap->PIXELSIZE() != 4) return;
  width = std::clamp(width, 0, bitmap->Width);
  rows = std::clamp(rows, 0, bitmap->Height);
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* p = bitmap->SCANLINE(y);
    if (!p) continue;
    for (int32_t x = 0; x < width; ++x, p += 4) {
      proc(p);
      p[3] = 255;
    }
  }
}

int32_t ReadInt(const TIniItem* item, int32_t defaultValue, int32_t low, int32_t high) {
  return std::clamp(TOINT(item, defaultValue), low, high);
}

// Truncated toward zero and clamped to 0..255; NaN gives 0.
uint8_t TruncByte(TExtended v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

// The parameter tables: built on first use and again when the current language changes.
class TParamTable {
 public:
  using TBuild = std::vector<TFilterParamInfo> (*)();
  explicit TParamTable(TBuild build) : Build(build) {}

  // One static table serves all filters of a class, so the list is returned as a copy made under
  // Lock; a rebuild for another language cannot change a list that a caller is still reading.
  std::vector<TFilterParamInfo> Get() {
    const std::u16string language = LANG(u"", u"", u"");
    std::lock_guard<std::mutex> hold(Lock);
    if (!Built || language != Language) {
      Items = Build();
      Language = language;
      Built = true;
    }
    return Items;
  }

 private:
  TBuild Build;
  // Guards everything below.
  std::mutex Lock;
  bool Built = false;
  std::u16string Language;
  std::vector<TFilterParamInfo> Items;
};

TFilterParamInfo Param(std::u16string_view key, uint8_t type, double min, double max,
                       double defaultValue, std::u16string_view captionKey = {}) {
  TFilterParamInfo info;
  info.Name = KeyBytes(key);
  const std::u16string caption(captionKey.empty() ? key : captionKey);
  // Only the caption uses captionKey: "Bright" keeps its own name in the block but is captioned
  // through "filteropt_Brightness".
  info.Caption = LANG(u"Objects", u"filteropt_" + caption, caption);
  info.Type = type;
  info.Min = min;
  info.Max = max;
  info.Default = defaultValue;
  return info;
}

std::vector<TFilterParamInfo> LevelsParams() {
  return {Param(u"Min", FILTERPARAM_INT, 0, 255, 0), Param(u"Med", FILTERPARAM_INT, -100, 100, 0),
          Param(u"Max", FILTERPARAM_INT, 0, 255, 255)};
}

std::vector<TFilterParamInfo> BrightContrastParams() {
  return {Param(u"Bright", FILTERPARAM_INT, -100, 100, 0, u"Brightness"),
          Param(u"Contrast", FILTERPARAM_INT, -100, 100, 0)};
}

std::vector<TFilterParamInfo> HslParams() {
  return {Param(u"Hue", FILTERPARAM_INT, -180, 180, 0),
          Param(u"Saturation", FILTERPARAM_INT, -100, 100, 0),
          Param(u"Lightness", FILTERPARAM_INT, -100, 100, 0)};
}

std::vector<TFilterParamInfo> ColorizationParams() {
  TFilterParamInfo color = Param(u"Color", FILTERPARAM_COLOR, 0, 0, 0);
  // The editor's presets: a name and its colour ("Custom" has none).
  static const std::u16string_view presets[] = {u"GrayScale;#808080", u"Sepia;155,130,99",
                                                u"Cyan;#6B7E92", u"Custom"};
  for (std::u16string_view preset : presets) {
    // A preset without a semicolon gets an empty value: for "Custom" both positions are capped at
    // its length of 6, so the second substr starts at the end instead of throwing.
    const size_t semicolon = std::min(preset.find(u';'), preset.size());
    const std::u16string name(preset.substr(0, semicolon));
    color.ComboCaptions.push_back(LANG(u"ColorCorrect", name, name));
    color.ComboValues.emplace_back(preset.substr(std::min(semicolon + 1, preset.size())));
  }
  return {color, Param(u"Amount", FILTERPARAM_INT, 0, 100, 100)};
}

// Filters whose type is 3 only while enabled report the rest of their chain otherwise.
int32_t MixingType(TObjectFilter* filter) {
  if (!filter->Disabled) return FILTERTYPE_MIXING;
  // GETFILTERTYPE skips disabled filters by itself, so this branch matters when GETTYPEINT is
  // asked directly.
  return filter->Next ? filter->Next->GETFILTERTYPE() : FILTERTYPE_NONE;
}

}  // namespace

// --- the base ---

void TObjectFilter::GENERATE(TBitmap*, int32_t, int32_t) {}

int32_t TObjectFilter::GETPARAMSCOUNT() { return static_cast<int32_t>(GETPARAMSINFO().size()); }

std::vector<TFilterParamInfo> TObjectFilter::GETPARAMSINFO() { return {}; }

std::u16string TObjectFilter::GETPARAM(int32_t index) {
  const std::vector<TFilterParamInfo> params = GETPARAMSINFO();
  if (index < 0 || index >= static_cast<int32_t>(params.size()) || !Src) return {};
  const TFilterParamInfo& info = params[index];
  const TByteString& name = info.Name;
  // A combo value is reported by the caption at the same index; a value that matches no entry
  // comes back as it is stored.
  std::u16string value = GETVALUE(Src->FINDIDENTEX(name, 0, name.GETLEN()));
  if (info.Type == FILTERPARAM_COMBO)
    for (size_t i = 0; i < info.ComboValues.size() && i < info.ComboCaptions.size(); ++i)
      if (info.ComboValues[i] == value) return info.ComboCaptions[i];
  return value;
}

int32_t TObjectFilter::SETPARAM(int32_t index, std::u16string_view text) {
  const std::vector<TFilterParamInfo> params = GETPARAMSINFO();
  if (index < 0 || index >= static_cast<int32_t>(params.size()) || !Src) return 0;
  const TFilterParamInfo& info = params[index];
  std::u16string value(text);
  if (info.Type == FILTERPARAM_COMBO)
    for (size_t i = 0; i < info.ComboValues.size() && i < info.ComboCaptions.size(); ++i)
      if (info.ComboCaptions[i] == text) value = info.ComboValues[i];
  const TByteString& name = info.Name;
  TIniItem* item = Src->FINDIDENTEX(name, 0, name.GETLEN());
  // Only an existing item with the same text counts as unchanged. A missing item is created even
  // for an empty text, and the revision rises.
  if (item && GETVALUE(item) == value) return 0;
  SETVALUE(item ? item : Src->GETIDENTEX(name, 0, name.GETLEN()), value);
  PREFORMCHANGE();
  return 1;
}

// Binds the filter to a block. The first block accepted fixes Id, and later ones must carry the
// same id. False means nil or a foreign block; a failing INIT still returns true and is recorded
// in Failed.
bool TObjectFilter::UPDATESRC(TIniList* block) {
  if (!block) return false;
  if (Id.ISEMPTY()) {
    if (Caption.empty()) Caption = GETNAME(block);
    // A block without an id has a new GUID written into it, so that this filter can recognise the
    // block when it is passed in again.
    if (GETDATA(block->FINDIDENT(u"id")).ISEMPTY()) {
      TGUID guid;
      COCREATEGUID(guid);
      block->GETIDENT(u"id")->Data = GUIDTOBYTESTRING(guid);
    }
    Id = GETDATA(block->FINDIDENT(u"id"));
  } else {
    const TByteString blockId = GETDATA(block->FINDIDENT(u"id"));
    if (blockId.GETLEN() != Id.GETLEN() || !blockId.ISEQUAL(Id, 0, Id.GETLEN())) return false;
  }
  Src = block;
  // Read on every acceptance, so that a reloaded block with a new "$rev" initialises again.
  Rev = TOINT64(block->FINDIDENT(u"$rev"), 0);
  Disabled = block->GETBOOL(u"Disable", false);
  // AppliedRev holds the revision plus one, so a block at revision 0 is recorded as 1. Editing a
  // block without changing "$rev" leaves the results of the earlier INIT in use.
  const int64_t revision = WrappingAdd(Rev, 1);
  if (revision != AppliedRev) {
    AppliedRev = revision;
    Failed = !INIT();
  }
  return true;
}

namespace {

// The chain from filter towards the first block.
std::vector<TObjectFilter*> ChainOf(TObjectFilter* filter) {
  std::vector<TObjectFilter*> chain;
  for (; filter; filter = filter->Next) chain.push_back(filter);
  return chain;
}

}  // namespace

// Each filter works on the output of those further down the chain: for A → B → C, called on A, C
// runs first and A last. Disabled filters are passed over but stay linked.
void TObjectFilter::TRANSFORM(TBitmap* bitmap, int32_t width, int32_t rows) {
  const std::vector<TObjectFilter*> chain = ChainOf(this);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (!(*it)->Disabled) (*it)->GENERATE(bitmap, width, rows);
}

// EXECINT takes no input, so each enabled filter overwrites the result of the one before it and
// the enabled filter nearest to this one decides. With none enabled, value keeps what the caller
// passed.
void TObjectFilter::EXEC(double& value) {
  const std::vector<TObjectFilter*> chain = ChainOf(this);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (!(*it)->Disabled) value = (*it)->EXECINT();
}

void TObjectFilter::EXECFLOAT(float& value) {
  double v = value;
  EXEC(v);
  value = static_cast<float>(v);
}

// Gives the highest type among the enabled filters, starting from this one, and stops early once
// FILTERTYPE_MIXING is reached.
int32_t TObjectFilter::GETFILTERTYPE() {
  int32_t result = FILTERTYPE_NONE;
  for (TObjectFilter* f = this; f; f = f->Next) {
    if (f->Disabled) continue;
    const int32_t type = f->GETTYPEINT();
    if (type <= result) continue;
    // Reached when a filter of a higher type follows the highest found so far, which must then not
    // be a value filter.
    SP_ASSERT(result != FILTERTYPE_VALUE, "&Error: Value filters can`t be combined");
    result = type;
    if (result >= FILTERTYPE_MIXING) break;
  }
  return result;
}

// Adds up the revisions of the whole chain, disabled filters included, so that raising one
// filter's revision changes the text. A sum of 0 gives an empty string.
std::u16string TObjectFilter::GETFILTERLISTREVISION() {
  int64_t sum = 0;
  for (TObjectFilter* f = this; f; f = f->Next) sum = WrappingAdd(sum, f->Rev);
  return sum == 0 ? std::u16string() : Ascii16(std::to_string(sum));
}

// Raises the revision here and in the block but does not run INIT; the filter works with its old
// settings until UPDATESRC reads the new number.
void TObjectFilter::PREFORMCHANGE() {
  Rev = WrappingAdd(Rev, 1);
  if (Src) SETINT64(Src->GETIDENT(u"$rev"), Rev);
}

void TObjectFilter::DISPOSE() {
  // Freed one by one rather than recursively, so that a long chain cannot exhaust the stack; a
  // member someone else still holds keeps the rest of its chain.
  TObjectFilter* rest = Next;
  Next = nullptr;
  while (rest) {
    // In a chain B → C where C is also held elsewhere, B has a count of 1, so it is unlinked from
    // C and freed alone. C then has a count of 2, so its own Next is kept and Free only drops this
    // chain's reference.
    TObjectFilter* after = rest->GetRefCount() == 1 ? rest->Next : nullptr;
    if (after) rest->Next = nullptr;
    Free(rest);
    rest = after;
  }
  TRefObject::DISPOSE();
}

// Puts previous behind the far end of filter's chain, so that it is applied first, and returns the
// head. Reference counts are not touched: the chain takes over the caller's reference to previous.
TObjectFilter* BINDTO(TObjectFilter* filter, TObjectFilter* previous) {
  if (!filter) return previous;
  TObjectFilter* last = filter;
  while (last->Next) last = last->Next;
  last->Next = previous;
  return filter;
}

// Reverses the links in place, turning A → B → C into C → B → A. No counts change, and the pointer
// passed in now refers to the tail, so the caller must go on with the result.
TObjectFilter* INVERTFILTERSLIST(TObjectFilter* chain) {
  TObjectFilter* head = nullptr;
  while (chain) {
    TObjectFilter* next = chain->Next;
    chain->Next = head;
    head = chain;
    chain = next;
  }
  return head;
}

// Leaves chain holding its first filter only. The reference that filter held on the rest passes to
// the caller, who must free or relink it.
TObjectFilter* CUTTAIL(TObjectFilter*& chain) {
  if (!chain) return nullptr;
  TObjectFilter* tail = chain->Next;
  chain->Next = nullptr;
  return tail;
}

void FREEFILTERS(TObjectFilter*& chain) { FreeAndNil(chain); }

// --- linear filters ---

void TLinearGenerator::SetAll(double k, double d) {
  for (int i = 0; i < 3; ++i) K[i] = k, D[i] = d;
}

// The offset d is a fraction of the full range: d = 0.1 adds 25.5, so with k = 1 a byte of 100
// becomes 125 after truncation.
bool TLinearGenerator::INIT() {
  SetAll(TOFLOAT(Key(u"k"), 1.0), static_cast<double>(255 * TOFLOAT(Key(u"d"), 0.0)));
  return true;
}

void TLinearGenerator::GENERATE(TBitmap* bitmap, int32_t width, int32_t rows) {
  // A result depends only on the channel and its byte, so 256 entries for each of the three colour
  // channels replace the floating-point work per pixel.
  uint8_t table[3][256];
  for (int i = 0; i < 3; ++i)
    for (int32_t c = 0; c < 256; ++c)
      table[i][c] = TruncByte(c * static_cast<TExtended>(K[i]) + D[i]);
  ForEachPixel(bitmap, width, rows, [&](uint8_t* p) {
    for (int i = 0; i < 3; ++i) p[i] = table[i][p[i]];
  });
  // The first row stands for every row below the ones transformed.
  if (!bitmap || bitmap->PIXELSIZE() != 4 || bitmap->Height == 0) return;
  const uint8_t* first = bitmap->SCANLINE(0);
  const size_t bytes = size_t(bitmap->Width) * 4;
  // Starting at row 1 or later keeps the first row from being copied onto itself. Whole rows are
  // copied, including pixels beyond width.
  for (int32_t y = std::max(rows, 1); y < bitmap->Height; ++y)
    if (uint8_t* row = bitmap->SCANLINE(y)) std::copy(first, first + bytes, row);
}

// Uses the linear tables with 255 - c, so 200 becomes 55; no settings are read.
bool TInvertColor::INIT() {
  SetAll(-1, 255);
  return true;
}

bool TBrightContrastGenerator::INIT() {
  const int32_t bright = ReadInt(Key(u"bright"), 0, -100, 100);
  const int32_t contrast = ReadInt(Key(u"contrast"), 0, -100, 100);
  // The angle runs from a half pi at contrast -100, through a quarter pi at 0, down to 0 at 100.
  // The slope k is its cotangent: about 0, 1 and the cap of 10000, which stands in where the
  // cotangent would be infinite. At contrast 50, k is about 2.41 and values spread away from the
  // middle, 127.5.
  const TExtended a = (100 - contrast) * std::numbers::pi_v<TExtended> * 0.0025L;
  const TExtended cotangent = std::fabs(a) > 0.001L ? COTAN(a) : 10000;
  // The cotangent of a quarter turn lies within rounding of 1: as a double it is 1, and the
  // offset ((1 - k) × 0.5 + k × bright / 255) × 255, written as below, is then exactly bright.
  const double k = static_cast<double>(std::clamp<TExtended>(cotangent, 0, 10000));
  SetAll(k, static_cast<double>((1 - k) * 127.5L + k * static_cast<TExtended>(bright)));
  return true;
}

std::vector<TFilterParamInfo> TBrightContrastGenerator::GETPARAMSINFO() {
  static TParamTable table(BrightContrastParams);
  return table.Get();
}

// --- levels ---

bool TLevelsGenerator::INIT() {
  const int32_t in = ReadInt(Key(u"Min"), 0, 0, 255);
  const int32_t mid = ReadInt(Key(u"Med"), 0, -100, 100);
  const int32_t top = ReadInt(Key(u"Max"), 255, 0, 255);
  // With "Max" equal to "Min" the scale of 1 makes a threshold: at 128 for both, bytes up to 128
  // become 0 and those from 129 on become 255.
  const TExtended scale = top == in ? 1 : 1.0L / (top - in);
  // Positive "Med" gives an exponent below 1 and brightens the middle: 50 gives 50 / 150, about
  // 0.33, and -50 gives 150 / 50 = 3. The case of -100 is set apart because it would divide by
  // zero, and 100 would give 0, which the clamp raises to 0.1.
  TExtended gamma = mid == -100 ? 10 : TExtended(100 - mid) / (100 + mid);
  gamma = std::clamp<TExtended>(gamma, 0.1L, 10);
  for (int32_t c = 0; c < 256; ++c) {
    // With "Max" below "Min" the scale is negative; v is kept in 0..1 so that the power stays a
    // number.
    const TExtended v = std::clamp<TExtended>(std::clamp(c - in, 0, 255) * scale, 0, 1);
    Table[c] = TruncByte(POWER(v, gamma) * 255);
  }
  return true;
}

void TLevelsGenerator::GENERATE(TBitmap* bitmap, int32_t width, int32_t rows) {
  ForEachPixel(bitmap, width, rows, [&](uint8_t* p) {
    for (int i = 0; i < 3; ++i) p[i] = Table[p[i]];
  });
}

std::vector<TFilterParamInfo> TLevelsGenerator::GETPARAMSINFO() {
  static TParamTable table(LevelsParams);
  return table.Get();
}

// --- colourisation ---

bool TColorizationGenerator::INIT() {
  const int32_t amount = ReadInt(Key(u"Amount"), 100, 0, 100);
  // Scales per cent to 0..256 so that GENERATE can divide by 256: 50 becomes 128, and 100 becomes
  // 256, which replaces the colour completely.
  Amount = static_cast<int32_t>(std::nearbyint(256.0 * amount / 100));
  const TFColorA color = BYTESTRTOFCOLORA(GETDATA(Key(u"Color")), FCOLORA(128, 128, 128, 255));
  // Stored in the byte order of a pixel, blue first, so that Color[i] belongs to p[i].
  Color[0] = color.B;
  Color[1] = color.G;
  Color[2] = color.R;
  return true;
}

int32_t TColorizationGenerator::Target(int32_t, int32_t k, int32_t grey) const {
  // A component of 128 returns the grey unchanged. Larger ones can pass 255, as 255 with grey 200
  // gives 398; GENERATE caps the value after mixing.
  return k * grey / 128;
}

// Multiplies the pixel's own colour instead of its grey: a component of 128 halves it, and 255
// takes 255 to 254.
int32_t TColorMultiply::Target(int32_t c, int32_t k, int32_t) const { return (c * k) >> 8; }

// Twice the strength of TColorMultiply: a component of 128 keeps the colour, and larger ones
// brighten it up to the cap of 255.
int32_t TDoubleColorMultiply::Target(int32_t c, int32_t k, int32_t) const {
  return std::min(255, (c * k) >> 7);
}

void TColorizationGenerator::GENERATE(TBitmap* bitmap, int32_t width, int32_t rows) {
  ForEachPixel(bitmap, width, rows, [&](uint8_t* p) {
    const int32_t grey = (13933 * p[2] + 46871 * p[1] + 7471 * p[0]) / 65536;
    for (int i = 0; i < 3; ++i) {
      const int32_t c = p[i];
      // Moves c towards the target by Amount / 256: from 100 to a target of 200 with Amount 128
      // gives 150. As Amount stays within 0..256 and targets are not negative, only the upper end
      // needs a cap.
      p[i] =
          static_cast<uint8_t>(std::min(255, c + (Target(c, Color[i], grey) - c) * Amount / 256));
    }
  });
}

int32_t TColorizationGenerator::GETTYPEINT() { return MixingType(this); }

std::vector<TFilterParamInfo> TColorizationGenerator::GETPARAMSINFO() {
  static TParamTable table(ColorizationParams);
  return table.Get();
}

int32_t TColorizationGenerator::SETPARAM(int32_t index, std::u16string_view text) {
  const int32_t changes = TObjectFilter::SETPARAM(index, text);
  // Once a parameter really changes, the block's "Preset" item no longer describes the settings
  // and is removed; setting the same value again keeps it.
  if (changes > 0) Free(Key(u"Preset"));
  return changes;
}

// --- hue, saturation, lightness ---

bool THSLGenerator::INIT() {
  // Brings the settings to the 256-step scale that GENERATE adds in: a hue of 90 degrees becomes
  // 64, and a saturation or lightness of 50 becomes 128.
  DH = static_cast<int32_t>(std::nearbyint(ReadInt(Key(u"Hue"), 0, -180, 180) / 360.0 * 256));
  DS = static_cast<int32_t>(std::nearbyint(ReadInt(Key(u"Saturation"), 0, -100, 100) * 2.56));
  DL = static_cast<int32_t>(std::nearbyint(ReadInt(Key(u"Lightness"), 0, -100, 100) * 2.56));
  return true;
}

void THSLGenerator::GENERATE(TBitmap* bitmap, int32_t width, int32_t rows) {
  ForEachPixel(bitmap, width, rows, [&](uint8_t* p) {
    int32_t h = p[2], s = p[1], l = p[0];
    RGBTOHSLINT(h, s, l);
    h += DH;
    // Hue is a circle, so it wraps where saturation and lightness are clamped: 200 + 128 = 328
    // becomes 72. One step is enough, as DH lies within -128..128.
    if (h > 255) h -= 256;
    if (h < 0) h += 256;
    s = std::clamp(s + DS, 0, 255);
    l = std::clamp(l + DL, 0, 255);
    HSLTORGBINT(h, s, l);
    p[2] = static_cast<uint8_t>(std::clamp(h, 0, 255));
    p[1] = static_cast<uint8_t>(std::clamp(s, 0, 255));
    p[0] = static_cast<uint8_t>(std::clamp(l, 0, 255));
  });
}

int32_t THSLGenerator::GETTYPEINT() { return MixingType(this); }

std::vector<TFilterParamInfo> THSLGenerator::GETPARAMSINFO() {
  static TParamTable table(HslParams);
  return table.Get();
}

// --- registry ---

namespace {

struct TFilterInfo {
  std::u16string Name;
  std::u16string Caption;
  TObjectFilterClass Class;
};

// Oldest first; searched from the back.
std::vector<TFilterInfo>& Registry() {
  static std::vector<TFilterInfo> registry;
  return registry;
}

}  // namespace

void REGISTERFILTER(TObjectFilterClass cls, std::u16string_view name, std::u16string_view caption) {
  Registry().push_back(
      {std::u16string(name), std::u16string(caption.empty() ? name : caption), cls});
}

TRef<TObjectFilter> GETOBJECTFILTER(TIniList* block) {
  if (!block) return {};
  const std::u16string name = GETNAME(block);
  const std::vector<TFilterInfo>& registry = Registry();
  // Searching from the back lets a later registration replace an earlier one of the same name. No
  // lock is taken here or in REGISTERFILTER, so registration must not run alongside lookups.
  for (auto it = registry.rbegin(); it != registry.rend(); ++it) {
    if (!COMPAREFOLD(it->Name, name)) continue;
    TRef<TObjectFilter> filter(it->Class());
    // Set before UPDATESRC, which takes the block's name as caption only while Caption is still
    // empty.
    filter->Caption = LANG(u"Objects", u"filter_" + it->Name, it->Caption);
    filter->UPDATESRC(block);
    return filter;
  }
  return {};
}

namespace mvTesObjectFilters {

// Blocks find their filter by these names, so changing one leaves existing blocks that use it
// without a filter.
void InitUnit() {
  REGISTERFILTER(ALLOCFILTER<TLevelsGenerator>, u"Levels");
  REGISTERFILTER(ALLOCFILTER<TColorizationGenerator>, u"Colorization");
  REGISTERFILTER(ALLOCFILTER<TBrightContrastGenerator>, u"BrightContrast");
  REGISTERFILTER(ALLOCFILTER<THSLGenerator>, u"HSL");
  REGISTERFILTER(ALLOCFILTER<TColorMultiply>, u"Colorisation2");
  REGISTERFILTER(ALLOCFILTER<TDoubleColorMultiply>, u"Colorisation3");
  REGISTERFILTER(ALLOCFILTER<TInvertColor>, u"Invert");
}

void DoneUnit() { Registry().clear(); }

}  // namespace mvTesObjectFilters

}  // namespace sp
