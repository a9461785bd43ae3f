// Simple Unicode case folding by code point, through pages of 256 entries: the key comparisons
// and hashes of the byte strings and the folded copies and equality of UTF-16 text use it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/text/MVCASEFOLDINGRES.h"

namespace sp {

// The folds of one page of 256 code points.
class TCharPage : public TRefObject {
public:
  // Low 16 bits of the folded value of each code point of the page.
  uint16_t Map[256];
  TCharPage* Next = nullptr;
  uint32_t PageIndex = 0;
  uint32_t PlaneBase = 0;
  // Full foldings, indexed from FullBase (the lowest in-page index that has one).
  int32_t FullBase = 0;
  int32_t FullCount = 0;
  std::vector<std::u16string> Full;

  TCharPage();
  // Makes this the page of cp: linked at the head of the page list, registered in
  // CASEFOLDINGTABLES, every code point folding to itself.
  void INIT(uint32_t cp);
  void ADDFILL(uint32_t cp, std::u16string_view folding);

protected:
  // Freeing a page frees the rest of the chain after it.
  void DISPOSE() override;
};

inline constexpr uint32_t CASEFOLDINGPAGECOUNT = 0x110000 >> 8;
// One page per 256 code points up to U+10FFFF; nil for a page without folds.
extern TCharPage* CASEFOLDINGTABLES[CASEFOLDINGPAGECOUNT];

// The folded code point; callers pass the page CASEFOLDINGTABLES[cp >> 8] and cp <= U+10FFFF.
inline uint32_t GETFOLD(const TCharPage* page, uint32_t cp) {
  return page ? page->Map[cp & 0xFF] + page->PlaneBase : cp;
}
inline uint32_t FoldCodePoint(uint32_t cp) { return GETFOLD(CASEFOLDINGTABLES[cp >> 8], cp); }

// The folded copy of the 1-based range.
std::u16string FOLDCASE(std::u16string_view s, int32_t start, int32_t len);
// Folds code point by code point into buf from pos while room is left before limit (and the end
// of buf); a fold that needs a surrogate pair is written only when both units fit. Advances pos
// and answers the code units consumed.
int32_t FOLDCASE2BUFINT(std::u16string_view s, int32_t start, int32_t len, std::span<char16_t> buf,
                        int32_t& pos, int32_t limit);
// True when both strings have the same length and fold alike.
bool COMPAREFOLD(std::u16string_view a, std::u16string_view b);
// Difference of the first differing folded code points over the same 1-based range of both
// strings (cut to the shorter one), 0 when they fold alike.
int32_t COMPAREFOLDLEN1(std::u16string_view a, std::u16string_view b, int32_t start, int32_t len);
// Combines cp (a high surrogate) with low when low is a low surrogate.
bool DECODESURROGATE2(uint32_t& cp, char16_t low);

void INITCASEFOLDING(std::span<const TPACKEDCASEPAIR> pairs);
void INITFULLFOLDING(std::span<const TFULLCASEPAIR> pairs);

namespace mvCaseFolding {
void InitUnit();
void DoneUnit();
}  // namespace mvCaseFolding

}  // namespace sp
