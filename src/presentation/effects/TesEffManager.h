// The project's catalogue of transitions and each slide's transition record. The catalogue is
// the object "TheEffect" (class "AnEffect") in [Main]: its "time" is the default transition time
// and each child object is one record, named by its id. A slide's record is the "TheEffect"
// object of the slide's section: it names a catalogue record in "ref" and may override its
// options. The ids "default", "defowntime" and "quick" answer even when the project does not
// define them. Custom records also name resource sections "effect_..." that describe their
// drawing, one per combination of their flag options.
//
// Threads: one thread at a time (the show source's owner). The manager writes into the project
// text: missing catalogue and slide objects, "slide_1" references and a "defowntime" slide's
// time, so later readers of the same text see them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/containers/mvLists.h"
#include "base/ini/mvIni.h"

namespace sp {

class TTESEffectManager;

enum TCheckBoxState : uint8_t { cbUnchecked = 0, cbMixed = 1, cbChecked = 2 };

// More combinations than this in one custom record is damage: it counts as having none.
inline constexpr int64_t MAXEFFECTSECTIONS = 4096;

// Checked when every character is "1", unchecked when none is (or the text is empty), else mixed.
TCheckBoxState GETFIELDSTATE(std::u16string_view flags);

// One record of the catalogue, or one slide's record.
class TEffectProp : public TRefObject {
 public:
  // Holds one reference to the object.
  TEffectProp(TIniList* data, TTESEffectManager* manager);

  // Slide record: its "ref"; catalogue record: its object's name, lower-cased.
  std::u16string GETEFFID();
  // Slide record: the referenced record's type (empty without one); catalogue record: its class.
  std::u16string GETEFFTYPE();
  // The standard number of the record's kind (-1 for a catalogue record without "stdidx").
  int32_t GETSTDEFFECTNUM();
  // The option as the record sees it: a slide's own value, else its catalogue record's.
  std::u16string GETPROPVALUE(std::u16string_view name);
  // The item behind GETPROPVALUE, or nil.
  const TIniItem* FINDPROPITEM(std::u16string_view name);
  // The record's own item; created when asked.
  TIniItem* FINDPROPIDENT(std::u16string_view name, bool create);
  // Milliseconds. A "defowntime" slide without a time of its own gets the catalogue's time
  // written into its object and answers 0 on that call.
  virtual int32_t GETTIME();
  TCheckBoxState GETCHECKED();

  bool ISSLIDERECORD();
  bool ISCUSTOM();
  // Custom records: the names of the flag options whose combinations select resource sections.
  std::vector<std::u16string> GETSECTIONKEYS();
  // 0 when not custom or beyond MAXEFFECTSECTIONS.
  int32_t GETSECTIONSCOUNT();
  bool ISBITSETCHECKED(int32_t j);
  // The record's item "slide_..." of combination j, or nil.
  TIniItem* GETSECTIONREF(int32_t j);
  virtual TIniSection* GETRESOURCE(int32_t j, bool create);
  virtual TIniSection* GETRESOURCEEX(std::u16string_view name, bool create);
  // A new copy of resource section j with the record's values written in; nil when section j
  // does not exist. The caller owns it.
  TIniSection* GETEFFECTSECTION(int32_t j);
  void UPDATEEFFECTPROPS(TIniSection* section);
  virtual void UPDATECUSTOMIZE(TIniSection* section);

  TTESEffectManager* Manager = nullptr;
  TIniList* Data = nullptr;

 protected:
  void DISPOSE() override;

 private:
  // The catalogue record a slide record refers to (this record itself for catalogue records).
  TEffectProp* Definition();
  // Combination j of a custom catalogue record with section keys: set while the flag of every
  // key at the position j selects is "1".
  bool BitSetByKeys(int32_t j, const std::vector<std::u16string>& keys);

  int8_t SlideKind = -1;
};

class TTESEffectManager : public TRefObject {
 public:
  // Sizes of 0 or less come from [Main] "opt_scr_width" and "opt_scr_height".
  TTESEffectManager(TIniFile* project, int32_t width, int32_t height);

  virtual int32_t GETSLIDESCOUNT();
  virtual int32_t GETWIDTH() { return Width; }
  virtual int32_t GETHEIGHT() { return Height; }
  virtual TIniFile* SOURCE() { return Project; }
  // The slide's "TheEffect" object, created with "ref" = "default" when missing.
  virtual TEffectProp* ALLOCSLIDEEFFECT(int32_t slide);
  virtual TEffectProp* CREATEEFFECTPROP(TIniList* data, TTESEffectManager* manager);
  virtual void CLEARCACHE();

  // The catalogue object, created with "time" = 2000 when missing.
  TIniObject* EFFECTSINI();
  std::u16string GETEFFECTTIME();
  int32_t GETTIME();
  int32_t GETCOUNT() { return GETCOUNTEX(true); }
  int32_t GETCOUNTEX(bool withBuiltIns);
  TEffectProp* GETEFFECT(int32_t index);
  int32_t INDEXOFEFFECT(std::u16string_view id);
  TEffectProp* FINDEFFECT(std::u16string_view id);
  // Nil outside 0 .. slide count - 1.
  TEffectProp* GETSLIDEEFFECT(int32_t slide);
  int32_t GETEFFECTTIMEEX(int32_t slide);
  bool HASRANDOMEFFECTS();
  // The built-in record of one of the three built-in ids; nil for any other id.
  TEffectProp* GETVIRTUALEFFECT(std::u16string_view id);

  TIniFile* Project = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  bool VirtualEnabled = true;

 protected:
  void DISPOSE() override;

 private:
  // The built-in ids the project does not define, in their fixed order.
  std::vector<int32_t> MissingBuiltIns();

  // Owned records, by catalogue index and by slide index.
  TList* Records = nullptr;
  TList* SlideRecords = nullptr;
  // Owned built-in records ("default", "defowntime", "quick"), made on first use.
  TEffectProp* BuiltIns[3] = {};
  bool OwnsProject = false;
  // -1 until asked.
  int8_t RandomEffects = -1;
};

// Text equality without regard to case, as ids are compared.
bool SAMEEFFECTID(std::u16string_view a, std::u16string_view b);

}  // namespace sp
