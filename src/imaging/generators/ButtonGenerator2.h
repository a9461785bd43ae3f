// Skinned buttons: a skin folder holds "btn.ini" and the pictures it names; a button picture is
// assembled from nine parts of a state's pictures at any width (stretched only horizontally),
// colour shifted, and named by its "Button: " identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/containers/mvHashLists.h"
#include "base/containers/mvLists.h"
#include "base/core/SysObj2.h"
#include "base/ini/mvIni.h"
#include "base/streams/mvStream.h"
#include "imaging/bitmaps/resample.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

using TButtonState = int32_t;
inline constexpr TButtonState bsNormal = 0;
inline constexpr TButtonState bsHover = 1;
inline constexpr TButtonState bsClick = 2;

inline constexpr std::u16string_view BTNIDPREFIX = u"Button: ";
inline constexpr std::u16string_view DEF_INIFILE = u"btn.ini";
inline constexpr TFColorA ERRTXTCOLOR{0, 255, 255, 255};
inline constexpr TFColorA ERRBKCOLOR{255, 0, 0, 255};
inline constexpr std::u16string_view INCORRECTIMAGETEXT = u"Incorrect Image: ";

// The six fields of a "Button: " identifier.
struct TBtnParams {
  std::u16string SkinName;
  TButtonState State = bsNormal;
  int32_t Width = 0;
  int32_t Hue = 0;
  int32_t Saturation = 0;
  int32_t Lightness = 0;
  bool operator==(const TBtnParams&) const = default;
};

std::u16string BTNPARAMSTOSTRING(const std::u16string& skin, TButtonState state, int32_t width,
                                 int32_t hue, int32_t saturation, int32_t lightness);
// The prefix is skipped by position; each field runs to the next ":", missing or unreadable
// numbers are 0.
TBtnParams STRINGTOBTNPARAMS(std::u16string_view identifier);

// One part of a skin: a picture of the skin folder and a rectangle in it (right and bottom
// exclusive).
struct TBtnIniString {
  std::u16string FileName;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TBtnIniString&) const = default;
};

struct TBtnIniSection {
  TBtnIniString LeftTop, Top, RightTop, Right, RightBottom, Bottom, LeftBottom, Left, Center;
};

// "file,left,top,right,bottom": numbers that do not parse are 0, further fields are ignored.
TBtnIniString TOBTNINISTRING(std::u16string_view text);
// The item's colour text without its alpha; defaultColor when the item is missing or unreadable.
TFColor READRGB(const TIniItem* item, TFColor defaultColor);

// Loads a picture of the show by name; the caller owns the reference (nil when there is none).
using TBtnLoadImage = std::function<TImage*(const std::u16string& name)>;

class TButtonProducer;

// The skin pictures of every open show. Keys carry the show as well as the skin and file name,
// so shows whose skins share a name never see each other's pictures.
class THashBitmaps : public THashList {
 public:
  THashBitmaps() : THashList(200) {}

  // The producer whose show and loader the next requests use; nil for none.
  TButtonProducer* Producer = nullptr;

  // Adds image (the cache takes its own reference) unless the name is present.
  void ADDBITMAP(const std::u16string& name, TImage* image);
  // The stored picture, or the one the current producer loads (absent ones are remembered as
  // absent); the cache keeps the reference.
  TImage* GETBITMAP(const std::u16string& name);
  // Releases every picture of that show.
  void REMOVESHOW(uint32_t showKey);

 private:
  std::u16string KeyOf(const std::u16string& name) const;
};

// The process-wide skin picture cache; nil outside the unit's life.
extern THashBitmaps* CACHE;

class TButtonProducer : public TRefObject {
 public:
  TBtnIniSection NormalState, HoverState, ClickState;
  TFColor TextColor = CL_BLACK;
  float BtnOffset = 0;
  float BtnMinWidth = 0;
  // 0 "Nearest", 1 "Bilinear", 2 "Default".
  uint8_t Filtering = 2;
  int32_t SkinWidth = 0;
  int32_t SkinHeight = 0;
  std::u16string SkinName;
  bool Loaded = false;
  TBtnLoadImage OnLoadImage;
  TResampleProgress OnProgress;
  // The show whose pictures this producer's skin comes from (given by the host).
  uint32_t ShowKey = 0;

  void READFROMSTREAM(TStream* stream, const std::u16string& skinName);
  void READINI(TIniFile* iniFile);
  // A new button picture (the caller owns it); an error picture when the skin cannot make one.
  TImage* GETBTNBITMAP(TButtonState state, int32_t width, int32_t hue, int32_t saturation,
                       int32_t lightness);
  // The text in yellow on blue, never nil.
  TImage* GETERRTXTBITMAP(const std::u16string& text);

 protected:
  void DISPOSE() override;

 private:
  TImage* CREATEBTNBITMAP(TButtonState state, int32_t width, int32_t hue, int32_t saturation,
                          int32_t lightness);
  const TBtnIniSection& SectionOf(TButtonState state) const;
  bool Stopped();
};

// The producers of one show's skins, one per skin name.
class TButtonProducerHost : public TRefObject {
 public:
  TButtonProducerHost();

  TBtnLoadImage OnLoadImage;
  TResampleProgress OnProgress;

  // The producer of the skin (exact name), made empty when there is none yet; the host keeps it.
  TButtonProducer* GETPRODUCER(const std::u16string& skinName);
  uint32_t GetShowKey() const { return ShowKey; }
  TList* GetProducers() const { return Producers.get(); }

 protected:
  void DISPOSE() override;

 private:
  TRef<TList> Producers;
  uint32_t ShowKey;
};

namespace ButtonGenerator2 {
void InitUnit();
void DoneUnit();
}  // namespace ButtonGenerator2

}  // namespace sp
