// A video-style skin as the show's files: its text and its pictures as BMP files, one colour a
// picture so that a pixel read back tells which picture lies there. Header-only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp::test {

// At scale 1 the bar is 400 × 20 with 10 × 10 buttons, 6 × 8 digits, a 4 × 8 knob, 4-pixel
// tracks and a 40-pixel volume track; the places follow from the gaps (5, 5, 4, 3, 3, 5).
inline std::string VideoSkinText() {
  return "[Common]\r\nVideoStyle=1\r\nBgLeft=2\r\nBgRight=2\r\nTrackLineLeft=1\r\n"
         "TrackLineRight=1\r\nflnm_back=back.bmp\r\n"
         "[Pixel positions]\r\nBarSize=400,20\r\nTrackHeight=4\r\nBtnSize=10,10\r\n"
         "DigitSize=6,8\r\nVolumeControlLength=40\r\nLeftSpace=5\r\nButtonsTrackSpace=5\r\n"
         "TrackDigitsSpace=4\r\nDigitsSoundBtnSpace=3\r\nSoundBtnTrackSpace=3\r\nRightSpace=5\r\n"
         "[Trackbar]\r\nflnm_Line=line.bmp\r\nflnm_Polzun=knob.bmp\r\n"
         "[Buttons]\r\nflnm_Normal=normal.bmp\r\nflnm_Hover=hover.bmp\r\nflnm_Click=click.bmp\r\n";
}

inline constexpr TFColor kVideoBack = {60, 60, 60};
inline constexpr TFColor kVideoLine = {200, 0, 0};
inline constexpr TFColor kVideoKnob = {0, 250, 250};

// Picture k of the sheet of state 0 (normal), 1 (hover) or 2 (pressed).
inline TFColor VideoSheetColour(int32_t state, int32_t k) {
  return {90, uint8_t(20 + 30 * k), uint8_t(40 + 70 * state)};
}

// A 24-bit BMP whose column x has colour columnColour(x).
template <class F>
std::string ColumnsBmp(int32_t width, int32_t height, F columnColour) {
  std::vector<uint32_t> row;
  for (int32_t x = 0; x < width; ++x) {
    const TFColor c = columnColour(x);
    row.push_back(uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B);
  }
  TBmpFixture bmp(width, height, 24);
  bmp.Pixels = PackBmpRows(24, std::vector<std::vector<uint32_t>>(size_t(height), row));
  return WriteBmp(bmp);
}

// The skin's files under folder (ending in '\' or empty), the text as skin.ini.
inline std::map<std::string, std::string> VideoSkinFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  files[folder + "skin.ini"] = VideoSkinText();
  files[folder + "back.bmp"] = ColumnsBmp(8, 20, [](int32_t) { return kVideoBack; });
  files[folder + "line.bmp"] = ColumnsBmp(6, 4, [](int32_t) { return kVideoLine; });
  files[folder + "knob.bmp"] = ColumnsBmp(4, 8, [](int32_t) { return kVideoKnob; });
  const char* sheets[] = {"normal.bmp", "hover.bmp", "click.bmp"};
  for (int32_t state = 0; state < 3; ++state)
    files[folder + sheets[state]] =
        ColumnsBmp(70, 10, [state](int32_t x) { return VideoSheetColour(state, x / 10); });
  return files;
}

}  // namespace sp::test
