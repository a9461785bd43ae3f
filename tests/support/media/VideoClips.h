// Small clips made once per build tree by the ffmpeg command line (a setup test of the run makes
// them first), with the command line's own decode of them as the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sp::test {

struct VideoClips {
  static constexpr int kWidth = 320, kHeight = 240, kFrames = 50, kRate = 25;
  static constexpr size_t kFrameBytes = kWidth * kHeight * 3 / 2;

  // The clips, made on first use; Made() is false when the command line failed.
  static const VideoClips& Get();
  bool Made() const { return Ok; }
  // Path of a clip: clip.mkv and clip.avi hold FFV1 video with 44.1 kHz mono PCM noise and the
  // comment "hello".
  std::string Path(const std::string& name) const { return Folder + "/" + name; }
  std::u16string Path16(const std::string& name) const;
  // The bytes of a clip, as a show packs them.
  std::string Bytes(const std::string& name) const;
  // Frame i of clip.mkv as planar 4:2:0 bytes; empty past the end.
  std::vector<uint8_t> Frame(int i) const;
  // Frame i of a lossy clip (h264.mp4, h264.ts, mpeg4.mp4, mpeg4.ts) as the command line decodes
  // it. The other clips: silent.mp4 (no sound), vorbis.mkv, interlaced.mp4 (coded top field
  // first), tagged.mp4 (the interlace comment tag), sound.m4a, sound.flac, sound.aiff,
  // sound.ogg.
  std::vector<uint8_t> FrameOf(const std::string& clip, int i) const;
  // Ten-picture clips: mpeg2.mpg (16:9), msmpeg4v1.avi (a version 2 stream under the version 1
  // tag), msmpeg4v2.avi, msmpeg4v3.avi, msvideo1.avi, xvid.avi (with MP3 sound); alpha.mov (Animation, ARGB) and
  // alpha.mkv (FFV1, BGRA) with alpha rising left to right. clip.asf: WMV2 with the noise of
  // clip.mkv as PCM. 0.5 s of one tone per channel: ch2.wav, ch3.wav (3.0), ch6.wav (5.1),
  // ch8.wav (7.1).
  // A reference file of the command line: "<clip>.bgra" for the alpha clips (all pictures),
  // "<sound>.pcm" for sound.flac, ch2.wav and ch6.wav as decoded and for ch3.wav and ch8.wav
  // folded to stereo.
  std::vector<uint8_t> Reference(const std::string& name) const;
  // Frame i of a clip of size w x h as the command line decodes it ("<clip>.yuv": planar 4:2:0,
  // chroma (w + 1) / 2 x (h + 1) / 2); empty past the end. odd.mkv: FFV1, 161 x 121, ten frames.
  std::vector<uint8_t> PlanarFrameOf(const std::string& clip, int i, int w, int h) const;
  // Such a picture as packed R, G, B through the video-range BT.601 conversion the drawer's video
  // colour tables use, for comparisons with frames drawn on screen.
  static std::vector<uint8_t> RgbOfPlanar(const std::vector<uint8_t>& planar, int w, int h);
  // The first frame of clip.mkv as packed R, G, B.
  std::vector<uint8_t> FrameRgb;
  // The sound of clip.mkv as 16-bit samples.
  std::vector<uint8_t> Sound;

  // A 320 x 240 planar 4:2:0 picture gathered from its planes.
  static std::vector<uint8_t> Planar(uint8_t* const planes[], const int32_t lineSizes[]);

private:
  VideoClips();
  std::string Folder;
  bool Ok = false;
  std::vector<uint8_t> Video;
};

}  // namespace sp::test
