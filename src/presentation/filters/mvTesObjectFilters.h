// The colour filters of a key frame ("Filter" blocks of the project text): a registry of filter
// classes by name, the chain in which a key frame keeps its filters, and the pixel transforms
// that the colour-grade lookup runs over its table of colours. The same base carries the
// key-frame modifiers, which compute values instead of pixels.
//
// Threads: filters are created and re-read (UPDATESRC) on the slide loader's thread and run
// (TRANSFORM, EXEC) on the engine thread afterwards; they hold no locks. The registry is filled
// at unit initialisation and only read afterwards. The parameter tables are built on first use
// under their own lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/RunTimeTypes.h"
#include "base/core/SysObj2.h"
#include "base/ini/mvIni.h"
#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

// The type of a filter or chain.
enum : int32_t {
  FILTERTYPE_NONE = 0,
  // Computes a value (modifiers).
  FILTERTYPE_VALUE = 1,
  // Maps each colour channel on its own.
  FILTERTYPE_CHANNEL = 2,
  // Mixes channels: needs a three-dimensional lookup.
  FILTERTYPE_MIXING = 3,
};

// Parameter types.
enum : uint8_t {
  FILTERPARAM_STRING = 0,
  FILTERPARAM_INT = 1,
  FILTERPARAM_FLOAT = 2,
  FILTERPARAM_COLOR = 3,
  FILTERPARAM_COMBO = 4,
};

struct TFilterParamInfo {
  // The block key that holds the value.
  TByteString Name;
  std::u16string Caption;
  uint8_t Type = FILTERPARAM_STRING;
  double Min = 0;
  double Max = 0;
  double Default = 0;
  // The stored values and their captions (for a colour: the preset colours).
  std::vector<std::u16string> ComboValues;
  std::vector<std::u16string> ComboCaptions;
};

class TObjectFilter : public TRefObject {
 public:
  // The block's "id".
  TByteString Id;
  // The block read; not owned.
  TIniList* Src = nullptr;
  // The rest of the chain, towards the first block; owned.
  TObjectFilter* Next = nullptr;
  // The block's "$rev", and Rev + 1 as of the last INIT (0 before the first).
  int64_t Rev = 0;
  int64_t AppliedRev = 0;
  std::u16string Caption;
  bool Failed = false;
  bool Disabled = false;

  // Rewrites the colour bytes of the first rows rows (width pixels each) of a 32-bit BGRA bitmap
  // and sets alpha to 255. Nothing in the base.
  virtual void GENERATE(TBitmap* bitmap, int32_t width, int32_t rows);
  virtual double EXECINT() { return 0.0; }
  // Reads the parameters from Src.
  virtual bool INIT() = 0;
  virtual int32_t GETTYPEINT() { return FILTERTYPE_CHANNEL; }
  virtual int32_t GETPARAMSCOUNT();
  virtual std::vector<TFilterParamInfo> GETPARAMSINFO();
  virtual std::u16string GETCAPTION() { return Caption; }
  // The parameter's value in the block (a Combo value as its caption); empty out of range.
  virtual std::u16string GETPARAM(int32_t index);
  // Writes the parameter's value (a Combo caption as its value); 1 when it changed, else 0.
  virtual int32_t SETPARAM(int32_t index, std::u16string_view text);

  // Takes the block: a new filter takes any block (giving it an "id" when it has none), a filter
  // with an Id only the block with that "id". Re-initialises only when "$rev" changed.
  bool UPDATESRC(TIniList* block);
  // Runs the chain oldest first, skipping disabled members.
  void TRANSFORM(TBitmap* bitmap, int32_t width, int32_t rows);
  void EXEC(double& value);
  void EXECFLOAT(float& value);
  // The largest type of the enabled members; combining a value filter with any other is
  // reported by an assertion.
  int32_t GETFILTERTYPE();
  // The sum of Rev over the chain, as decimal text; empty when 0.
  std::u16string GETFILTERLISTREVISION();
  // Counts one change and writes it to the block's "$rev".
  void PREFORMCHANGE();

 protected:
  // Frees the rest of the chain too.
  void DISPOSE() override;
  // The block's value of a key, and whether the key is there.
  TIniItem* Key(std::u16string_view name) const { return Src ? Src->FINDIDENT(name) : nullptr; }
};

// Sets filter's Next to previous and answers filter (previous itself when filter is nil). A
// filter that has a chain already gets previous behind its last member.
TObjectFilter* BINDTO(TObjectFilter* filter, TObjectFilter* previous);
// Reverses a chain; answers the new head.
TObjectFilter* INVERTFILTERSLIST(TObjectFilter* chain);
// Detaches and answers everything after the first filter.
TObjectFilter* CUTTAIL(TObjectFilter*& chain);
// Frees the chain and clears the variable.
void FREEFILTERS(TObjectFilter*& chain);

// c' = c × k + d per channel, truncated and clamped; also copies the first row over the rows
// from rows to the bitmap's last, which the one-dimensional lookups read.
class TLinearGenerator : public TObjectFilter {
 public:
  // Blue, green, red; kept in double precision, so that a factor within rounding of 1 is 1.
  double K[3] = {1, 1, 1};
  double D[3] = {0, 0, 0};

  void GENERATE(TBitmap* bitmap, int32_t width, int32_t rows) override;
  // "k" (default 1) for every channel and 255 × "d" (default 0) as the offset.
  bool INIT() override;

 protected:
  void SetAll(double k, double d);
};

class TInvertColor : public TLinearGenerator {
 public:
  bool INIT() override;
};

class TBrightContrastGenerator : public TLinearGenerator {
 public:
  bool INIT() override;
  std::vector<TFilterParamInfo> GETPARAMSINFO() override;
};

class TLevelsGenerator : public TObjectFilter {
 public:
  void GENERATE(TBitmap* bitmap, int32_t width, int32_t rows) override;
  bool INIT() override;
  std::vector<TFilterParamInfo> GETPARAMSINFO() override;
  // Channel value → output, the same for every channel.
  uint8_t Table[256] = {};
};

// Blends each channel towards a target made of the pixel and "Color" by "Amount" percent.
class TColorizationGenerator : public TObjectFilter {
 public:
  void GENERATE(TBitmap* bitmap, int32_t width, int32_t rows) override;
  bool INIT() override;
  // 3 while enabled; disabled, the type of the rest of the chain.
  int32_t GETTYPEINT() override;
  std::vector<TFilterParamInfo> GETPARAMSINFO() override;
  int32_t SETPARAM(int32_t index, std::u16string_view text) override;
  // 0..256.
  int32_t Amount = 256;
  // Blue, green, red.
  int32_t Color[3] = {128, 128, 128};

 protected:
  // The target of channel value c with colour component k; grey is the pixel's grey value.
  virtual int32_t Target(int32_t c, int32_t k, int32_t grey) const;
};

// "Colorisation2": the channel multiplied by the colour.
class TColorMultiply : public TColorizationGenerator {
 protected:
  int32_t Target(int32_t c, int32_t k, int32_t grey) const override;
};

// "Colorisation3": the channel multiplied by twice the colour.
class TDoubleColorMultiply : public TColorizationGenerator {
 protected:
  int32_t Target(int32_t c, int32_t k, int32_t grey) const override;
};

class THSLGenerator : public TObjectFilter {
 public:
  void GENERATE(TBitmap* bitmap, int32_t width, int32_t rows) override;
  bool INIT() override;
  int32_t GETTYPEINT() override;
  std::vector<TFilterParamInfo> GETPARAMSINFO() override;
  // Shifts on the 0..255 scales.
  int32_t DH = 0;
  int32_t DS = 0;
  int32_t DL = 0;
};

using TObjectFilterClass = TObjectFilter* (*)();

template <class T>
TObjectFilter* ALLOCFILTER() {
  return new T();
}

// Filters are searched newest first; an empty caption means the name.
void REGISTERFILTER(TObjectFilterClass cls, std::u16string_view name,
                    std::u16string_view caption = {});
// A new filter of the class registered under the block's object name (any letter case), with
// its localised caption, after UPDATESRC; nil when no name matches.
TRef<TObjectFilter> GETOBJECTFILTER(TIniList* block);

namespace mvTesObjectFilters {
void InitUnit();
void DoneUnit();
}  // namespace mvTesObjectFilters

}  // namespace sp
