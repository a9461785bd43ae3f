/* C interface of the video wrapper library, shared by the library and the player's binding.
 * The library reads media only through the stream callback record; every call on one record
 * comes from the one thread that owns that record. */
#ifndef SP_MEDIA_WRAPPER_VIDEOWRAPPERAPI_H
#define SP_MEDIA_WRAPPER_VIDEOWRAPPERAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The time stamp that stands for "none". */
#define WRAPPER_NONE INT64_MIN

/* Pixel formats of frames. */
#define WRAPPER_PIX_YUV420P 0 /* planar 4:2:0, the layout frames are delivered in */
#define WRAPPER_PIX_RGB24 2   /* packed R, G, B */
#define WRAPPER_PIX_BGRA 30   /* B, G, R, A bytes: video with an alpha channel */

/* Codec identifiers the player tells apart; 0 is any other codec. */
#define WRAPPER_CODEC_MPEG2 2
#define WRAPPER_CODEC_MPEG4 13
#define WRAPPER_CODEC_MSMPEG4V1 15
#define WRAPPER_CODEC_MSMPEG4V2 16
#define WRAPPER_CODEC_MSMPEG4V3 17
#define WRAPPER_CODEC_H264 28
#define WRAPPER_CODEC_MSVIDEO1 47
#define WRAPPER_CODEC_XVID 63

/* Largest amount of PCM bytes GetNextAudioFrame writes per call. */
#define WRAPPER_AUDIO_BUFFER_SIZE 192000

/* Stream access; the handle is the player's stream. Origin 0 from the start, 1 from the
 * position, 2 back from the end (the offset counts backwards). */
typedef struct TWrapperStreamCallbacks {
  int32_t (*ReadStream)(void* handle, void* buffer, int32_t count);
  int32_t (*GetStreamPointer)(void* handle);
  int32_t (*SetStreamPointer)(void* handle, int32_t offset, int32_t origin);
  int32_t (*GetStreamSize)(void* handle);
  int64_t (*ReadStream2)(void* handle, void* buffer, int64_t count);
  int64_t (*GetStreamPointer2)(void* handle);
  int64_t (*SetStreamPointer2)(void* handle, int64_t offset, int32_t origin);
  int64_t (*GetStreamSize2)(void* handle);
} TWrapperStreamCallbacks;

typedef struct TVideoData {
  int32_t FrameCursor; /* written by the player */
  int32_t FrameRateNum;
  int32_t FrameRateDen;
  int64_t StartTime; /* microseconds, or WRAPPER_NONE */
  int32_t VideoStreamIndex; /* -1: none */
  int32_t AudioStreamIndex; /* container index of the open (else the first) audio stream, -1 */
  int64_t Duration; /* microseconds, always positive */
  int32_t CodecId;
  int32_t Width;
  int32_t Height;
  int32_t SampleAspectNum;
  int32_t SampleAspectDen;
  int64_t FrameCount; /* written by the player */
  int32_t PixelFormat;
  int32_t TicksPerFrame;
  int32_t VideoTimeBaseNum;
  int32_t VideoTimeBaseDen;
  int32_t StreamFrameRateNum; /* 0/0 when unknown */
  int32_t StreamFrameRateDen;
  int32_t HasAudio;
  uint8_t* AudioBuffer; /* the player's, allocated and freed by it */
  int32_t AudioTimeBaseNum;
  int32_t AudioTimeBaseDen;
  const char* Comment; /* the container's "comment" tag, or NULL */
  void* PlayerData;    /* reserved for the player */
  void* LibraryData;   /* the library's own state */
} TVideoData;

typedef struct TFrameData {
  int32_t Width;
  int32_t Height;
  int32_t PixelFormat;
  int32_t Interlaced;  /* after GetFrameInfo */
  int32_t FieldOrder;  /* after GetFrameInfo: 1 top field first */
  uint8_t* Planes[4];
  int32_t LineSizes[4]; /* bytes, positive */
  void* LibraryData;
} TFrameData;

typedef struct TAudioInfo {
  int32_t SampleRate;
  int32_t Channels;
  int32_t BitsPerSample; /* 0 leaves the choice to the player */
} TAudioInfo;

typedef void (*TWrapperSleepProc)(void);

#if defined(__GNUC__)
#define WRAPPER_EXPORT __attribute__((visibility("default")))
#else
#define WRAPPER_EXPORT
#endif

/* The entry points, in the order the binding resolves them. */
WRAPPER_EXPORT TVideoData* OpenMediaFile(const char* name, void* handle,
                                         const TWrapperStreamCallbacks* callbacks);
WRAPPER_EXPORT TVideoData* OpenMediaFile2(const char* name, void* handle,
                                          const TWrapperStreamCallbacks* callbacks);
WRAPPER_EXPORT void CloseMediaFile(TVideoData* data);
WRAPPER_EXPORT TFrameData* AllocBuffer(TVideoData* data, int32_t pixelFormat);
WRAPPER_EXPORT TFrameData* AllocBufferWithData(TVideoData* data, int32_t pixelFormat);
WRAPPER_EXPORT void FreeBuffer(TFrameData* frame);
WRAPPER_EXPORT int32_t ConvertFrame(TVideoData* data, TFrameData* source, TFrameData* dest,
                                    int32_t sourceFormat, int32_t destFormat);
WRAPPER_EXPORT int64_t GetNextVideoFrame(TVideoData* data, TFrameData* frame,
                                         TWrapperSleepProc sleep);
WRAPPER_EXPORT int32_t SeekFile(TVideoData* data, int32_t streamIndex, int64_t timeStamp,
                                int32_t flags);
WRAPPER_EXPORT int32_t GetFormatName(TVideoData* data, char* buffer, int32_t length,
                                     int32_t reserved);
WRAPPER_EXPORT void Flush(TVideoData* data);
WRAPPER_EXPORT void FlushVideo(TVideoData* data);
WRAPPER_EXPORT void GetFrameInfo(TFrameData* frame);
WRAPPER_EXPORT int32_t GetDtsPts(TVideoData* data, int32_t streamIndex, int64_t* dts,
                                 int64_t* pts);
WRAPPER_EXPORT int32_t GetDtsPts2(TVideoData* data, int32_t streamIndex, int64_t* dts,
                                  int64_t* pts);
WRAPPER_EXPORT int32_t GetAudioInfo(TVideoData* data, int32_t audioIndex, TAudioInfo* info);
WRAPPER_EXPORT int32_t OpenAudioStream(TVideoData* data, int32_t audioIndex);
WRAPPER_EXPORT void CloseAudioStream(TVideoData* data);
WRAPPER_EXPORT int32_t GetNextAudioFrame(TVideoData* data, uint8_t* buffer, int32_t* size);
WRAPPER_EXPORT int32_t AfterAudioSeek(TVideoData* data, int32_t notFirst);
WRAPPER_EXPORT int64_t GetCurrentPts(TVideoData* data, int32_t streamIndex);
WRAPPER_EXPORT void* CreateVideoFile(const char* name);
WRAPPER_EXPORT void* CreateAudioFile(const char* name);
WRAPPER_EXPORT void* CreateVideoAudioFile(const char* name);

#ifdef __cplusplus
}
#endif

#endif
