// A made-up project text in the INI-like format: show options, slides holding nested objects and
// key frames, music, comments and blank lines, written with untidy spacing and mixed line ends so
// that loading has something to normalise. Header-only: the benchmarks and fuzzers use it too.
#pragma once

#include <cstdint>
#include <string>

namespace sp::test {

// The same text for the same slide count; about 1 KB and 55 lines per slide.
inline std::string MakeProjectText(int32_t slides) {
  std::string t;
  t.reserve(static_cast<size_t>(slides) * 1600 + 1024);
  auto line = [&t](int32_t indent, const std::string& text, const char* end = "\r\n") {
    t.append(static_cast<size_t>(indent), ' ');
    t += text;
    t += end;
  };
  line(0, "; Project text, written by the show editor");
  line(0, "Format=3");
  line(0, "");
  line(0, "[Main]");
  line(0, "TesVersion=7.1.0.42");
  line(0, "Title = Summer in the mountains \\n A walk from the valley  ");
  line(0, "Width=1920");
  line(0, "Height=1080");
  line(0, "Loop=1");
  line(0, "Background=12,34,56");
  line(0, "Aspect=1.7777777777777777");
  line(0, "");
  line(0, "[Music]");
  for (int32_t i = 1; i <= 3; ++i) {
    line(0, "Track" + std::to_string(i) + "=music\\track_" + std::to_string(i) + ".mp3");
    line(0, "Volume" + std::to_string(i) + "=0." + std::to_string(5 + i));
  }
  line(0, "");
  line(0, "[Slides]");
  line(0, "Count=" + std::to_string(slides));
  for (int32_t s = 1; s <= slides; ++s) {
    const std::string n = std::to_string(s);
    line(0, "object Slide" + n + ":TSlide");
    line(2, "Name=Slide " + n + " \xE2\x80\x93 \xC3\x9C" "bersicht");
    line(2, "Duration=" + std::to_string(3000 + s % 7 * 250));
    line(2, "Transition  =  Fade" + std::to_string(s % 4), "\n");
    line(2, "TransitionTime=1.25");
    line(2, "; the picture of the slide");
    line(2, "object Image1:TImageObject");
    line(4, "FileName=images\\photo_" + n + ".jpg");
    line(4, "Fit=2");
    line(4, "Rotate=0");
    line(4, "object Frames:TKeyFrames");
    for (int32_t k = 0; k < 3; ++k) {
      const std::string kn = std::to_string(k);
      line(6, "object Key" + kn + ":TKeyFrame");
      line(8, "Time=" + std::to_string(k * 1500));
      line(8, "X=0." + std::to_string(25 * (k + 1)));
      line(8, "Y=-0." + std::to_string(125 * (k + 1)));
      line(8, "Zoom=1." + std::to_string(s % 10));
      line(8, "Smooth=" + std::to_string(k % 2));
      line(6, "end", "\r");
    }
    line(4, "end");
    line(2, "end");
    line(2, "");
    line(2, "object Caption:TTextObject");
    line(4, "Text=Day " + n + "\\nOn the ridge \\\\ above the lake");
    line(4, "Font=Sans");
    line(4, "Size=" + std::to_string(24 + s % 5));
    line(4, "Color=255,255,255");
    line(4, "Shadow=Shadow: 3;4;50%");
    line(4, "object Frames:TKeyFrames");
    line(6, "object:TKeyFrame");
    line(8, "Time=0");
    line(8, "Opacity=0");
    line(6, "end");
    line(6, "object:TKeyFrame");
    line(8, "Time=800");
    line(8, "Opacity=1");
    line(6, "END");
    line(4, "end");
    line(2, "end");
    if (s % 5 == 0) {
      line(2, "object Sound:TSoundObject");
      line(4, "FileName=sounds\\bell.wav");
      line(4, "Volume=0.8");
      line(2, "end");
    }
    line(0, "end");
    line(0, "");
  }
  line(0, "[Navigation]");
  line(0, "Skin=skins\\dark\\btn.ini");
  line(0, "ShowBar=1");
  line(0, "Hide After=3000");
  return t;
}

}  // namespace sp::test
