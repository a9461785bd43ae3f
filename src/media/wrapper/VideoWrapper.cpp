// The video wrapper library: demultiplexing, decoding and pixel and sample conversion over
// FFmpeg, reading media only through the player's stream callbacks. Built as a shared library
// that the player loads at run time; only the C entry points are visible.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "media/wrapper/VideoWrapperApi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kAvioBufferSize = 32768;

struct TDecoder {
  AVCodecContext* Codec = nullptr;
  int Stream = -1;
  bool Drained = false;  // the demuxer ended and the decoder was told so
  int64_t CurrentPts = WRAPPER_NONE;
};

struct TMediaFile {
  void* Handle = nullptr;
  TWrapperStreamCallbacks Callbacks{};
  AVIOContext* Io = nullptr;
  AVFormatContext* Format = nullptr;
  bool DemuxerEnded = false;
  bool PictureSinceSeek = true;  // false from a seek until a picture comes out
  bool PicturesAsked = false;    // pictures were decoded: the record serves a video
  // A stream without time stamps of its own (an elementary video stream): the decoder infers
  // them while it reads from the start, so seeks start again from there.
  bool SeekFromStart = false;
  std::deque<AVPacket*> Peeked;  // packets read ahead by GetCurrentPts
  TDecoder Video;
  TDecoder Audio;
  AVFrame* Decoded = nullptr;
  SwrContext* Resampler = nullptr;
  int OutChannels = 0;
  int OutRate = 0;
  int InChannels = 0;  // what the resampler was built for
  int InFormat = -1;
  int InRate = 0;
  std::vector<uint8_t> PendingAudio;  // converted samples the player's buffer had no room for
  std::string Comment;
};

struct TFrame {
  AVFrame* Picture = nullptr;   // decoded picture the planes point into (no copy)
  uint8_t* OwnData = nullptr;   // picture memory of converted or self-held frames
  SwsContext* Scaler = nullptr;
};

TMediaFile* FileOf(TVideoData* data) {
  return data ? static_cast<TMediaFile*>(data->LibraryData) : nullptr;
}

int ReadCallback(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<TMediaFile*>(opaque);
  int64_t got = file->Callbacks.ReadStream2(file->Handle, buffer, size);
  if (got <= 0) return AVERROR_EOF;
  return static_cast<int>(got);
}

int64_t SeekCallback(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<TMediaFile*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return file->Callbacks.GetStreamSize2(file->Handle);
  switch (whence) {
    case SEEK_SET:
      return file->Callbacks.SetStreamPointer2(file->Handle, offset, 0);
    case SEEK_CUR:
      return file->Callbacks.SetStreamPointer2(file->Handle, offset, 1);
    case SEEK_END:
      // The player counts back from the end.
      return file->Callbacks.SetStreamPointer2(file->Handle, -offset, 2);
    default:
      return AVERROR(EINVAL);
  }
}

AVPixelFormat ToAvFormat(int32_t format) {
  switch (format) {
    case WRAPPER_PIX_YUV420P:
      return AV_PIX_FMT_YUV420P;
    case WRAPPER_PIX_RGB24:
      return AV_PIX_FMT_RGB24;
    case WRAPPER_PIX_BGRA:
      return AV_PIX_FMT_BGRA;
    default:
      return AV_PIX_FMT_NONE;
  }
}

int32_t CodecIdOf(const AVCodecParameters* par) {
  switch (par->codec_id) {
    case AV_CODEC_ID_MPEG2VIDEO:
      return WRAPPER_CODEC_MPEG2;
    case AV_CODEC_ID_MPEG4:
      return par->codec_tag == MKTAG('X', 'V', 'I', 'D') ? WRAPPER_CODEC_XVID
                                                          : WRAPPER_CODEC_MPEG4;
    case AV_CODEC_ID_MSMPEG4V1:
      return WRAPPER_CODEC_MSMPEG4V1;
    case AV_CODEC_ID_MSMPEG4V2:
      return WRAPPER_CODEC_MSMPEG4V2;
    case AV_CODEC_ID_MSMPEG4V3:
      return WRAPPER_CODEC_MSMPEG4V3;
    case AV_CODEC_ID_H264:
      return WRAPPER_CODEC_H264;
    case AV_CODEC_ID_MSVIDEO1:
      return WRAPPER_CODEC_MSVIDEO1;
    default:
      return 0;
  }
}

bool HasAlpha(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

bool ValidRate(AVRational rate) { return rate.num >= 1 && rate.den >= 1; }

// Audio stream number n (counting audio streams only) as a container index, or -1.
int AudioStreamByNumber(const AVFormatContext* format, int32_t number) {
  if (number < 0) return -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (number-- == 0) return static_cast<int>(i);
  }
  return -1;
}

// 1, 2 and 6 channels pass as decoded; the player folds six itself. Others become stereo.
int OutputChannels(int channels) {
  return channels == 1 || channels == 2 || channels == 6 ? channels : 2;
}

void CloseDecoder(TDecoder& decoder) {
  avcodec_free_context(&decoder.Codec);
  decoder.Stream = -1;
  decoder.Drained = false;
  decoder.CurrentPts = WRAPPER_NONE;
}

bool OpenDecoder(TMediaFile* file, TDecoder& decoder, int stream) {
  const AVCodecParameters* par = file->Format->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return false;
  decoder.Codec = avcodec_alloc_context3(codec);
  if (!decoder.Codec || avcodec_parameters_to_context(decoder.Codec, par) < 0) {
    CloseDecoder(decoder);
    return false;
  }
  decoder.Codec->pkt_timebase = file->Format->streams[stream]->time_base;
  if (avcodec_open2(decoder.Codec, codec, nullptr) < 0) {
    CloseDecoder(decoder);
    return false;
  }
  decoder.Stream = stream;
  return true;
}

void DropPeeked(TMediaFile* file) {
  for (AVPacket* packet : file->Peeked) av_packet_free(&packet);
  file->Peeked.clear();
}

// The demuxer's next packet, past the peeked ones; nullptr at the end (or without memory).
AVPacket* ReadPacket(TMediaFile* file) {
  if (file->DemuxerEnded) return nullptr;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return nullptr;
  if (av_read_frame(file->Format, packet) < 0) {
    av_packet_free(&packet);
    file->DemuxerEnded = true;
    return nullptr;
  }
  return packet;
}

// An MPEG program stream: its demuxer has no index of key pictures and guesses its duration.
bool IsProgramStream(const TMediaFile* file) {
  return std::strcmp(file->Format->iformat->name, "mpeg") == 0;
}

// The next packet of the file, peeked ones first; nullptr at the end.
AVPacket* NextPacket(TMediaFile* file) {
  if (file->Peeked.empty()) return ReadPacket(file);
  AVPacket* packet = file->Peeked.front();
  file->Peeked.pop_front();
  return packet;
}

// The time one decoded frame lasts, in its stream's time base; 0 when nothing tells.
int64_t FrameStep(const TMediaFile* file, const TDecoder& decoder) {
  if (file->Decoded->pkt_duration > 0) return file->Decoded->pkt_duration;
  const AVStream* stream = file->Format->streams[decoder.Stream];
  if (!ValidRate(stream->avg_frame_rate)) return 0;
  return av_rescale_q(1, av_inv_q(stream->avg_frame_rate), stream->time_base);
}

// Decodes the next frame of the decoder's stream into file->Decoded; false at the end.
bool DecodeNext(TMediaFile* file, TDecoder& decoder) {
  if (!decoder.Codec) return false;
  for (;;) {
    int got = avcodec_receive_frame(decoder.Codec, file->Decoded);
    if (got == 0) {
      int64_t pts = file->Decoded->best_effort_timestamp;
      // A frame without a time stamp (the last picture of a program stream) follows the one
      // before it.
      if (pts == AV_NOPTS_VALUE && decoder.CurrentPts != WRAPPER_NONE)
        pts = decoder.CurrentPts + FrameStep(file, decoder);
      decoder.CurrentPts = pts == AV_NOPTS_VALUE ? WRAPPER_NONE : pts;
      return true;
    }
    if (got != AVERROR(EAGAIN)) return false;
    if (decoder.Drained) return false;
    AVPacket* packet = NextPacket(file);
    if (!packet) {
      decoder.Drained = true;
      avcodec_send_packet(decoder.Codec, nullptr);
      continue;
    }
    if (packet->stream_index == decoder.Stream) {
      // A damaged packet is skipped; the decoder goes on with the next one.
      avcodec_send_packet(decoder.Codec, packet);
    }
    av_packet_free(&packet);
  }
}

void ResetAfterSeek(TMediaFile* file) {
  DropPeeked(file);
  file->DemuxerEnded = false;
  for (TDecoder* decoder : {&file->Video, &file->Audio}) {
    if (decoder->Codec) avcodec_flush_buffers(decoder->Codec);
    decoder->Drained = false;
    decoder->CurrentPts = WRAPPER_NONE;
  }
  file->PendingAudio.clear();
}

// Opens the file afresh through the same stream, so that the demuxer stands at its start: where a
// seek fails the demuxer may stand anywhere, even at the end. The new demuxer replaces the old
// only when it opened with the same streams; false otherwise, with the old one kept.
bool ReopenAtStart(TMediaFile* file) {
  if (avio_seek(file->Io, 0, SEEK_SET) < 0) return false;
  AVFormatContext* format = avformat_alloc_context();
  if (!format) return false;
  format->pb = file->Io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&format, "", nullptr, nullptr) < 0) return false;  // freed by the open
  if (avformat_find_stream_info(format, nullptr) < 0 ||
      format->nb_streams != file->Format->nb_streams) {
    avformat_close_input(&format);
    return false;
  }
  avformat_close_input(&file->Format);
  file->Format = format;
  ResetAfterSeek(file);
  return true;
}

// Seeks the demuxer to the time stamp, at or before it; where the demuxer cannot, it starts again
// from the start of the file, which lies before every target. Negative when it could do neither,
// or when only the start was reached for a later target.
int SeekOrRestart(TMediaFile* file, int streamIndex, int64_t timeStamp) {
  int result = av_seek_frame(file->Format, streamIndex, timeStamp, AVSEEK_FLAG_BACKWARD);
  if (result >= 0) {
    ResetAfterSeek(file);
    return result;
  }
  if (!ReopenAtStart(file)) {
    ResetAfterSeek(file);
    return result;
  }
  const AVStream* stream = streamIndex >= 0 ? file->Format->streams[streamIndex] : nullptr;
  int64_t start = stream ? stream->start_time : file->Format->start_time;
  return start != AV_NOPTS_VALUE && timeStamp <= start ? 0 : result;
}

// Whether a seek target (in the stream's time base, or microseconds for -1) lies at or before
// the file's start: its first time stamp, or 0 when the codec's pre-roll lies before 0.
bool AtOrBeforeStart(const TMediaFile* file, int streamIndex, int64_t timeStamp) {
  int64_t start = file->Format->start_time == AV_NOPTS_VALUE
                      ? 0
                      : std::max<int64_t>(file->Format->start_time, 0);
  if (streamIndex >= 0)
    timeStamp = av_rescale_q(timeStamp, file->Format->streams[streamIndex]->time_base,
                             AV_TIME_BASE_Q);
  return timeStamp <= start;
}

// Reads ahead (keeping what it reads) to the first key picture of the stream, dropping the
// pictures before it, which cannot be decoded; true when that key picture lies at or before the
// target. One without a presentation time (as the demuxer may give the first after a seek) is
// no place to start from: the pictures decoded from it would have no times.
bool KeyPictureFirst(TMediaFile* file, int stream, int64_t target) {
  while (file->Peeked.size() < 4096 && !file->DemuxerEnded) {
    AVPacket* packet = ReadPacket(file);
    if (!packet) return false;
    if (packet->stream_index != stream) {
      file->Peeked.push_back(packet);
      continue;
    }
    if (!(packet->flags & AV_PKT_FLAG_KEY)) {
      av_packet_free(&packet);
      continue;
    }
    const int64_t pts = packet->pts;
    file->Peeked.push_back(packet);
    return pts != AV_NOPTS_VALUE && pts <= target;
  }
  return false;
}

// A program stream is sought by its time stamps, not by an index of key pictures: the landing
// may lie after the last key picture before the target, so that the pictures up to the next one
// were lost. The seek goes back until a key picture at or before the target comes first, else
// to the start of the file.
int SeekToKeyPicture(TMediaFile* file, int stream, int64_t target) {
  const AVRational base = file->Format->streams[stream]->time_base;
  int64_t step = av_rescale_q(500000, AV_TIME_BASE_Q, base);
  int64_t at = target;
  for (int tries = 0; tries < 8; ++tries, at -= step, step *= 2) {
    if (av_seek_frame(file->Format, stream, at, AVSEEK_FLAG_BACKWARD) < 0) break;
    ResetAfterSeek(file);
    if (KeyPictureFirst(file, stream, target)) return 0;
  }
  return ReopenAtStart(file) ? 0 : -1;
}

// Packets kept to find where the last picture ends; a group of pictures longer than this is left
// to its packets' time stamps.
constexpr size_t kMaxTailPackets = 1024;

// Where the last picture of the video stream ends, in microseconds (0 when none decodes), decoded
// from the packets of its last group of pictures with a fresh decoder while the demuxer stands at
// the end. The decoder infers the times of pictures that the stream does not stamp, and may show
// the last one after the time its packets tell.
int64_t LastPictureEnd(TMediaFile* file, std::deque<AVPacket*>& tail) {
  DropPeeked(file);
  file->Peeked.swap(tail);
  file->DemuxerEnded = true;
  int64_t end = 0;
  TDecoder decoder;
  if (OpenDecoder(file, decoder, file->Video.Stream)) {
    const AVStream* stream = file->Format->streams[decoder.Stream];
    while (DecodeNext(file, decoder)) {
      if (decoder.CurrentPts != WRAPPER_NONE)
        end = std::max(end, av_rescale_q(decoder.CurrentPts + FrameStep(file, decoder),
                                         stream->time_base, AV_TIME_BASE_Q));
      av_frame_unref(file->Decoded);
    }
    CloseDecoder(decoder);
  }
  DropPeeked(file);
  return end;
}

// Where a file ends, in microseconds: its last packet, and its last picture as decoded.
struct TEnds {
  int64_t Packets = 0;
  int64_t Pictures = 0;
};

// Reads the packets from where the demuxer stands to the end; the pictures' end only with
// `inferredPictures`.
TEnds ReadToEnd(TMediaFile* file, bool inferredPictures) {
  TEnds ends;
  // The video packets of the last two groups of pictures: the earlier one gives the decoder the
  // times from which it infers those of the last, whose pictures may carry none.
  std::deque<AVPacket*> tail;
  size_t lastGroup = 0;  // where the last group begins in the tail
  bool tailWhole = false;
  while (AVPacket* packet = NextPacket(file)) {
    if (inferredPictures && packet->stream_index == file->Video.Stream) {
      if (packet->flags & AV_PKT_FLAG_KEY) {
        const size_t earlier = tailWhole ? lastGroup : tail.size();
        for (size_t i = 0; i < earlier; ++i) av_packet_free(&tail[i]);
        tail.erase(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(earlier));
        lastGroup = tail.size();
        tailWhole = true;
      }
      if (tailWhole && tail.size() < kMaxTailPackets) {
        if (AVPacket* kept = av_packet_clone(packet)) tail.push_back(kept);
      } else {
        tailWhole = false;
      }
    }
    const AVStream* stream = file->Format->streams[packet->stream_index];
    int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts != AV_NOPTS_VALUE) {
      int64_t last = av_rescale_q(ts + std::max<int64_t>(packet->duration, 0), stream->time_base,
                                  AV_TIME_BASE_Q);
      ends.Packets = std::max(ends.Packets, last);
    }
    av_packet_free(&packet);
  }
  if (tailWhole) ends.Pictures = LastPictureEnd(file, tail);
  for (AVPacket* kept : tail) av_packet_free(&kept);
  return ends;
}

int64_t StartOf(const TMediaFile* file) {
  return file->Format->start_time == AV_NOPTS_VALUE ? 0 : file->Format->start_time;
}

// Reads the whole file once for containers that do not state their length; see ReadToEnd.
int64_t MeasureDuration(TMediaFile* file, bool inferredPictures = false) {
  TEnds ends = ReadToEnd(file, inferredPictures);
  SeekOrRestart(file, -1, StartOf(file));
  return std::max(ends.Packets, ends.Pictures) - StartOf(file);
}

// A program stream's length is estimated from the time stamps near its end, which its last
// pictures may lack: it lasts at least until the decoder shows the last picture, found from the
// last key picture before the estimated end.
int64_t ProgramStreamDuration(TMediaFile* file, int64_t estimate) {
  const int stream = file->Video.Stream;
  const int64_t target = av_rescale_q(StartOf(file) + estimate, AV_TIME_BASE_Q,
                                      file->Format->streams[stream]->time_base);
  TEnds ends = SeekToKeyPicture(file, stream, target) >= 0 ? ReadToEnd(file, true) : TEnds();
  // Opened again rather than sought: a seek to the start may land past the first key picture.
  if (!ReopenAtStart(file)) SeekOrRestart(file, -1, StartOf(file));
  return std::max(estimate, ends.Pictures - StartOf(file));
}

void FillVideoFields(TVideoData* data, TMediaFile* file) {
  const AVStream* stream = file->Format->streams[file->Video.Stream];
  const AVCodecParameters* par = stream->codecpar;
  data->VideoStreamIndex = file->Video.Stream;
  data->CodecId = CodecIdOf(par);
  data->Width = par->width;
  data->Height = par->height;
  AVRational aspect = stream->sample_aspect_ratio.num ? stream->sample_aspect_ratio
                                                      : par->sample_aspect_ratio;
  data->SampleAspectNum = aspect.num;
  data->SampleAspectDen = aspect.num ? aspect.den : 1;
  data->PixelFormat =
      HasAlpha(static_cast<AVPixelFormat>(par->format)) ? WRAPPER_PIX_BGRA : WRAPPER_PIX_YUV420P;
  data->TicksPerFrame = 1;
  data->VideoTimeBaseNum = stream->time_base.num;
  data->VideoTimeBaseDen = stream->time_base.den;
  AVRational rate = ValidRate(stream->avg_frame_rate) ? stream->avg_frame_rate
                    : ValidRate(stream->r_frame_rate) ? stream->r_frame_rate
                                                      : AVRational{25, 1};
  data->FrameRateNum = rate.num;
  data->FrameRateDen = rate.den;
  if (ValidRate(stream->r_frame_rate)) {
    data->StreamFrameRateNum = stream->r_frame_rate.num;
    data->StreamFrameRateDen = stream->r_frame_rate.den;
  }
}

void FillAudioFields(TVideoData* data, TMediaFile* file, int stream) {
  data->HasAudio = 1;
  data->AudioStreamIndex = stream;
  data->AudioTimeBaseNum = file->Format->streams[stream]->time_base.num;
  data->AudioTimeBaseDen = file->Format->streams[stream]->time_base.den;
}

void FreeMediaFile(TMediaFile* file) {
  DropPeeked(file);
  CloseDecoder(file->Video);
  CloseDecoder(file->Audio);
  swr_free(&file->Resampler);
  av_frame_free(&file->Decoded);
  avformat_close_input(&file->Format);
  if (file->Io) av_freep(&file->Io->buffer);
  avio_context_free(&file->Io);
  delete file;
}

TMediaFile* OpenFile(void* handle, const TWrapperStreamCallbacks* callbacks) {
  auto* file = new TMediaFile;
  file->Handle = handle;
  file->Callbacks = *callbacks;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kAvioBufferSize));
  file->Io = buffer ? avio_alloc_context(buffer, kAvioBufferSize, 0, file, ReadCallback, nullptr,
                                         SeekCallback)
                    : nullptr;
  if (!file->Io) av_free(buffer);
  file->Format = file->Io ? avformat_alloc_context() : nullptr;
  file->Decoded = av_frame_alloc();
  if (!file->Format || !file->Decoded) {
    FreeMediaFile(file);
    return nullptr;
  }
  file->Format->pb = file->Io;
  file->Format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The name is only a hint (callers may decorate it), so formats are probed by content.
  if (avformat_open_input(&file->Format, "", nullptr, nullptr) < 0) {
    file->Format = nullptr;  // freed by the failed open
    FreeMediaFile(file);
    return nullptr;
  }
  if (avformat_find_stream_info(file->Format, nullptr) < 0) {
    FreeMediaFile(file);
    return nullptr;
  }
  return file;
}

bool CheckFrame(TFrameData* frame) { return frame && frame->LibraryData; }

void ReleasePicture(TFrame* own) {
  if (own->Picture) av_frame_unref(own->Picture);
}

// Puts the decoded picture into the frame: without a copy when the layouts match, else
// converted into the frame's own memory.
bool DeliverPicture(TMediaFile* file, TFrameData* frame) {
  auto* own = static_cast<TFrame*>(frame->LibraryData);
  const AVFrame* src = file->Decoded;
  AVPixelFormat target = ToAvFormat(frame->PixelFormat);
  ReleasePicture(own);
  bool positive = src->linesize[0] > 0 && src->linesize[1] >= 0 && src->linesize[2] >= 0;
  if (src->format == target && positive && src->width == frame->Width &&
      src->height == frame->Height) {
    if (av_frame_ref(own->Picture, src) < 0) return false;
    for (int i = 0; i < 4; ++i) {
      frame->Planes[i] = own->Picture->data[i];
      frame->LineSizes[i] = own->Picture->linesize[i];
    }
    return true;
  }
  if (!own->OwnData) {
    if (av_image_alloc(frame->Planes, frame->LineSizes, frame->Width, frame->Height, target,
                       32) < 0)
      return false;
    own->OwnData = frame->Planes[0];
  } else {
    av_image_fill_arrays(frame->Planes, frame->LineSizes, own->OwnData, target, frame->Width,
                         frame->Height, 32);
  }
  own->Scaler = sws_getCachedContext(own->Scaler, src->width, src->height,
                                     static_cast<AVPixelFormat>(src->format), frame->Width,
                                     frame->Height, target, SWS_BICUBIC, nullptr, nullptr,
                                     nullptr);
  if (!own->Scaler) return false;
  sws_scale(own->Scaler, src->data, src->linesize, 0, src->height, frame->Planes,
            frame->LineSizes);
  return true;
}

TFrameData* NewFrame(TVideoData* data, int32_t pixelFormat, bool withData) {
  if (!FileOf(data) || data->Width <= 0 || data->Height <= 0) return nullptr;
  AVPixelFormat format = ToAvFormat(pixelFormat);
  if (format == AV_PIX_FMT_NONE) return nullptr;
  auto* frame = new TFrameData{};
  auto* own = new TFrame;
  frame->LibraryData = own;
  frame->Width = data->Width;
  frame->Height = data->Height;
  frame->PixelFormat = pixelFormat;
  own->Picture = av_frame_alloc();
  bool ok = own->Picture != nullptr;
  if (ok && withData) {
    ok = av_image_alloc(frame->Planes, frame->LineSizes, frame->Width, frame->Height, format,
                        32) >= 0;
    if (ok) own->OwnData = frame->Planes[0];
  }
  if (!ok) {
    FreeBuffer(frame);
    return nullptr;
  }
  return frame;
}

// Builds the resampler for frames of this layout, format and rate; the output keeps the
// stream's announced rate and channel count.
bool ConfigureResampler(TMediaFile* file, const AVChannelLayout& layout, int format, int rate) {
  swr_free(&file->Resampler);
  AVChannelLayout in;
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels < 1)
    av_channel_layout_default(&in, std::max(layout.nb_channels, 1));
  else if (av_channel_layout_copy(&in, &layout) < 0)
    return false;
  AVChannelLayout out;
  av_channel_layout_default(&out, file->OutChannels);
  int failed = swr_alloc_set_opts2(&file->Resampler, &out, AV_SAMPLE_FMT_S16, file->OutRate, &in,
                                   static_cast<AVSampleFormat>(format), rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (failed < 0 || swr_init(file->Resampler) < 0) {
    swr_free(&file->Resampler);
    return false;
  }
  file->InChannels = layout.nb_channels;
  file->InFormat = format;
  file->InRate = rate;
  return true;
}

bool SetUpResampler(TMediaFile* file) {
  AVCodecContext* codec = file->Audio.Codec;
  int channels = codec->ch_layout.nb_channels;
  file->OutChannels = OutputChannels(channels);
  file->OutRate = codec->sample_rate;
  if (codec->sample_fmt == AV_SAMPLE_FMT_S16 && file->OutChannels == channels) return true;
  return ConfigureResampler(file, codec->ch_layout, codec->sample_fmt, codec->sample_rate);
}

// Converts the decoded audio frame to interleaved 16-bit samples at the end of the pending bytes.
bool AppendDecodedAudio(TMediaFile* file) {
  const AVFrame* src = file->Decoded;
  int bytesPerFrame = 2 * file->OutChannels;
  if (src->nb_samples <= 0 || src->ch_layout.nb_channels < 1 || src->sample_rate <= 0)
    return true;  // nothing usable in this frame
  bool plain = src->ch_layout.nb_channels == file->OutChannels &&
               src->format == AV_SAMPLE_FMT_S16 && src->sample_rate == file->OutRate;
  if (plain && !file->Resampler) {
    const uint8_t* bytes = src->extended_data[0];
    file->PendingAudio.insert(file->PendingAudio.end(), bytes,
                              bytes + static_cast<size_t>(src->nb_samples) * bytesPerFrame);
    return true;
  }
  // Streams may change their layout midway; the resampler follows each frame's own.
  if (!file->Resampler || src->ch_layout.nb_channels != file->InChannels ||
      src->format != file->InFormat || src->sample_rate != file->InRate) {
    if (!ConfigureResampler(file, src->ch_layout, src->format, src->sample_rate)) return false;
  }
  int capacity = swr_get_out_samples(file->Resampler, src->nb_samples);
  if (capacity < 0) return false;
  size_t old = file->PendingAudio.size();
  file->PendingAudio.resize(old + static_cast<size_t>(capacity) * bytesPerFrame);
  uint8_t* out = file->PendingAudio.data() + old;
  int got = swr_convert(file->Resampler, &out, capacity,
                        const_cast<const uint8_t**>(src->extended_data), src->nb_samples);
  file->PendingAudio.resize(old + static_cast<size_t>(std::max(got, 0)) * bytesPerFrame);
  return got >= 0;
}

bool IsAudioOnlyVorbis(const TMediaFile* file) {
  if (std::strcmp(file->Format->iformat->name, "ogg") != 0) return false;
  bool vorbis = false;
  for (unsigned i = 0; i < file->Format->nb_streams; ++i) {
    AVCodecParameters* par = file->Format->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) return false;
    vorbis = vorbis || par->codec_id == AV_CODEC_ID_VORBIS;
  }
  return vorbis;
}

}  // namespace

extern "C" {

TVideoData* OpenMediaFile(const char* /*name*/, void* handle,
                          const TWrapperStreamCallbacks* callbacks) {
  if (!callbacks || !callbacks->ReadStream2 || !callbacks->SetStreamPointer2 ||
      !callbacks->GetStreamSize2)
    return nullptr;
  TMediaFile* file = OpenFile(handle, callbacks);
  if (!file) return nullptr;
  if (IsAudioOnlyVorbis(file)) {
    FreeMediaFile(file);
    return nullptr;
  }
  auto* data = new TVideoData{};
  data->LibraryData = file;
  data->VideoStreamIndex = -1;
  data->AudioStreamIndex = -1;
  data->StartTime =
      file->Format->start_time == AV_NOPTS_VALUE ? WRAPPER_NONE : file->Format->start_time;
  int video = av_find_best_stream(file->Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // A cover picture is no clip.
  if (video >= 0 && (file->Format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
    video = -1;
  if (video >= 0 && OpenDecoder(file, file->Video, video)) FillVideoFields(data, file);
  int audio = AudioStreamByNumber(file->Format, 0);
  if (audio >= 0) FillAudioFields(data, file, audio);
  if (const AVDictionaryEntry* tag = av_dict_get(file->Format->metadata, "comment", nullptr, 0)) {
    file->Comment = tag->value;
    data->Comment = file->Comment.c_str();
  }
  // A duration guessed from the bit rate says nothing: the file is read through once instead,
  // and a video stream without time stamps of its own lasts until its last picture ends.
  bool guessed = file->Format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
  if (file->Format->duration > 0 && !guessed) {
    data->Duration = file->Format->duration;
    if (file->Video.Codec && IsProgramStream(file))
      data->Duration = ProgramStreamDuration(file, data->Duration);
  } else if (guessed && file->Video.Codec && file->Format->nb_streams == 1) {
    file->SeekFromStart = true;
    data->Duration = MeasureDuration(file, true);
  } else {
    data->Duration = MeasureDuration(file);
  }
  if (data->Duration <= 0) data->Duration = 1;
  return data;
}

TVideoData* OpenMediaFile2(const char*, void*, const TWrapperStreamCallbacks*) { return nullptr; }

void CloseMediaFile(TVideoData* data) {
  if (!data) return;
  if (TMediaFile* file = FileOf(data)) FreeMediaFile(file);
  delete data;
}

TFrameData* AllocBuffer(TVideoData* data, int32_t pixelFormat) {
  return NewFrame(data, pixelFormat, false);
}

TFrameData* AllocBufferWithData(TVideoData* data, int32_t pixelFormat) {
  return NewFrame(data, pixelFormat, true);
}

void FreeBuffer(TFrameData* frame) {
  if (!frame) return;
  if (auto* own = static_cast<TFrame*>(frame->LibraryData)) {
    av_frame_free(&own->Picture);
    av_free(own->OwnData);
    sws_freeContext(own->Scaler);
    delete own;
  }
  delete frame;
}

int32_t ConvertFrame(TVideoData* data, TFrameData* source, TFrameData* dest, int32_t sourceFormat,
                     int32_t destFormat) {
  if (!FileOf(data) || !CheckFrame(source) || !CheckFrame(dest) || !source->Planes[0] ||
      !dest->Planes[0])
    return 0;
  AVPixelFormat from = ToAvFormat(sourceFormat);
  AVPixelFormat to = ToAvFormat(destFormat);
  if (from == AV_PIX_FMT_NONE || to == AV_PIX_FMT_NONE) return 0;
  auto* own = static_cast<TFrame*>(dest->LibraryData);
  own->Scaler = sws_getCachedContext(own->Scaler, source->Width, source->Height, from,
                                     dest->Width, dest->Height, to, SWS_BICUBIC, nullptr, nullptr,
                                     nullptr);
  if (!own->Scaler) return 0;
  sws_scale(own->Scaler, source->Planes, source->LineSizes, 0, source->Height, dest->Planes,
            dest->LineSizes);
  return 1;
}

int64_t GetNextVideoFrame(TVideoData* data, TFrameData* frame, TWrapperSleepProc) {
  TMediaFile* file = FileOf(data);
  if (!file || !file->Video.Codec || !CheckFrame(frame)) return WRAPPER_NONE;
  file->PicturesAsked = true;
  if (!DecodeNext(file, file->Video)) {
    // A seek can land where no picture can be decoded from (a stream with a single key frame
    // at its start); the pictures are then reached from the start of the file.
    if (file->PictureSinceSeek) return WRAPPER_NONE;
    file->PictureSinceSeek = true;
    if (avformat_seek_file(file->Format, -1, INT64_MIN, INT64_MIN, 0, 0) < 0 &&
        av_seek_frame(file->Format, -1, 0, AVSEEK_FLAG_BYTE) < 0 && !ReopenAtStart(file))
      return WRAPPER_NONE;
    ResetAfterSeek(file);
    if (!DecodeNext(file, file->Video)) return WRAPPER_NONE;
  }
  file->PictureSinceSeek = true;
  int64_t pts = file->Video.CurrentPts;
  bool delivered = DeliverPicture(file, frame);
  frame->Interlaced = file->Decoded->interlaced_frame;
  frame->FieldOrder = file->Decoded->top_field_first;
  av_frame_unref(file->Decoded);
  return delivered ? pts : WRAPPER_NONE;
}

int32_t SeekFile(TVideoData* data, int32_t streamIndex, int64_t timeStamp, int32_t /*flags*/) {
  TMediaFile* file = FileOf(data);
  if (!file || streamIndex < -1 || streamIndex >= static_cast<int32_t>(file->Format->nb_streams))
    return -1;
  file->PictureSinceSeek = false;
  // The sound is taken back to its very start by opening the file again: a demuxer seeking
  // there drops the packets stamped before the start (Matroska), which carry the codec's
  // pre-roll and the first samples. Pictures keep the cheaper seek.
  if (!file->PicturesAsked && AtOrBeforeStart(file, streamIndex, timeStamp) &&
      ReopenAtStart(file)) {
    // A fresh decoder drops the codec's pre-roll again, as it did when the file opened.
    if (file->Audio.Codec) {
      int stream = file->Audio.Stream;
      CloseDecoder(file->Audio);
      OpenDecoder(file, file->Audio, stream);
    }
    return 0;
  }
  // Inferred time stamps hold only when read from the start; the player decodes forward from there.
  if (file->SeekFromStart) return ReopenAtStart(file) ? 0 : -1;
  if (streamIndex >= 0 && streamIndex == file->Video.Stream && IsProgramStream(file))
    return SeekToKeyPicture(file, streamIndex, timeStamp);
  // Always land at or before the target: the player steps forward from there.
  int result = SeekOrRestart(file, streamIndex, timeStamp);
  return result < 0 ? -1 : 0;
}

int32_t GetFormatName(TVideoData* data, char* buffer, int32_t length, int32_t) {
  TMediaFile* file = FileOf(data);
  if (!file) return 0;
  const char* name = file->Format->iformat->name;
  int32_t size = static_cast<int32_t>(std::strlen(name));
  if (buffer && length > 0) {
    int32_t copied = std::min(size, length - 1);
    std::memcpy(buffer, name, static_cast<size_t>(copied));
    buffer[copied] = '\0';
  }
  return size;
}

void Flush(TVideoData* data) {
  TMediaFile* file = FileOf(data);
  if (!file) return;
  if (file->Audio.Codec) avcodec_flush_buffers(file->Audio.Codec);
  file->PendingAudio.clear();
}

void FlushVideo(TVideoData* data) {
  TMediaFile* file = FileOf(data);
  if (file && file->Video.Codec) avcodec_flush_buffers(file->Video.Codec);
}

void GetFrameInfo(TFrameData*) {
  // The interlace fields are filled with every delivered picture.
}

int32_t GetDtsPts(TVideoData*, int32_t, int64_t*, int64_t*) { return -1; }
int32_t GetDtsPts2(TVideoData*, int32_t, int64_t*, int64_t*) { return -1; }

int32_t GetAudioInfo(TVideoData* data, int32_t audioIndex, TAudioInfo* info) {
  TMediaFile* file = FileOf(data);
  if (!file || !info) return 0;
  int stream = AudioStreamByNumber(file->Format, audioIndex);
  if (stream < 0) return 0;
  const AVCodecParameters* par = file->Format->streams[stream]->codecpar;
  info->SampleRate = par->sample_rate;
  info->Channels = OutputChannels(par->ch_layout.nb_channels);
  info->BitsPerSample = 16;
  return 1;
}

int32_t OpenAudioStream(TVideoData* data, int32_t audioIndex) {
  TMediaFile* file = FileOf(data);
  if (!file) return 0;
  int stream = AudioStreamByNumber(file->Format, audioIndex);
  if (stream < 0) return 0;
  CloseAudioStream(data);
  if (!OpenDecoder(file, file->Audio, stream)) return 0;
  if (!SetUpResampler(file)) {
    CloseAudioStream(data);
    return 0;
  }
  FillAudioFields(data, file, stream);
  return 1;
}

void CloseAudioStream(TVideoData* data) {
  TMediaFile* file = FileOf(data);
  if (!file) return;
  CloseDecoder(file->Audio);
  swr_free(&file->Resampler);
  file->PendingAudio.clear();
}

int32_t GetNextAudioFrame(TVideoData* data, uint8_t* buffer, int32_t* size) {
  TMediaFile* file = FileOf(data);
  if (size) *size = 0;
  if (!file || !file->Audio.Codec || !buffer || !size) return 0;
  while (file->PendingAudio.empty()) {
    if (!DecodeNext(file, file->Audio)) return 0;
    bool ok = AppendDecodedAudio(file);
    av_frame_unref(file->Decoded);
    if (!ok) return 0;
  }
  size_t count = std::min<size_t>(file->PendingAudio.size(), WRAPPER_AUDIO_BUFFER_SIZE);
  std::memcpy(buffer, file->PendingAudio.data(), count);
  file->PendingAudio.erase(file->PendingAudio.begin(),
                           file->PendingAudio.begin() + static_cast<std::ptrdiff_t>(count));
  *size = static_cast<int32_t>(count);
  return *size;
}

int32_t AfterAudioSeek(TVideoData* data, int32_t /*notFirst*/) {
  TMediaFile* file = FileOf(data);
  if (!file || !file->Audio.Codec) return 0;
  // One step: the samples of the step before lie before the target and go; those of this one
  // stay for the next read, as the player stops stepping once it reaches the target.
  file->PendingAudio.clear();
  if (!DecodeNext(file, file->Audio)) return 0;
  bool ok = AppendDecodedAudio(file);
  av_frame_unref(file->Decoded);
  return ok ? 1 : 0;
}

int64_t GetCurrentPts(TVideoData* data, int32_t streamIndex) {
  TMediaFile* file = FileOf(data);
  if (!file || streamIndex < 0 || streamIndex >= static_cast<int32_t>(file->Format->nb_streams))
    return WRAPPER_NONE;
  for (TDecoder* decoder : {&file->Video, &file->Audio})
    if (decoder->Stream == streamIndex && decoder->CurrentPts != WRAPPER_NONE)
      return decoder->CurrentPts;
  // Nothing decoded since the last seek: where the stream's next packet lies.
  for (const AVPacket* packet : file->Peeked)
    if (packet->stream_index == streamIndex && packet->pts != AV_NOPTS_VALUE) return packet->pts;
  while (file->Peeked.size() < 4096) {
    AVPacket* packet = ReadPacket(file);
    if (!packet) return WRAPPER_NONE;
    file->Peeked.push_back(packet);
    if (packet->stream_index == streamIndex && packet->pts != AV_NOPTS_VALUE) return packet->pts;
  }
  return WRAPPER_NONE;
}

void* CreateVideoFile(const char*) { return nullptr; }
void* CreateAudioFile(const char*) { return nullptr; }
void* CreateVideoAudioFile(const char*) { return nullptr; }

}  // extern "C"
