// Key-frame modifiers ("Mod" blocks of the project text): a small formula that, while its key
// frame is current, replaces either the interpolation fraction of one animation group or the
// value of one animated field. The unit also holds the slot tables in which a key frame keeps its
// modifiers, and registers the easing function "QSplineGraph" with the calculator at start.
//
// Threads: modifiers are created and compiled (UPDATESRC, INIT) on the slide loader's thread and
// evaluated (EXECINT, RUNMODCHAIN) on the engine thread afterwards; they take no locks.
// InitUnit and DoneUnit run at start-up and exit only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "presentation/calc/mvCalc.h"
#include "presentation/filters/mvTesObjectFilters.h"

namespace sp {

// The longest formula a modifier compiles, in bytes.
inline constexpr int32_t MAXMODFORMULA = 256;

// Slots first .. last - 1; (255, 0) is empty, (0, 0) null.
struct TByteRange {
  uint8_t First = 255;
  uint8_t Last = 0;
  bool operator==(const TByteRange&) const = default;
};
inline constexpr TByteRange EMPTYBYTERANGE{255, 0};

bool INBYTERANGE(int32_t i, TByteRange range);
// An empty a becomes b; otherwise a non-empty b widens a.
void UNIONRANGE(TByteRange& a, TByteRange b);

// The resolver of the owning object: (text, start, length, group-time flag) → a getter of a
// group's fraction (flag set, name a group) or of a field's value, or nil.
using TGetParamEvent = std::function<TRef<TCalcFunc>(const TByteString& text, int32_t start,
                                                     int32_t length, bool groupTime)>;

// The base of the getters an object gives to formulas: no parameters, never folded.
class TParamGetter : public TCalcFunc {
 public:
  explicit TParamGetter(std::string_view name) : TCalcFunc(name, 0, false) {}
  // The bound value itself, read and written directly.
  virtual double GETDEBUGVALUE() = 0;
  virtual void SETDEBUGVALUE(double value) = 0;
};

class TTesObjectMod : public TObjectFilter {
 public:
  TCalcCmdList Cmds;
  TCalcStack Stack;
  int32_t ParamsCount = 0;
  std::vector<TFilterParamInfo> ParamsInfo;
  bool ParamsRead = false;
  // "dst" as in the block.
  TByteString DstName;
  TGetParamEvent OnGetParam;
  // The group-time getter of the last compile; nil when the formula uses none.
  TRef<TCalcFunc> TimeGetter;

  // Compiles "fn"; false (failed) without "fn" or "dst", for a formula longer than
  // MAXMODFORMULA bytes, or when it does not compile.
  bool INIT() override;
  // The formula's value; 0.0 when it fails to run or leaves other than one value.
  double EXECINT() override;
  int32_t GETTYPEINT() override { return FILTERTYPE_VALUE; }
  int32_t GETPARAMSCOUNT() override;
  std::vector<TFilterParamInfo> GETPARAMSINFO() override;
  std::u16string GETCAPTION() override;
  // Removes "Preset" when something changed; answers one more than the inherited count then.
  int32_t SETPARAM(int32_t index, std::u16string_view text) override;

  // The compiler's resolver: built-ins, the group times ("T", "Group.T"), "value", the block's
  // own keys frozen as constants, then the object's resolver.
  TRef<TCalcFunc> FINDFUNC(const TByteString& text, int32_t start, int32_t length);
  // Reads the "pcount" and "pinfo" declarations once.
  void INITPARAMS();

 protected:
  void DISPOSE() override;

 private:
  TRef<TCalcFunc> GroupTime(const TByteString& text, int32_t start, int32_t length);
};

// A key frame's modifiers by slot (a group for time modifiers, a field for field modifiers). The
// slots hold the heads of their chains; freeing a head frees its chain.
struct TModList {
  std::vector<TTesObjectMod*> Items;
  TByteRange Range = EMPTYBYTERANGE;
};

void EXPANDRANGEBYLIST(TByteRange& range, const TModList& list);
// The offset of the last "." in the range, or start + length when there is none.
int32_t DOTPOS(const TByteString& text, int32_t start, int32_t length);
// The index of the first string equal to the text without regard to case, or -1.
int32_t SELSTRING(const TByteString& text, std::initializer_list<std::u16string_view> strings);
int32_t SELSTRING(const TByteString& text, int32_t start, int32_t length,
                  const std::u16string_view* strings, int32_t count);
// Puts mod into the slot, chaining the slot's former modifier behind it; takes the caller's
// reference. Slot 255 and above are refused (an assertion; the modifier is not taken).
bool MODLISTADD(TModList& list, int32_t slot, TTesObjectMod* mod);
// The slot's modifier, or nil beyond the array.
TTesObjectMod* MODLISTGET(const TModList& list, int32_t slot);
// Frees the modifiers in the range and empties the table.
void MODLISTCLEAR(TModList& list);
// Runs a slot's chain on value, oldest first, skipping disabled members and those whose formula
// failed; value stays as it is when none runs.
void RUNMODCHAIN(TTesObjectMod* head, double& value);
void RUNMODCHAIN(TTesObjectMod* head, float& value);

// Modifiers run while this is set (the default).
inline bool MODENABLED = true;

namespace mvTesObjectMods {
void InitUnit();
void DoneUnit();
}  // namespace mvTesObjectMods

}  // namespace sp
