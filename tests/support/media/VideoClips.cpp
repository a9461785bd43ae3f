#include "VideoClips.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sp::test {

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// Written last: its presence says the folder is complete.
constexpr const char* kDoneMarker = "done";

bool MakeClips(const std::string& dir) {
  auto at = [&](const std::string& name) { return dir + "/" + name; };
  const std::string ff = "ffmpeg -nostdin -v error -y ";
  const std::string picture = "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 ";
  const std::string noise = "-f lavfi -i anoisesrc=r=44100:d=2:a=0.5:seed=7 ";
  const std::string both = ff + picture + noise + "-metadata comment=hello ";
  const std::string h264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
  const std::string mpeg4 = "-c:v mpeg4 -q:v 3 ";
  const std::string decode = " -f rawvideo -pix_fmt yuv420p ";
  bool ok = RunCommand(both + "-c:v ffv1 -c:a pcm_s16le " + at("clip.mkv")) &&
            RunCommand(both + "-c:v ffv1 -c:a pcm_s16le " + at("clip.avi")) &&
            RunCommand(ff + "-i " + at("clip.mkv") + decode + at("ref.yuv")) &&
            RunCommand(ff + "-i " + at("clip.mkv") + " -map 0:a -f s16le " + at("ref.pcm")) &&
            RunCommand(ff + "-i " + at("clip.mkv") + " -frames:v 1" + " -f rawvideo -pix_fmt rgb24 " +
                       at("ref.rgb")) &&
            RunCommand(both + h264 + "-c:a aac " + at("h264.mp4")) &&
            RunCommand(both + h264 + "-c:a aac " + at("h264.ts")) &&
            RunCommand(both + mpeg4 + "-c:a aac " + at("mpeg4.mp4")) &&
            RunCommand(both + mpeg4 + "-c:a mp2 " + at("mpeg4.ts")) &&
            RunCommand(ff + picture + mpeg4 + at("silent.mp4")) &&
            RunCommand(both + "-c:v ffv1 -c:a libvorbis " + at("vorbis.mkv")) &&
            RunCommand(ff + picture + h264 + "-vf setfield=tff -flags +ildct+ilme " +
                       at("interlaced.mp4")) &&
            RunCommand(ff + picture + mpeg4 + "-metadata comment=Morvel_ITFA " +
                       at("tagged.mp4")) &&
            RunCommand(ff + noise + "-c:a aac " + at("sound.m4a")) &&
            RunCommand(ff + noise + "-c:a flac " + at("sound.flac")) &&
            RunCommand(ff + noise + "-c:a pcm_s16be " + at("sound.aiff")) &&
            RunCommand(ff + noise + "-c:a libvorbis " + at("sound.ogg"));
  for (const char* lossy : {"h264.mp4", "h264.ts", "mpeg4.mp4", "mpeg4.ts"})
    ok = ok && RunCommand(ff + "-i " + at(lossy) + decode + at(std::string(lossy) + ".yuv"));
  return ok && RunCommand("touch " + at(kDoneMarker));
}

}  // namespace

const VideoClips& VideoClips::Get() {
  static const VideoClips clips;
  return clips;
}

// Made once per build tree: the first process makes them in a folder of its own and renames it
// into place, so test processes running at once never see half a set.
VideoClips::VideoClips() : Folder(SP_VIDEO_CLIPS_DIR) {
  if (!fs::exists(Path(kDoneMarker))) {
    std::string scratch = Folder + ".making." + std::to_string(getpid());
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    fs::create_directories(scratch, ignored);
    if (MakeClips(scratch)) fs::rename(scratch, Folder, ignored);
    fs::remove_all(scratch, ignored);
  }
  Ok = fs::exists(Path(kDoneMarker));
  Video = ReadAll(Path("ref.yuv"));
  Sound = ReadAll(Path("ref.pcm"));
  FrameRgb = ReadAll(Path("ref.rgb"));
}

std::u16string VideoClips::Path16(const std::string& name) const {
  std::string path = Path(name);
  return std::u16string(path.begin(), path.end());
}

std::vector<uint8_t> VideoClips::Frame(int i) const {
  if (i < 0 || Video.size() < (static_cast<size_t>(i) + 1) * kFrameBytes) return {};
  auto begin = Video.begin() + static_cast<std::ptrdiff_t>(i * kFrameBytes);
  return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(kFrameBytes));
}

std::vector<uint8_t> VideoClips::FrameOf(const std::string& clip, int i) const {
  std::ifstream in(Path(clip + ".yuv"), std::ios::binary);
  std::vector<uint8_t> out(kFrameBytes);
  in.seekg(static_cast<std::streamoff>(i) * static_cast<std::streamoff>(kFrameBytes));
  if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(kFrameBytes)))
    return {};
  return out;
}

std::vector<uint8_t> VideoClips::Planar(uint8_t* const planes[], const int32_t lineSizes[]) {
  std::vector<uint8_t> out;
  out.reserve(kFrameBytes);
  for (int plane = 0; plane < 3; ++plane) {
    int w = plane ? kWidth / 2 : kWidth, h = plane ? kHeight / 2 : kHeight;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = planes[plane] + static_cast<ptrdiff_t>(y) * lineSizes[plane];
      out.insert(out.end(), row, row + w);
    }
  }
  return out;
}

}  // namespace sp::test
