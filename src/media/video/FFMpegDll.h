// The player's binding to the video wrapper library: loads it at run time, opens media through
// the stream callbacks, derives a usable frame rate, frame count and container kind for each
// file, turns frame indices into seeks and decode steps and serves the audio of wrapper files.
//
// Threads: any thread may call. The unit's instance lock guards the shared binding and its count;
// the open lock serialises opening and closing files and audio streams. Decoding calls on one
// record come from the one thread that owns the record.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"
#include "media/streams/MusicTypes.h"
#include "media/wrapper/VideoWrapperApi.h"

namespace sp {

using PVideoData = TVideoData*;

enum class TAspectRatio : uint8_t { None = 0, Wide = 1, Standard = 2 };  // 16:9, 4:3

// Container kinds by the library's format name.
enum TContainerKind : uint8_t {
  kContainerOther = 0,
  kContainerAvi = 1,
  kContainerMatroska = 2,
  kContainerMp4 = 3,
  kContainerMpeg = 4,
  kContainerFlv = 5,
  kContainerMpegTs = 6,
  kContainerAsf = 7,
};

// The player's companion of one opened file, hung into the record.
struct TVideoDataEx {
  uint8_t Kind = kContainerOther;
  int64_t LastFrameNumber = -1;  // first picture of the interlace probe
  TRef<TRefObject> Owned;
  uint8_t AudioSeekMode = 0;  // 0 not chosen, 1 direct, 2 stepping, 3 stepping with pts check
  bool VariableFrameRate = false;
  int32_t Requested = -1;  // the frame cursor: index asked last
  int32_t Decoded = -1;    // and the number of the picture in the buffer
  bool SeekNext = false;   // the decoder was moved behind the cursor's back
};

// The library's entry points, in the order they are resolved.
struct TWrapperEntryPoints {
  decltype(&::OpenMediaFile) OpenMediaFile;
  decltype(&::OpenMediaFile2) OpenMediaFile2;
  decltype(&::CloseMediaFile) CloseMediaFile;
  decltype(&::AllocBuffer) AllocBuffer;
  decltype(&::AllocBufferWithData) AllocBufferWithData;
  decltype(&::FreeBuffer) FreeBuffer;
  decltype(&::ConvertFrame) ConvertFrame;
  decltype(&::GetNextVideoFrame) GetNextVideoFrame;
  decltype(&::SeekFile) SeekFile;
  decltype(&::GetFormatName) GetFormatName;
  decltype(&::Flush) Flush;
  decltype(&::FlushVideo) FlushVideo;
  decltype(&::GetFrameInfo) GetFrameInfo;
  decltype(&::GetDtsPts) GetDtsPts;
  decltype(&::GetDtsPts2) GetDtsPts2;
  decltype(&::GetAudioInfo) GetAudioInfo;
  decltype(&::OpenAudioStream) OpenAudioStream;
  decltype(&::CloseAudioStream) CloseAudioStream;
  decltype(&::GetNextAudioFrame) GetNextAudioFrame;
  decltype(&::AfterAudioSeek) AfterAudioSeek;
  decltype(&::GetCurrentPts) GetCurrentPts;
  decltype(&::CreateVideoFile) CreateVideoFile;
  decltype(&::CreateAudioFile) CreateAudioFile;
  decltype(&::CreateVideoAudioFile) CreateVideoAudioFile;
};

class TFFMpegDll : public TRefObject {
public:
  // Loads the library (DEFMPEGDLLPATH when the path is empty); TCommonException with an empty
  // message when it or any entry point is missing.
  static TFFMpegDll* CREATE(const std::u16string& path);

  // Nil when the library refuses the stream or it has neither video nor audio.
  PVideoData OPENSTREAM(const std::u16string& fileName, TStream* stream);
  void CLOSEFILE(PVideoData data);
  // The number of the picture in the frame after serving index `index`.
  int32_t GETFRAME(PVideoData data, int32_t index, TFrameData* frame, TWrapperSleepProc sleep,
                   bool flag);
  int32_t GETFRAMENUMBER(PVideoData data);
  int32_t CONVERT(PVideoData data, TFrameData* source, TFrameData* dest, int32_t sourceFormat,
                  int32_t destFormat);
  std::string GETFORMATNAME(PVideoData data);
  int32_t OPENAUDIOSTREAM(PVideoData data, int32_t index);
  void CLOSEAUDIOSTREAM(PVideoData data);
  int32_t GETNEXTAUDIOFRAME(PVideoData data);
  void AUDIOSEEK(PVideoData data, double ms);
  bool GETAUDIOINFO(PVideoData data, int32_t index, TAudioInfo& info);
  bool ISINTERLACED(PVideoData data, int32_t& fieldOrder);
  TAspectRatio GETASPECTRATIO(PVideoData data);

  const TWrapperEntryPoints& Api() const { return Entries; }

protected:
  void DISPOSE() override;

private:
  TFFMpegDll(void* library, const TWrapperEntryPoints& entries);
  void POSTOPEN(PVideoData data);
  int32_t DecodeOne(PVideoData data, TFrameData* frame, TWrapperSleepProc sleep);
  void SeekVideoToFrame(PVideoData data, int32_t frame);
  void SeekAudio(PVideoData data, double ms);

  void* Library;
  TWrapperEntryPoints Entries;
  // The library calls back into the stream wrapper as long as it is loaded.
  TRef<TStreamWrapperClass> Wrapper;
};

namespace FFMpegDll {

// The library used when none is named; the program sets it at start-up.
extern std::u16string DEFMPEGDLLPATH;

// Loads a shared library; nil when it cannot.
void* LOADLIBRARYW(const std::u16string& path);

// The shared binding, made on first use; every call takes a reference for the caller.
TFFMpegDll* GETVIDDLL(const std::u16string& path);
// Drops the caller's reference and clears its variable.
void RELEASEVIDDLL(TFFMpegDll*& dll);
// References held on the shared binding (the unit's own included); 0 when there is none.
int32_t SharedReferenceCount();

TContainerKind ContainerKindOf(const std::string& formatName);
// The frame of a time stamp in the video time base; -1 when it has none.
int64_t FrameNumberOf(const TVideoData& data, int64_t timeStamp);
// The frame rate rules applied after opening: variable-rate flag, snapping and frame count.
void SettleFrameRate(TVideoData& data, TVideoDataEx& ex);
TAspectRatio AspectRatioOf(int32_t width, int32_t height, int32_t sampleNum, int32_t sampleDen);

void InitUnit();
void DoneUnit();

}  // namespace FFMpegDll

}  // namespace sp
