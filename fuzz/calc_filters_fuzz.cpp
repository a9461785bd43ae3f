// Formulas and colour filters of any content. The input is a formula (its length in two bytes,
// little-endian, at most 4096 bytes taken), four doubles for the variables x, y, T and value, and
// a project text whose object blocks are read as "Filter" blocks. A formula that compiles must
// run to a finite value or fail; a failed compile leaves no commands. Every block goes through
// every registered filter, alone and chained, over a small colour volume.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CalcFixtures.h"
#include "FuzzSetup.h"
#include "imaging/ImagingUnits.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/ColorVolume.h"
#include "presentation/PresentationUnits.h"
#include "presentation/curves/mvCalcSplines.h"
#include "presentation/filters/mvTesObjectFilters.h"

namespace {

using namespace sp;

const char16_t* const filterNames[] = {u"Levels", u"Colorization",  u"BrightContrast",
                                       u"HSL",    u"Colorisation2", u"Colorisation3",
                                       u"Invert"};

// Rows of the 32 × 32 × 32 identity volume, as the colour-grade lookup hands them to filters:
// every red value, blue and green on a diagonal.
TSysBitmap* SmallVolume() {
  static TSysBitmap* volume = [] {
    TRef<TSysBitmap> full(ALLOCSYSBITMAP(VOLUMEWIDTH, VOLUMEHEIGHT, PF_BGR8));
    SETIDENTITYVOL24(full.get());
    TSysBitmap* small = ALLOCSYSBITMAP(VOLUMEWIDTH, 33, PF_BGRA8);
    for (int32_t row = 0; row < 33; ++row)
      small->ASSIGNPIXELS({0, (row * 31) % 1024, VOLUMEWIDTH, (row * 31) % 1024 + 1}, full.get(),
                          {0, row}, 0);
    return small;
  }();
  return volume;
}

void RunFormula(const uint8_t* text, size_t length, const double* values) {
  test::TCalcVariables vars;
  vars["x"] = values[0];
  vars["y"] = values[1];
  vars["T"] = values[2];
  vars["value"] = values[3];
  TFindFuncEvent variables = vars.Resolver();
  // A parameter of the modifier's block: frozen into the formula as a constant.
  TFindFuncEvent resolver = [&](const TByteString& s, int32_t start, int32_t len) {
    if (s.TOSTRING(start, len) == u"amp") return TRef<TCalcFunc>(ALLOCCONST("amp", 0.75));
    return variables(s, start, len);
  };
  TExpressionParser parser;
  parser.Text = BYTESTRING(TBYTEDYNARRAY(text, text + length));
  if (!parser.PARSEEX(0, static_cast<int32_t>(length), resolver)) {
    if (parser.Cmds.GETCOUNT() != 0 || parser.ErrorCode < 1 || parser.ErrorCode > 5) std::abort();
    if (parser.TokenStart < 0 || parser.TokenStart > static_cast<int32_t>(length)) std::abort();
    return;
  }
  for (int32_t i = 0; i < parser.Cmds.GETCOUNT(); ++i) CMDTOSTR(parser.Cmds[i]);
  for (int run = 0; run < 2; ++run) {
    TCalcStack stack;
    if (parser.Cmds.EXEC(stack) && (stack.Count != 1 || !std::isfinite(stack.Top))) std::abort();
    vars["x"] = values[3];
  }
}

// The object blocks of a list, nested ones included, up to a budget.
void CollectBlocks(TIniList* list, std::vector<TIniList*>& blocks, int depth) {
  for (TIniObject* o = list->FINDFIRSTOBJECT(); o && blocks.size() < 12;
       o = list->FINDNEXTOBJECT(o)) {
    blocks.push_back(o);
    if (depth < 4) CollectBlocks(o, blocks, depth + 1);
  }
}

void RunFilters(const uint8_t* text, size_t length) {
  auto stream = MakeRef<TMemoryStream>();
  stream->WRITE(std::span<const uint8_t>(text, length), static_cast<int32_t>(length));
  stream->SETPOSITION(0);
  TRef<TIniFile> ini(new TIniFile());
  if (!ini->LOADFROMSTREAM(stream.get())) return;
  std::vector<TIniList*> blocks;
  for (TIniList* section : ini->Sections->Items) CollectBlocks(section, blocks, 0);

  TRef<TSysBitmap> bitmap(ALLOCSYSBITMAP(VOLUMEWIDTH, SmallVolume()->Height, PF_BGRA8));
  for (TIniList* block : blocks) {
    const TByteString name = block->Id;
    TObjectFilter* chain = nullptr;
    for (const char16_t* filterName : filterNames) {
      block->SETID(STRINGTOBYTESTRING(
          filterName, 1, static_cast<int32_t>(std::char_traits<char16_t>::length(filterName))));
      TRef<TObjectFilter> filter = GETOBJECTFILTER(block);
      if (!filter) std::abort();
      for (int32_t i = 0; i < filter->GETPARAMSCOUNT(); ++i) filter->GETPARAM(i);
      bitmap->ASSIGN(SmallVolume());
      filter->TRANSFORM(bitmap.get(), bitmap->Width, bitmap->Height);
      for (int32_t y = 0; y < bitmap->Height; ++y)
        for (int32_t x = 0; x < bitmap->Width; ++x)
          if (bitmap->SCANLINE(y)[4 * x + 3] != 255) std::abort();
      chain = BINDTO(filter.Detach(), chain);
    }
    block->SETID(name);
    chain->GETFILTERTYPE();
    chain->GETFILTERLISTREVISION();
    bitmap->ASSIGN(SmallVolume());
    chain->TRANSFORM(bitmap.get(), bitmap->Width, bitmap->Height / 2);
    // A write through the editor's interface, then the reload that initialises again.
    if (chain->GETPARAMSCOUNT() > 0)
      chain->SETPARAM(0, chain->GETPARAM(chain->GETPARAMSCOUNT() - 1));
    chain->UPDATESRC(block);
    FREEFILTERS(chain);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::InitializePresentationOnce(), true);
  (void)started;
  if (size < 2) return 0;
  const size_t length = std::min<size_t>(size - 2, std::min<size_t>(4096, data[0] | data[1] << 8));
  const uint8_t* formula = data + 2;
  size_t rest = size - 2 - length;
  double values[4] = {};
  const size_t valueBytes = std::min(rest, sizeof values);
  std::memcpy(values, formula + length, valueBytes);
  rest -= valueBytes;
  RunFormula(formula, length, values);
  RunFilters(formula + length + valueBytes, rest);
  return 0;
}
