// The properties of a show object: its view of its block in the project text, its GUID and type,
// its children's properties, its key frames and the current values of its fifteen animated
// fields at a slide-local time. Values interpolate linearly between the key frames that carry a
// field's group; modifiers of the current key frame may rewrite a group's fraction or a field's
// value.
//
// Threads: not locked. A props tree is loaded (LOAD, SETSLIDETIMES) on the slide loader's thread
// and afterwards read and animated (SETTIME and the readers) only by the thread that draws the
// slide. MODENABLED is set before playback, never while a tree animates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini/mvIni.h"
#include "base/math/FloatGeometry.h"
#include "base/text/mvByteStringLists.h"
#include "presentation/modifiers/mvTesObjectMods.h"

namespace sp {

enum TTesObjectType : uint8_t {
  otNone = 0,
  otFrame = 1,
  otBox = 2,
  otSplitter = 3,
  otImage = 4,
  // Written as an "Image" with "AnimEnable" set.
  otAniImage = 5,
  otText = 6,
  otButton = 7,
  otVideo = 8,
  otViewport = 9,
  otMaskStencil = 10,
  otMaskContent = 11,
};

// The class name of a block → its type (any letter case); 0 for any other name.
TTesObjectType OBJECTNAME2TYPE(const TByteString& name);
TTesObjectType OBJECTNAME2TYPESTR(std::u16string_view name);
// The class name of a type; empty for 0, AniImage and unknown values.
std::u16string_view OBJECTTYPE2NAME(TTesObjectType type);

// The animation groups; a key frame's group mask has bit g for group g.
enum : int32_t {
  grOpacity = 0,
  grPos = 1,
  grScale = 2,
  grAngle = 3,
  grCenter = 4,
  grBlur = 5,
  grColor = 6,
  grFrame = 7,
  GROUPCOUNT = 8,
};
inline constexpr uint32_t ALLGROUPS = 255;
extern const std::u16string_view GROUPNAMES[GROUPCOUNT];

// The animated fields, in the order of ANIFIELDS.
enum : int32_t {
  afOpacity = 0,
  afPosX,
  afPosY,
  afPosZ,
  afScaleX,
  afScaleY,
  afAngle,
  afAngleX,
  afAngleY,
  afCenterX,
  afCenterY,
  afBlur,
  afFrameS,
  afFrameX,
  afFrameY,
  FIELDCOUNT,
};

struct TAniField {
  int32_t Group;
  int32_t Field;
  // How modifiers and formulas address the field.
  std::u16string_view Name;
  // The key frame's key.
  std::u16string_view Key;
  // The component of a two-part key ("Position", "CenterPos"), or -1.
  int32_t Component;
  float Default;
};
extern const TAniField ANIFIELDS[FIELDCOUNT];

// What unit start derives from a fields table: each group's field range and the two-part keys.
struct TAniFieldLayout {
  // Fields GroupFirst[g] .. GroupLast[g] - 1; empty for a group without fields.
  int32_t GroupFirst[GROUPCOUNT] = {};
  int32_t GroupLast[GROUPCOUNT] = {};
  // The first field of each two-part key.
  std::vector<int32_t> TwoPartKeys;
};
// Derives the layout, asserting that each row's index is its field, every group lies in 0..7,
// every group's fields are contiguous and there are exactly two two-part keys.
TAniFieldLayout CHECKANIFIELDS(const TAniField* rows, int32_t count);
// Converts every named type to its name and back, asserting that each comes back.
void CHECKOBJECTTYPENAMES();
// The layout of ANIFIELDS, derived at unit start.
const TAniFieldLayout& ANIFIELDLAYOUT();

enum TKeyFrameOrigin : uint8_t {
  koSlideBegin = 0,
  koPrevEffectEnd = 1,
  koNextEffectBegin = 2,
  koSlideEnd = 3,
};

// Milliseconds relative to the slide's start.
struct TTesSlideTimes {
  // The slide's own duration plus the transition to the next slide.
  int32_t VisibleEnd = 0;
  int32_t EffectIn = 0;
  int32_t EffectOut = 0;
};

// The interpolation cursor of one group: key-frame indexes, and the segment's reciprocal
// duration and the fraction reached.
struct TKFGroupInfo {
  int32_t First = 0;
  // -1 when no key frame carries the group.
  int32_t Last = -1;
  int32_t Prev = 0;
  int32_t Next = 0;
  double Rcp = 0;
  double Frac = 0;
};

class TTesObjectProps;
class TTesParams;

class TTesKeyFrame : public TRefObject {
 public:
  TTesObjectProps* Owner = nullptr;
  int32_t Index = 0;
  // Not owned.
  TIniList* Src = nullptr;
  // Relative to the slide's start, origin added.
  double Time = 0;
  TKeyFrameOrigin Origin = koSlideBegin;
  // "Position" and "CenterPos".
  TCommaList Lists[2];
  uint32_t Groups = 0;
  // Every modifier (not owned: the tables hold the chains), and the slot tables by group
  // (modifiers of a group's time) and by field.
  std::vector<TTesObjectMod*> Mods;
  TModList GroupMods;
  TModList FieldMods;
  // The head of the colour-filter chain (owned): the last "Filter" block.
  TObjectFilter* Filters = nullptr;

  // Reads the key frame from its block against the owner's type and the slide times; modifiers
  // and filters whose blocks accept them again are kept.
  void SETSRC(TIniList* block, const TTesSlideTimes& times);
  // The field's value; false (and the default) when the key frame does not carry its group.
  bool GETVALUE(int32_t field, float& value) const;
  // Editing: writes the value, carries the group and writes "grps".
  void SETVALUE(int32_t field, float value);
  double GETORIGINTIME(TKeyFrameOrigin origin) const;
  int32_t GETMODSCOUNT() const { return static_cast<int32_t>(Mods.size()); }
  bool Carries(int32_t group) const { return (Groups >> group) & 1; }

 protected:
  // Leaves the owner's list, frees the modifiers and filters.
  void DISPOSE() override;

 private:
  void ReadGroups(TIniList* block);
  void ReadNested(TIniList* block);
  void ClearMods();
};

// Key frames in order; the counters say whether the list changed since it was saved.
struct TTesKeyFrameList {
  std::vector<TTesKeyFrame*> Items;
  uint32_t ChangeCount = 0;
  uint32_t SavedCount = 0;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  void MODIFIED() { ++ChangeCount; }
  void SAVED() { SavedCount = ChangeCount; }
  bool ISMODIFIED() const { return ChangeCount != SavedCount; }
};

// Children in order, with a hash index by GUID built on the first lookup among four or more.
class TTesObjectPropsList {
 public:
  std::vector<TTesObjectProps*> Items;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  void Add(TTesObjectProps* props);
  // Hands the entries from index on to the caller, leaving the list shorter.
  std::vector<TTesObjectProps*> Split(int32_t index);
  // The index of the first entry at or after start with that GUID (empty GUIDs are never found;
  // nil entries are skipped), or -1.
  int32_t FINDGUID(const TByteString& guid, int32_t start) const;
  // Clears an entry (the hash keeps working).
  void Take(int32_t index) { Items[index] = nullptr; }
  // Forgets the hash; the next lookup builds it again.
  void Changed() { Hash.clear(); }

 private:
  void BuildHash() const;
  // Links of each entry, then bucket heads; both hold index + 1 (0 = none).
  mutable std::vector<int32_t> Hash;
};

class TTesObjectProps : public TRefObject {
 public:
  TTesObjectProps() = default;

  // Not owned.
  TIniList* Src = nullptr;
  // The show object made on these props; it holds a reference to them and clears the link when
  // it goes. At most one at a time.
  TTesParams* Obj = nullptr;
  TByteString ClassName;
  TByteString Guid;
  TTesObjectType Type = otNone;
  TTesObjectProps* Parent = nullptr;
  int32_t Index = 0;
  TTesObjectPropsList Children;
  TTesKeyFrameList KeyFrames;
  // The key-frame list's change count as SETTIME last saw it.
  int64_t SeenChange = -1;
  TKFGroupInfo GroupInfo[GROUPCOUNT];
  float Values[FIELDCOUNT] = {};
  double Time = -1;
  TTesSlideTimes SlideTimes;
  int32_t TreeNode = 1;
  // The union of the slot ranges of every key frame's modifiers.
  TByteRange GroupModRange = EMPTYBYTERANGE;
  TByteRange FieldModRange = EMPTYBYTERANGE;
  float FramingX = 0.01f;
  float FramingY = 0.01f;
  // The object appears that long after the slide's start and goes that long before its end.
  double DeltaTime1 = 0;
  double DeltaTime2 = 0;
  // A single key frame's modifiers changed the values last time: they must be set again even
  // when the modifiers are switched off.
  bool SingleModified = false;

  // (Re)loads from an object block; children are matched by GUID, key frames by position.
  void LOAD(TIniList* block, const TTesSlideTimes& times);
  // Stores the times and scales every time by factor (below 0.0001 counts as 1); flag is
  // passed on unchanged to the children.
  void SETSLIDETIMES(const TTesSlideTimes& times, float factor, bool flag);
  void SETTIME(double t, bool recurse);
  float GETVALUEBYGROUP(int32_t field, const TKFGroupInfo& info, double t) const;
  void SETFRAMINGSIZE(TFloatSize size);
  void SETKF(int32_t field, float value);

  std::u16string GETSTRING(std::u16string_view name, std::u16string_view defaultValue) const;
  TIniItem* FINDIDENT(std::u16string_view name) const;
  TByteString GETFIELD(std::u16string_view name) const;

  TTesKeyFrame* ALLOCKEYFRAME();
  void REORDERKEYFRAMES();
  // Drops the children, the key frames and the link to the text.
  void CLEAR();
  void UPDATEOBJTYPE();
  void RESETKFGROUPS();
  void UPDATEMODRANGES();
  // The resolver given to modifier formulas.
  TRef<TCalcFunc> ONGETPARAM(const TByteString& text, int32_t start, int32_t length,
                             bool groupTime);

  float GetValue(int32_t field) const { return Values[field]; }
  double GetTime() const { return Time; }

 protected:
  void DISPOSE() override;

 private:
  friend class TTesKeyFrame;
  void LoadChild(TIniList* block, std::vector<TTesObjectProps*>& aside, bool& movedAside);
  void UPDGROUPINFO(int32_t group);
  void UPDGROUPTIME(int32_t group, double t);
  double TailRcp(int32_t index) const;
  double KeyTime(int32_t index) const { return KeyFrames.Items[index]->Time; }
  int32_t NextCarrying(int32_t index, int32_t group) const;
  int32_t PrevCarrying(int32_t index, int32_t group) const;
  float KeyValue(int32_t index, int32_t field) const;
  void SetFromKeyFrame(const TTesKeyFrame* key);
  void AnimateSingle(bool changed);
  void RunGroupMods(const TTesKeyFrame* key, int32_t group);
  void RunFieldMod(const TTesKeyFrame* key, int32_t field);
  void FreeKeyFramesFrom(int32_t count);
};

namespace mvTesObjectProps {
void InitUnit();
void DoneUnit();
}  // namespace mvTesObjectProps

}  // namespace sp
