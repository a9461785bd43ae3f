// The video-style navigation bar: a one-row player bar along the bottom of the screen with a
// play/pause button, the show's own buttons, a time track with a knob, the time and the total in
// digit pictures, a sound button and a volume track, and an exit button of its own drawn at the
// top right while the mouse is in the upper half. Its pictures are nine-patches, so it scales to
// any screen.
//
// Threads: engine thread only, like the panel that owns it. ALLOCVIDEONAVBAR is installed at
// unit initialisation, while no thread runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/ini/mvIni.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/pixels/mvColorTypes.h"
#include "ui/navigation/CustomNavBar.h"
#include "ui/navigation/mvNinePatchUtils.h"

namespace sp {

namespace VideoNavBar {
// A bar or exit bitmap larger than this on either side counts as too small.
inline constexpr int32_t MAXBARSIDE = 16384;
// Each state sheet holds these button pictures, button-size, side by side from the left.
enum TSheetPicture : int32_t {
  spPlay = 0,
  spPause = 1,
  spBackward = 2,
  spForward = 3,
  spSound = 4,
  spMuted = 5,
  spExit = 6,
  SHEETPICTURES = 7
};
// Button state indices: then the show's buttons in order from 3.
inline constexpr int32_t PLAYBUTTON = 0, SOUNDBUTTON = 1, EXITBUTTON = 2, FIRSTSHOWBUTTON = 3;
// Button states.
inline constexpr uint8_t vbsNormal = 0, vbsHover = 1, vbsPressed = 2;
// Parts of RENDER.
inline constexpr uint32_t rpPlay = 1, rpShowButtons = 2, rpTrack = 4, rpSound = 8, rpVolume = 16,
                          rpExit = 32, rpAll = 63;
// The time display's face: installed by the set-up script beside the other fonts.
inline constexpr std::u16string_view DIGITFONT = u"DejaVu Sans";
inline constexpr TFColorA DIGITCOLOUR = {235, 235, 235, 255};

void InitUnit();
void DoneUnit();
}  // namespace VideoNavBar

// The twelve texts of the time display's pictures: the ten digits, ":" and " / ".
inline constexpr std::u16string_view DIGITINDEXTOSTRING[12] = {
    u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u":", u" / "};

// A TVideoNavBar for kind "video", else the allocator installed before it.
TCustomNavBar* ALLOCVIDEONAVBAR(const std::u16string& kind);

class TVideoNavBar : public TCustomNavBar {
 public:
  // Horizontal places in bar pixels, left edges included and right edges excluded.
  struct TLayout {
    int32_t PlayLeft = 0;
    int32_t TrackStart = 0, TrackEnd = 0;
    int32_t DigitsStart = 0, DigitsEnd = 0;
    int32_t SoundLeft = 0;
    int32_t VolumeStart = 0, VolumeEnd = 0;
  };
  // One digit picture drawn by the last render of the time display.
  struct TDrawnDigit {
    int32_t Index;
    int32_t X;
  };

  TVideoNavBar();

  void INIT(TIniFile* skin, const std::u16string& prefix) override;
  void SETORDER(const std::vector<int32_t>& order, int32_t count) override;
  void DOMOUSE(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t mouse) override;
  void SETTIME(double time) override;
  void SETVOLUME(double volume) override;
  void SETBUFFERWIDTH(int32_t width) override;
  void SETBUFFERHEIGHT(int32_t height) override;
  void SETVERTSCALE(double scale) override;

  // Redraws the parts (rpPlay ... rpExit) and reports them.
  void RENDER(uint32_t parts);

  // Skin sizes × scale, rounded to the nearest integer and saturated.
  TSize GETBTNSIZE() const;
  TSize GETDIGITSIZE() const;
  TSize GETPOLZUNSIZE() const;
  int32_t GETBARH() const;
  int32_t GETTRACKH() const;
  int32_t GETVOLUMELENGTH() const;

  TLayout LAYOUT() const;
  // Centre of the time knob and of the volume knob.
  int32_t TIMEKNOBCENTRE() const;
  int32_t VOLUMEKNOBCENTRE() const;
  // The time display's text, e.g. "01:05 / 12:00".
  std::u16string TIMETEXT() const;

  // The face and colour of the time display; tests set a face of their own.
  TFontParams DigitFont;
  TFColorA DigitColour = VideoNavBar::DIGITCOLOUR;

  // ---- State, for the panel and for inspection
  double Scale() const { return CurScale; }
  bool TooSmall() const { return TooSmallFlag; }
  bool LongTime() const { return LongTimeFlag; }
  bool ShownPaused() const { return ShownPausedFlag; }
  double Time() const { return CurTime; }
  double Volume() const { return CurVolume; }
  double Total() const { return TotalMs; }
  bool TimeDragging() const { return TimeDrag; }
  bool VolumeDragging() const { return VolumeDrag; }
  uint8_t ButtonState(int32_t index) const;
  const std::vector<TDrawnDigit>& DrawnDigits() const { return Digits; }

 protected:
  void DISPOSE() override;

 private:
  void LoadPictures();
  TBitmap* RequestBitmap(std::u16string_view section, std::u16string_view key);
  void CutSheet(std::array<T9PATCH, VideoNavBar::SHEETPICTURES>& sheet, TBitmap* source);
  int32_t Scaled(int32_t size) const;
  void CheckFit();
  bool MeetsFit(const TLayout& layout) const;
  int32_t DigitCells() const;
  double FoldedTime() const;
  int32_t BandTop(int32_t height) const;
  bool InBand(int32_t y, int32_t height) const;
  // The state index of the button at x (play, sound or a show button), or -1.
  int32_t ButtonAt(int32_t x) const;
  // The render parts of the buttons not in their normal state.
  uint32_t StateParts() const;
  void SetState(int32_t index, uint8_t state);
  void ResetStates();
  void Report(int32_t index);

  void DoDown(int32_t x, int32_t y);
  void DoMove(int32_t x, int32_t y);
  void DoUp(int32_t x, int32_t y);
  bool OnTimeTrack(int32_t x) const;
  bool OnVolumeTrack(int32_t x) const;
  bool InExitArea() const;
  bool OnExitButton(int32_t x, int32_t y) const;
  double TimeFromMouse(int32_t x) const;
  bool VolumeFromMouse(int32_t x, double& volume) const;
  void HoverAt(int32_t x, int32_t y);

  bool MakeBitmap();
  void RestoreBackground(int32_t left, int32_t right);
  void DrawButton(TBitmap* target, int32_t left, int32_t picture, int32_t stateIndex);
  void DrawTrack(int32_t start, int32_t end, TRef<TDirectBitmap>& cache, int32_t knobCentre);
  void DrawTime();
  void MakeDigitPictures();
  void DrawExit();

  TRef<TIniFile> SkinDoc;
  std::u16string FolderPrefix;
  int32_t BarWidth = 0;
  TSize BarSize{}, BtnSize{}, DigitSize{};
  int32_t TrackHeight = 0, VolumeLength = 0;
  int32_t LeftSpace = 0, ButtonsTrackSpace = 0, TrackDigitsSpace = 0, DigitsSoundBtnSpace = 0,
          SoundBtnTrackSpace = 0, RightSpace = 0;
  int32_t BgLeft = 0, BgRight = 0, TrackLineLeft = 0, TrackLineRight = 0;
  T9PATCH Background, TrackLine, Knob;
  // Normal, hover and pressed sheets.
  std::array<std::array<T9PATCH, VideoNavBar::SHEETPICTURES>, 3> Sheets;
  // The scale asked for, and the one the fit check left.
  double AskedScale = 1;
  double CurScale = 1;
  bool ScaleSet = false;
  double TotalMs = 0;
  double CurTime = 0;
  double CurVolume = 0;
  double SavedVolume = 1;
  bool TimeDrag = false, VolumeDrag = false;
  int32_t GrabOffset = 0;
  bool ShownPausedFlag = false;
  bool PausedBeforeDrag = false;
  bool PlayingBeforeDrag = false;
  bool LongTimeFlag = false;
  bool TooSmallFlag = true;
  std::vector<uint8_t> States;
  // The track lines drawn once at their size, then blended from here.
  TRef<TDirectBitmap> TimeTrackCache, VolumeTrackCache;
  std::vector<TRef<TBitmap>> DigitPictures;
  std::vector<TDrawnDigit> Digits;
  // Whether the exit bitmap holds the button or lies empty.
  bool ExitShown = false;
  int32_t LastKnob = INT32_MIN;
  std::u16string LastTimeText;
};

}  // namespace sp
