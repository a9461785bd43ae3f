// The per-show service of slides and show objects: the show's file accessor, the generators of
// pictures that are not files (named by identifiers whose prefix chooses the generator), the
// video sources shared per identifier and the owner's answers about the visible slide size, the
// camera and the project text.
//
// Threads: the host is made and freed by the engine's slide producer. OnLoadImageCallback runs on
// whichever thread asks the accessor for an uncached picture; the shared generators (button
// producers with their process-wide skin cache, the text producer, the mask generator) are used
// under one process-wide lock, because two threads may make two different pictures at once.
// GETVIDEOHOST is called by the thread that builds slides (the loader), which is also the one that
// frees them and with them the last holders of a wrapper. The host's list of wrappers is guarded by
// a lock of the unit, since at the player's end the host and the last wrappers may go on two
// threads. READEXEGUID only reads the stream it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"

namespace sp {

class TStream;
class TImage;
class TIniList;
class TFileAccessor;
class TCallbackHandle;
class TButtonProducerHost;
class TButtonProducer;
class TMaskGenerator;
class TTextProducer;

// A 32-bit length and that many UTF-16 characters from the stream's position. A length that is
// negative or larger than what the stream still holds, or a stream too short for the length,
// gives the empty text: the show then has no GUID.
std::u16string READEXEGUID(TStream* stream);

class TTesSlideHost;

// The shared video source of one identifier (the pass number, ":" and a GUID). The frame
// extraction behind it belongs to the media layer, which makes its own kind through
// ALLOCEXTRACTORWRAPPER; without that hook the host lists plain ones that only name themselves.
// The objects that show the clip hold it; the host only lists it, so it goes (and its decoder
// thread with it) when the last slide showing it goes, and leaves the host's list then.
class TExtractorWrapper : public TRefObject {
 public:
  explicit TExtractorWrapper(std::u16string identifier) : Identifier(std::move(identifier)) {}
  const std::u16string Identifier;

 protected:
  void DISPOSE() override;

 private:
  friend class TTesSlideHost;
  // The host whose list names the wrapper; nil once either has gone. Under the unit's lock.
  TTesSlideHost* ListedBy = nullptr;
};

// Makes the wrapper of an identifier for the host. Hook: set at unit initialisation only.
using TAllocExtractorWrapperFunc = TExtractorWrapper* (*)(TTesSlideHost* host,
                                                          const std::u16string& identifier);
extern constinit THook<TAllocExtractorWrapperFunc> ALLOCEXTRACTORWRAPPER;

using TOnGetSize = std::function<TSize()>;
using TOnGetCamera = std::function<T3DPoint()>;
using TOnGetProjSect = std::function<TIniList*(const std::u16string& name)>;
// The effect resource of that index, with a reference the caller releases; nil when there is none.
using TOnGetEffectResource = std::function<TImage*(int32_t index)>;
// Whether a show object is selected (an editing notion: the player sets none).
using TOnIsSelected = std::function<bool(TObject* object)>;

inline constexpr double DEFLOADIMAGESCALECOEFF = 1.3333;

class TTesSlideHost : public TRefObject {
 public:
  // Size, camera and project-section callbacks are mandatory (asserted). Registers the host with
  // the accessor's file source and applies the show's stored GUID to the glyph cache.
  TTesSlideHost(TFileAccessor* accessor, bool ownsAccessor, std::u16string skinFolder,
                TOnGetSize onGetSize, TOnGetCamera onGetCamera, TOnGetProjSect onGetProjSect,
                TOnGetEffectResource onGetEffectResource);

  // The generated picture of an identifier, with a reference the caller releases; nil for a
  // plain file name (the accessor's cache decodes it) and for a picture that cannot be made.
  TImage* OnLoadImageCallback(const std::u16string& name);
  // The accessor's picture of SkinFolder followed by name.
  TImage* FGETBTNBMP(const std::u16string& name);
  TButtonProducer* GETBTNPROD(const std::u16string& skin);
  TSize GETSLIDEVISIBLESIZE();
  // The wrapper of exactly that identifier, with one more reference for the caller: the one some
  // object still holds, or a new one.
  TExtractorWrapper* GETVIDEOHOST(const std::u16string& identifier);
  // How many wrappers are alive on this host: what a repeating show's test watches.
  int32_t VIDEOHOSTCOUNT();
  // Polls the process-wide load callback; sets abort when the load should stop.
  void ONPROGRESS(TObject* sender, bool& abort);

  TFileAccessor* GetFileAccessor() const { return FileAccessor; }

  std::u16string SkinFolder;
  double LoadImageScale = DEFLOADIMAGESCALECOEFF;
  // Written by the owner.
  TSize EffectResourceSize{};
  int32_t SlidesCount = 0;
  TOnGetSize OnGetSize;
  TOnGetCamera OnGetCamera;
  TOnGetProjSect OnGetProjSect;
  TOnGetEffectResource OnGetEffectResource;
  TOnIsSelected OnIsSelected;
  // The picture a viewport shows through its mask when its content object has no children;
  // written by the engine, not owned.
  TImage* ViewPortSource = nullptr;

 protected:
  void DISPOSE() override;

 private:
  TImage* MakeShadow(const std::u16string& name);
  TImage* MakeButton(const std::u16string& name);
  // A part that is not empty makes only that rectangle of the whole text picture.
  TImage* MakeText(const std::u16string& name, const TRect& part);
  TImage* MakeFileMask(const std::u16string& fileName);
  TImage* MakePresetMask(const std::u16string& name);
  TImage* MakeSlideEffectBuffer();
  TImage* MakeEffectResource(const std::u16string& name);
  TImage* MakeSizedText(const std::u16string& name);
  void ApplyStoredGuid();

  TFileAccessor* FileAccessor = nullptr;
  bool OwnsAccessor = false;
  TCallbackHandle* LoadCallbackHandle = nullptr;
  TButtonProducerHost* ButtonProducers = nullptr;
  TMaskGenerator* MaskGenerator = nullptr;
  TTextProducer* TextProducer = nullptr;
  // Every wrapper alive on this host, not held: a wrapper leaves it as it goes. Under the unit's
  // lock.
  std::vector<TExtractorWrapper*> VideoHosts;
  // Called by a wrapper as it goes.
  friend class TExtractorWrapper;
  void FORGETVIDEOHOST(TExtractorWrapper* wrapper);
};

}  // namespace sp
