// The section of a slide by its position in the show, through the process-wide table of slide
// orders (one per project path; the order is the identity in this player), the show's slide
// count, and the random order of pairs used by play lists.
//
// Threads: any. The table, every order list and the lookups in the project text are made under
// one lock (the engine, the slide loader and the music source ask at once).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/ini/mvIni.h"

namespace sp {

struct TPair {
  int32_t index = 0;
  int32_t key = 0;
  bool operator==(const TPair&) const = default;
};

// The order of a project's slides: entry i names the slide shown at position i.
class TSlideRandomList : public TRefObject {
 public:
  // One entry per slide of the project's "opt_slidescount"; the project's [Main] must exist.
  explicit TSlideRandomList(const TIniFile* project);
  // The slide shown at position i, the list grown to cover it; under the table's lock.
  int32_t SLIDEAT(int32_t position);
  int32_t Count();

 private:
  // Guarded by the table's lock.
  std::vector<TPair> Entries;
};

// Far above any real show: a larger count in a project is damage.
inline constexpr int32_t MAXSLIDESCOUNT = 100000;
// [Times] "opt_slidescount" bounded to 0 .. MAXSLIDESCOUNT; 0 without [Times].
int32_t READSLIDESCOUNT(const TIniFile* project);

// The section of the slide at position i (0-based), or nil; project must be set.
TIniSection* GETSLIDESECTION(const TIniFile* project, int32_t position);
// The project's order, or nil when its [Main] "ProjectFilePath" is empty. The table keeps it.
TSlideRandomList* GETINILIST(const TIniFile* project);

// Random keys in 0 .. 999999 for the first count pairs, then sorted by key.
void RANDOMIZEPAIRSLIST(std::span<TPair> pairs, int32_t count);
// Ascending by key (a selection sort from the back).
void SORTPAIRS(std::span<TPair> pairs, int32_t count);
// The index of the largest key among the first count pairs: pair 0 when it holds one of the
// largest, otherwise the highest such index.
int32_t FINDMAX(std::span<const TPair> pairs, int32_t count);

namespace mvTesSlideRandom {
void InitUnit();
void DoneUnit();
}  // namespace mvTesSlideRandom

}  // namespace sp
