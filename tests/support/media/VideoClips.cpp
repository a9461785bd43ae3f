#include "VideoClips.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sp::test {

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// The clips' folder goes when the process ends.
struct FolderRemover {
  std::string Path;
  ~FolderRemover() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
};

}  // namespace

const VideoClips& VideoClips::Get() {
  static const VideoClips clips;
  return clips;
}

VideoClips::VideoClips() {
  static FolderRemover remover;
  char pattern[] = "/tmp/sp-clips-XXXXXX";
  if (!mkdtemp(pattern)) return;
  Folder = pattern;
  remover.Path = Folder;
  const std::string source =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi "
      "-i anoisesrc=r=44100:d=2:a=0.5:seed=7 -metadata comment=hello ";
  const std::string decode = "ffmpeg -nostdin -v error -y -i " + Path("clip.mkv");
  Ok = RunCommand(source + "-c:v ffv1 -c:a pcm_s16le " + Path("clip.mkv")) &&
       RunCommand(source + "-c:v ffv1 -c:a pcm_s16le " + Path("clip.avi")) &&
       RunCommand(decode + " -f rawvideo -pix_fmt yuv420p " + Path("ref.yuv")) &&
       RunCommand(decode + " -map 0:a -f s16le " + Path("ref.pcm")) &&
       RunCommand(decode + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + Path("ref.rgb"));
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
