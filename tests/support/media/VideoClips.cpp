/*
 * Builds a folder of test clips with the ffmpeg command line, along with raw decodes to compare
 * against, and serves both as bytes. The first call of Get() constructs the one instance; its
 * constructor fills the folder unless the marker file is there, then loads the decodes of clip.mkv
 * into memory. The work is a list of chains, each a sequence of steps that depend on one another,
 * shared out among four threads. The frame accessors cut one picture out of a headerless file by
 * multiplying its index by the picture's size, and return an empty vector when the whole picture
 * is not there.
 */
#include "VideoClips.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace sp::test {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, since the iterator is at its end at once;
// callers cannot tell it from an empty file.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The shell resolves the quotes inside the command strings. A missing ffmpeg also gives a nonzero
// status, so it counts as a failure just like a failed encode.
bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// Written last: its presence says the folder is complete.
constexpr const char* kDoneMarker = "done";

// One sine per channel, each of its own pitch, so that a swapped or lost channel shows.
std::string Tones(int channels, const char* layout) {
  std::string sines;
  // Channel i sounds at 330 + 110 * i Hz: stereo has 440 and 550 Hz, the eighth channel of 7.1 has
  // 1210 Hz. The bar separates the channels' expressions, so there must be as many as the layout
  // has channels.
  for (int i = 1; i <= channels; ++i)
    sines.append(i > 1 ? "|" : "").append("0.5*sin(" + std::to_string(330 + 110 * i) + "*2*PI*t)");
  return "-f lavfi -i \"aevalsrc=" + sines + ":c=" + layout + ":s=44100:d=0.5\" ";
}

// The muxer refuses the version 1 tag and no encoder writes version 1, so the clip is a version 2
// one with its tag changed: the codec is told by the tag, its pictures do not decode.
bool RetagAsMsMpeg4V1(const std::string& from, const std::string& to) {
  std::vector<uint8_t> bytes = ReadAll(from);
  const std::string was = "MP42", now = "MPG4";
  // Both tags are four bytes long, so the file keeps its size and the offsets stored in it stay
  // valid. The copy returns the position after the new tag, where the next search starts.
  for (auto at = bytes.begin();
       (at = std::search(at, bytes.end(), was.begin(), was.end())) != bytes.end();)
    at = std::copy(now.begin(), now.end(), at);
  std::ofstream out(to, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

using TChain = std::function<bool()>;

// Commands run one after another: the later ones read what the earlier ones wrote.
TChain Commands(std::vector<std::string> commands) {
  // The closure owns its strings, because it runs after the function that built them has moved on.
  // all_of stops at the first failure, so no decode is tried on a clip that was not made.
  return [commands = std::move(commands)] {
    return std::all_of(commands.begin(), commands.end(), RunCommand);
  };
}

// The chains run side by side on a few threads; true when every one succeeded.
bool RunAll(const std::vector<TChain>& chains) {
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  auto worker = [&] {
    // The atomic increment hands each index to exactly one worker, and a worker done with a short
    // chain takes the next one. A failed chain only clears ok; the remaining chains still run.
    for (size_t i; (i = next++) < chains.size();)
      if (!chains[i]()) ok = false;
  };
  std::vector<std::thread> workers;
  for (int n = 0; n < 4; ++n) workers.emplace_back(worker);
  // The workers use next, ok and chains by reference, so they must have ended before this function
  // returns.
  for (std::thread& t : workers) t.join();
  return ok;
}

// Ten pictures each: the codecs told apart by id, pictures with alpha, sound of other channel
// counts, and the references to compare them with.
void AddShortClips(const std::string& dir, std::vector<TChain>& chains) {
  auto at = [&](const std::string& name) { return dir + "/" + name; };
  const std::string ff = "ffmpeg -nostdin -v error -y ";
  // 25 pictures a second for 0.4 s make the ten pictures.
  const std::string picture = ff + "-f lavfi -i testsrc=size=320x240:rate=25:duration=0.4 ";
  // Alpha follows the column: 0 at the left edge, 127 at x 160 and 254 at x 319 of 320. The
  // colours pass through unchanged.
  const std::string alpha = "-vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*255/W'\" ";
  const std::string bgra = " -f rawvideo -pix_fmt bgra ";
  // Rate, length, amplitude and seed equal those in MakeClips, which is what gives clip.asf the
  // same noise as clip.mkv; change both together.
  const std::string noise = "-f lavfi -i anoisesrc=r=44100:d=2:a=0.5:seed=7 ";
  chains.push_back(Commands({picture + "-c:v mpeg2video -aspect 16:9 " + at("mpeg2.mpg")}));
  // Retagging is a function and not a command, so this chain is a lambda of its own. It captures
  // finished strings by value, as it runs after this function has returned.
  chains.push_back(
      [make = picture + "-c:v msmpeg4v2 " + at("msmpeg4v2.avi"), v2 = at("msmpeg4v2.avi"),
       v1 = at("msmpeg4v1.avi")] { return RunCommand(make) && RetagAsMsMpeg4V1(v2, v1); });
  chains.push_back(Commands({picture + "-c:v msmpeg4 " + at("msmpeg4v3.avi")}));
  chains.push_back(Commands({picture + "-c:v msvideo1 " + at("msvideo1.avi")}));
  // The encoder's delay shifts nothing: shifted, the muxer leaves a gap at picture 1.
  chains.push_back(Commands({picture + "-f lavfi -i anoisesrc=r=44100:d=0.4:seed=7 " +
                             "-c:v mpeg4 -tag:v XVID -c:a libmp3lame -avoid_negative_ts disabled " +
                             at("xvid.avi")}));
  // The decode reads the file the encode writes, so both belong in one chain; separate chains may
  // run at the same time.
  chains.push_back(Commands({picture + alpha + "-c:v qtrle -pix_fmt argb " + at("alpha.mov"),
                             ff + "-i " + at("alpha.mov") + bgra + at("alpha.mov.bgra")}));
  chains.push_back(Commands({picture + alpha + "-c:v ffv1 -pix_fmt bgra " + at("alpha.mkv"),
                             ff + "-i " + at("alpha.mkv") + bgra + at("alpha.mkv.bgra")}));
  chains.push_back(Commands({ff + "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 " + noise +
                             "-c:v wmv2 -c:a pcm_s16le " + at("clip.asf")}));
  // The sound as the command line decodes it, folded to stereo where the library folds it.
  struct Sound {
    int Channels;
    const char *Layout, *Name, *Decode;
  };
  // An empty Decode keeps the channels, " -ac 2" folds them. Half a second is 22050 samples a
  // channel, so ch6.wav.pcm holds 22050 * 6 * 2 = 264600 bytes and the folded ch8.wav.pcm 22050 *
  // 2 * 2 = 88200.
  for (const Sound& sound :
       {Sound{2, "stereo", "ch2.wav", ""}, Sound{3, "3.0", "ch3.wav", " -ac 2"},
        Sound{6, "5.1", "ch6.wav", ""}, Sound{8, "7.1", "ch8.wav", " -ac 2"}}) {
    chains.push_back(
        Commands({ff + Tones(sound.Channels, sound.Layout) + "-c:a pcm_s16le " + at(sound.Name),
                  ff + "-i " + at(sound.Name) + sound.Decode + " -f s16le " +
                      at(std::string(sound.Name) + ".pcm")}));
  }
}

bool MakeClips(const std::string& dir) {
  auto at = [&](const std::string& name) { return dir + "/" + name; };
  const std::string ff = "ffmpeg -nostdin -v error -y ";
  // Size, rate and length must agree with kWidth, kHeight, kRate and kFrames: 2 s at 25 a second
  // are the 50 pictures.
  const std::string picture = "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 ";
  const std::string noise = "-f lavfi -i anoisesrc=r=44100:d=2:a=0.5:seed=7 ";
  const std::string both = ff + picture + noise + "-metadata comment=hello ";
  const std::string h264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
  const std::string mpeg4 = "-c:v mpeg4 -q:v 3 ";
  const std::string decode = " -f rawvideo -pix_fmt yuv420p ";
  std::vector<TChain> chains;
  // All three references come from the finished clip. ref.yuv holds 50 * 115200 = 5760000 bytes,
  // ref.pcm 2 * 44100 * 2 = 176400 and ref.rgb 320 * 240 * 3 = 230400.
  chains.push_back(Commands(
      {both + "-c:v ffv1 -c:a pcm_s16le " + at("clip.mkv"),
       ff + "-i " + at("clip.mkv") + decode + at("ref.yuv"),
       ff + "-i " + at("clip.mkv") + " -map 0:a -f s16le " + at("ref.pcm"),
       ff + "-i " + at("clip.mkv") + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + at("ref.rgb")}));
  chains.push_back(Commands({both + "-c:v ffv1 -c:a pcm_s16le " + at("clip.avi")}));
  struct Lossy {
    const char* Name;
    std::string Codecs;
  };
  // Lossy coding changes the pictures, so ref.yuv does not fit these clips; each gets a decode of
  // its own, which FrameOf reads.
  for (const Lossy& lossy :
       {Lossy{"h264.mp4", h264 + "-c:a aac "}, Lossy{"h264.ts", h264 + "-c:a aac "},
        Lossy{"mpeg4.mp4", mpeg4 + "-c:a aac "}, Lossy{"mpeg4.ts", mpeg4 + "-c:a mp2 "}}) {
    chains.push_back(
        Commands({both + lossy.Codecs + at(lossy.Name),
                  ff + "-i " + at(lossy.Name) + decode + at(std::string(lossy.Name) + ".yuv")}));
  }
  // Odd in both directions: the last luma row and column have no chroma of their own.
  chains.push_back(Commands(
      {ff + "-f lavfi -i testsrc=size=161x121:rate=25:duration=0.4 -c:v ffv1 -pix_fmt yuv420p " +
           at("odd.mkv"),
       ff + "-i " + at("odd.mkv") + decode + at("odd.mkv.yuv")}));
  chains.push_back(Commands({ff + picture + mpeg4 + at("silent.mp4")}));
  chains.push_back(Commands({both + "-c:v ffv1 -c:a libvorbis " + at("vorbis.mkv")}));
  // setfield only marks the pictures as top field first; the two flags make the encoder code them
  // as interlaced.
  chains.push_back(Commands(
      {ff + picture + h264 + "-vf setfield=tff -flags +ildct+ilme " + at("interlaced.mp4")}));
  chains.push_back(
      Commands({ff + picture + mpeg4 + "-metadata comment=Morvel_ITFA " + at("tagged.mp4")}));
  chains.push_back(Commands({ff + noise + "-c:a aac " + at("sound.m4a")}));
  chains.push_back(Commands({ff + noise + "-c:a flac " + at("sound.flac"),
                             ff + "-i " + at("sound.flac") + " -f s16le " + at("sound.flac.pcm")}));
  chains.push_back(Commands({ff + noise + "-c:a pcm_s16be " + at("sound.aiff")}));
  chains.push_back(Commands({ff + noise + "-c:a libvorbis " + at("sound.ogg")}));
  AddShortClips(dir, chains);
  // The marker is touched only after every chain has succeeded, so a partial set never carries it.
  return RunAll(chains) && RunCommand("touch " + at(kDoneMarker));
}

}  // namespace

// The static local is initialised once even when several threads call at the same time; the others
// wait until the clips are there.
const VideoClips& VideoClips::Get() {
  static const VideoClips clips;
  return clips;
}

// Made once per build tree: the first process makes them in a folder of its own and renames it
// into place, so test processes running at once never see half a set.
VideoClips::VideoClips() : Folder(SP_VIDEO_CLIPS_DIR) {
  if (!fs::exists(Path(kDoneMarker))) {
    // The process id keeps processes running at once out of each other's folders. The scratch
    // folder lies beside the final one, so the rename stays within one file system.
    std::string scratch = Folder + ".making." + std::to_string(getpid());
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    fs::create_directories(scratch, ignored);
    // When another process has already put its full folder in place, the rename fails without
    // throwing and the next line removes this process's copy.
    if (MakeClips(scratch)) fs::rename(scratch, Folder, ignored);
    fs::remove_all(scratch, ignored);
  }
  // The disk is asked again instead of keeping the result of MakeClips, so a process that lost the
  // race still accepts the winner's set.
  Ok = fs::exists(Path(kDoneMarker));
  Video = ReadAll(Path("ref.yuv"));
  Sound = ReadAll(Path("ref.pcm"));
  FrameRgb = ReadAll(Path("ref.rgb"));
}

// Each byte becomes one UTF-16 unit, so the path has to be plain ASCII.
std::u16string VideoClips::Path16(const std::string& name) const {
  std::string path = Path(name);
  return std::u16string(path.begin(), path.end());
}

std::string VideoClips::Bytes(const std::string& name) const {
  const std::vector<uint8_t> bytes = ReadAll(Path(name));
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> VideoClips::Frame(int i) const {
  // The negative test comes first because the cast would turn -1 into a huge number. Picture 49
  // ends at byte 5760000, just the size of the full reference; picture 50 would need 5875200 and
  // gives an empty vector.
  if (i < 0 || Video.size() < (static_cast<size_t>(i) + 1) * kFrameBytes) return {};
  auto begin = Video.begin() + static_cast<std::ptrdiff_t>(i * kFrameBytes);
  return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(kFrameBytes));
}

std::vector<uint8_t> VideoClips::Reference(const std::string& name) const {
  return ReadAll(Path(name));
}

std::vector<uint8_t> VideoClips::FrameOf(const std::string& clip, int i) const {
  std::ifstream in(Path(clip + ".yuv"), std::ios::binary);
  std::vector<uint8_t> out(kFrameBytes);
  // Picture 3 starts at byte 345600. An index past the end shows in the read, which then comes up
  // short.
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
      // A line size may be larger than the row, so rows are copied one at a time and the padding
      // is left out. The result is 76800 luma bytes and twice 19200 chroma bytes.
      const uint8_t* row = planes[plane] + static_cast<ptrdiff_t>(y) * lineSizes[plane];
      out.insert(out.end(), row, row + w);
    }
  }
  return out;
}

}  // namespace sp::test

namespace sp::test {

std::vector<uint8_t> VideoClips::PlanarFrameOf(const std::string& clip, int i, int w, int h) const {
  // Halves are rounded up, so an odd last row or column still has chroma: 161 x 121 gives 81 x 61
  // = 4941 bytes a plane and 19481 + 2 * 4941 = 29363 a picture.
  const size_t chroma = size_t((w + 1) / 2) * size_t((h + 1) / 2);
  const size_t bytes = size_t(w) * size_t(h) + 2 * chroma;
  std::ifstream in(Path(clip + ".yuv"), std::ios::binary);
  std::vector<uint8_t> out(bytes);
  in.seekg(static_cast<std::streamoff>(i) * static_cast<std::streamoff>(bytes));
  if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(bytes)))
    return {};
  return out;
}

std::vector<uint8_t> VideoClips::RgbOfPlanar(const std::vector<uint8_t>& planar, int w, int h) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> rgb;
  // A picture too short for its size, such as the empty one PlanarFrameOf returns past the end,
  // gives an empty result instead of a read beyond the buffer.
  if (planar.size() < size_t(w) * size_t(h) + 2 * size_t(cw) * size_t(ch)) return rgb;
  const uint8_t* ys = planar.data();
  const uint8_t* us = ys + size_t(w) * size_t(h);
  const uint8_t* vs = us + size_t(cw) * size_t(ch);
  auto clamp = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
  rgb.reserve(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Luma 16 maps to 0 and 235 to 255. For example Y 81, U 90, V 240 gives luma 75.7, u -38 and
      // v 112, hence red 254, while green and blue come out just below zero and are clamped to 0.
      const double luma = 1.1643835616438356 * (ys[y * w + x] - 16);
      // Each chroma sample serves a block of 2 x 2 pixels without interpolation; at width 161 the
      // last column, 160, uses sample 80, the last of 81.
      const double u = us[(y / 2) * cw + x / 2] - 128, v = vs[(y / 2) * cw + x / 2] - 128;
      rgb.push_back(clamp(luma + 1.596 * v));
      rgb.push_back(clamp(luma - 0.813 * v - 0.391 * u));
      rgb.push_back(clamp(luma + 2.018 * u));
    }
  }
  return rgb;
}

}  // namespace sp::test
