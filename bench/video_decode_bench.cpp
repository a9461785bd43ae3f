// A 1080p H.264 clip (MPEG-4 where the encoder lacks libx264) decoded picture after picture
// through the video binding and the wrapper library (GETFRAME, index after index), against a
// plain libavformat/libavcodec loop over the same file on the same single decoding thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "MediaBenchUnits.h"
#include "media/streams/MusicTypes.h"
#include "media/video/FFMpegDll.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace sp::bench {
namespace {

// Four seconds of a moving test picture with a little grain, so that the decoder has real
// residuals to read, made once by the ffmpeg command line.
struct Clip {
  std::string Folder, Path, Codec;
  Clip() {
    char name[] = "/tmp/sp-video-bench-XXXXXX";
    Folder = mkdtemp(name);
    Path = Folder + "/clip.mp4";
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=4 "
        "-vf noise=alls=6:allf=t -pix_fmt yuv420p ";
    Codec = "h264";
    if (std::system((make + "-c:v libx264 -preset veryfast " + Path).c_str()) != 0) {
      Codec = "mpeg4";
      if (std::system((make + "-c:v mpeg4 -q:v 4 " + Path).c_str()) != 0) Codec = "no clip";
    }
  }
  ~Clip() { std::filesystem::remove_all(Folder); }
};

const Clip& TheClip() {
  static TMediaUnits units;
  static Clip clip;
  return clip;
}

void ThroughTheBinding(benchmark::State& state) {
  const Clip& clip = TheClip();
  std::u16string path(clip.Path.begin(), clip.Path.end());
  TFFMpegDll* dll = FFMpegDll::GETVIDDLL(u"" SP_VIDEO_WRAPPER_PATH);
  int64_t pictures = 0;
  for (auto _ : state) {
    TRef<TStream> stream = MusicTypes::STREAMWRAPPER->GETSTREAM(nullptr, path, {});
    PVideoData data = dll->OPENSTREAM(path, stream.get());
    if (!data) {
      state.SkipWithError("the binding could not open the clip");
      break;
    }
    TFrameData* frame = dll->Api().AllocBuffer(data, WRAPPER_PIX_YUV420P);
    for (int32_t index = 0; dll->GETFRAME(data, index, frame, nullptr, false) >= index; ++index) {
      benchmark::DoNotOptimize(frame->Planes[0][0]);
      ++pictures;
    }
    dll->Api().FreeBuffer(frame);
    dll->CLOSEFILE(data);
  }
  FFMpegDll::RELEASEVIDDLL(dll);
  state.SetItemsProcessed(pictures);
  state.SetLabel(clip.Codec);
}

void PlainLibavcodecLoop(benchmark::State& state) {
  const Clip& clip = TheClip();
  int64_t pictures = 0;
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, clip.Path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
      state.SkipWithError("libavformat could not open the clip");
      avformat_close_input(&format);
      break;
    }
    int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters* par = format->streams[video]->codecpar;
    AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(codec, par);
    codec->thread_count = 1;  // as the wrapper library decodes
    avcodec_open2(codec, codec->codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(codec, picture) == 0) {
        benchmark::DoNotOptimize(picture->data[0][0]);
        av_frame_unref(picture);
        ++pictures;
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == video) {
        avcodec_send_packet(codec, packet);
        drain();
      }
      av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
  state.SetItemsProcessed(pictures);
  state.SetLabel(clip.Codec);
}

BENCHMARK(ThroughTheBinding)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainLibavcodecLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sp::bench
