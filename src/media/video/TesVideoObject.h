// The video show object: a project-text object of class "Video" that shows the frames of a clip
// (a video file or an animated GIF) with optional crop, border, shadow, chroma key,
// deinterlacing and colour grading, animated by key frames like every other object. Its frames
// come from a TExtractorWrapper of this unit, which opens the file as a frame source and owns
// the decode-ahead extractor; the slide host shares one wrapper between all objects that show
// the same clip in the same pass of the show. A "VideoClip" block of the "Tracks" section
// (TVideoClip2) gives the timing of a clip that spans several slides.
//
// Threads: objects, wrappers and clips are built and preloaded on the slide loader's thread and
// drawn on the engine thread; the wrapper's once-only flags are set under its own lock because
// both threads reach them. Frames are decoded on the extractor's activity thread. The factory
// and main-object hooks are set during unit start-up only.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/generators/ShadowGenerator2.h"
#include "media/video/TesVideoExtractor.h"
#include "media/video/mvVideoSource.h"
#include "presentation/host/SlideHost.h"
#include "presentation/objects/ImageObject.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {

class TTesVideo;
class TVideoClip2;

// Deinterlace types of "DeinterlaceType".
enum : uint8_t { dtAuto = 0, dtWave = 1, dtBobEven = 2, dtBobOdd = 3 };

struct TChromaKeyParams {
  bool Enabled = false;
  float KeyColor[3] = {0, 0, 0};
  float Tolerance = 0;
};

namespace TesVideoObject {

// The media side of the host's shared video source: the opened frame source, its extractor,
// the frame lent out to the objects that draw it and the clips that use it.
class TExtractorWrapper : public sp::TExtractorWrapper {
 public:
  enum : uint8_t { osOpen = 0, osNotVideo = 1, osNotFound = 2 };

  TExtractorWrapper(TTesSlideHost* host, const std::u16string& identifier);

  // Opens the file when the name differs from the last one: from the container, or from the
  // disk next to the show with LoadFromDisk; a previous extractor is cleared and released.
  void SETFILENAME(const std::u16string& name);
  // Frame count / frame rate in ms; 0 without a source.
  double GETSRCDURATION();
  void FRAMEINDEX2TIMEBEGINEND(int32_t index, double& begin, double& end);
  // Gives the extractor two pictures made by the drawer, once per source; true when it did.
  bool NEEDYUV(TDeviceDrawer* drawer);
  // Asks the extractor for the frame of time (video ms): once per source unless forced; a forced
  // ask waits (boundedly) until the frame is there.
  void PRELOAD(double time, bool force);
  // The frame for time, lent until RELEASEVIDEOITEM; every call counts one more holder. No
  // picture while none holds a decoded frame yet; the frame for time then stays the one asked
  // for. Engine thread only.
  const TVideoItem& GETVIDEOITEM(double time, double displayRate);
  void RELEASEVIDEOITEM();

  TFrameSource* GetSource() const { return Source.get(); }
  TTesVideoExtractor* GetExtractor() const { return Extractor.get(); }

  // Not owned.
  TTesSlideHost* Host = nullptr;
  // The identifier without its pass number.
  std::u16string ClipIdent;
  std::u16string FileName;
  bool LoadFromDisk = false;
  uint8_t OpenState = osNotFound;
  // Engine thread only.
  TVideoItem Lent;
  int32_t Holders = 0;
  // The clip objects of the objects that use the wrapper (owned).
  std::vector<TRef<TVideoClip2>> Clips;

 protected:
  void DISPOSE() override;

 private:
  void DropExtractor();

  TRef<TFrameSource> Source;
  TRef<TTesVideoExtractor> Extractor;
  // Guards the once-only flags: the slide loader's preload and the engine's draw both set them.
  std::mutex OnceLock;
  bool YUVGiven = false;
  bool ExtractionStarted = false;
  bool HasName = false;
};

}  // namespace TesVideoObject

// A video spanning slides: a "VideoClip" block of the "Tracks" section.
class TVideoClip2 : public TRefObject {
 public:
  // Joins the wrapper's list of clips, which holds it.
  TVideoClip2(TesVideoObject::TExtractorWrapper* wrapper, TTesSlideHost* host);

  // Reads the block as it stands and gives the file to the wrapper; times is the project's
  // "Times" section (nil when absent).
  void LOADFROMINI(TIniList* block, TIniList* times);
  // Writes the keys back into the block read last (the editing side).
  void SAVETOINI();
  // Opens another file in the wrapper, applies start and duration again, writes the block.
  void SETFILENAME(const std::u16string& name);
  void SETLOADFROMDISK(bool value);
  // Clamped into [0, source duration] (any other value: the source duration); writes the block
  // when the value changes.
  void SETDURATION(double value);
  // Clamped into [0, source duration] (any other value: 0); writes the block on a change.
  void SETSTARTVIDEOTIME(double value);

  // Not owned.
  TesVideoObject::TExtractorWrapper* Wrapper = nullptr;
  TTesSlideHost* Host = nullptr;
  TIniList* Block = nullptr;
  std::u16string Guid;
  std::u16string FileName;
  bool LoadFromDisk = false;
  double Duration = 0;
  double StartTESTime = 0;
  double StartVideoTime = 0;
  double FPSMultiplier = 1;
  std::u16string Caption;
  int32_t StartSlideIdx = 0;
  bool Mute = false;
  std::u16string MasterID;
  // Show ms of the clip's first slide.
  double ShowStart = 0;
};

class TTesVideo : public TTesObject {
 public:
  using TTesObject::TTesObject;

  std::u16string ClipGUID;
  // Not owned (the wrapper's list holds it); nil without a clip.
  TVideoClip2* Clip = nullptr;
  // The object's own timing, used without a clip (ms, and the speed factor).
  double Duration = 10000;
  double StartTESTime = 0;
  double StartVideoTime = 0;
  double FPSMultiplier = 1;
  bool Mute = false;
  std::u16string FileName;
  bool LoadFromDisk = false;
  TRef<TesVideoObject::TExtractorWrapper> Wrapper;
  // The frame held between drawing and PERFORMENDDRAW.
  TVideoItem Held;
  bool Holding = false;
  // The last draw found no decoded frame to show.
  bool FrameMissed = false;
  // The rate at which the next frame is asked for.
  double DisplayRate = 60;
  bool AntialiasedBorder = true;
  TFColorA ProfiledBorderColor = CLA_WHITE;
  // The shown part of the frame in luma pixels, and where it starts inside the own rectangle.
  TFloatRect PictureRect{};
  TFloatPoint BorderOffset{};
  // The size the frame, the border and the pixel aspect give the object.
  TFloatSize NaturalSize{};
  double PixelAspect = 1;
  uint8_t DeinterlaceType = dtAuto;
  bool WaitForConvert = false;
  TChromaKeyParams ChromaKey;
  int32_t ImageIndex = NOIMAGEINDEX;
  double SourceDuration = 0;
  TRef<TImage> Placeholder;
  TRef<TShadow> Shadow;
  TRef<TSysBitmap> VideoProfile;

  void INITPARAMS() override;
  void READPARAMS(TTesObjectProps* props, bool reload) override;
  void INTERNALDRAW(TDeviceDrawer* drawer) override;
  TSysBitmap* GETEMBEDDEDPROFILE() override;
  void INTERNALSETTIME(double t, bool recurse) override;
  TSize GETORIGSIZE() override;
  void PRELOADEX(TDeviceDrawer* drawer, double t) override;
  void PERFORMENDDRAW(TDeviceDrawer* drawer) override;

  void SETFILENAME(const std::u16string& name);
  void SETDURATION(double value);
  void SETSTARTVIDEOTIME(double value);
  void SETLOADFROMDISK(bool value);
  void SETBORDERPARAMS(const TBorderParams& value);
  void SETCHRPARAMS(const TChromaKeyParams& value);
  void SETANTIALIASE(bool value);
  double GETDURATION() const;
  double GETSTARTTESTIME() const;
  double GETFPSMULTIPLIER() const;
  double GETSTARTVIDEOTIME() const;
  std::u16string GETFILENAME() const;
  // Slide-local ms to the video ms shown then.
  double LOCALTIME2EXTRACTORTIME(double t);
  // The video ms of the props' current time.
  double GETTIMEFOREXTRACTOR();
  // 0 the whole frame, 1 or 2 a field, for video time te and the frame's time span.
  uint8_t FIELDCHOICE(double te, double begin, double end) const;
  // Size, crop and pixel aspect from the open source.
  void UPDATESIZECROPASPECT();

 protected:
  void DISPOSE() override;

 private:
  void NewWrapper();
  void NEEDSHADOW();
  void ReleaseHeld();
};

// The factory link: type Video makes a TTesVideo, every other type goes to the previous link.
TTesObject* CREATEVIDEOOBJ(TTesObjectType type, TTesObject* parent, TTesObjectProps* props);
// A TTesVideo (exactly) with "ImageIndex" set: its file name and, with an open source, its frame
// size; otherwise the previous finder's answer.
TTesObject* FINDMAINVIDEO(TTesObject* object, std::u16string& fileName, TSize& size);

namespace TesVideoObject {
void InitUnit();
void DoneUnit();
}  // namespace TesVideoObject

}  // namespace sp
