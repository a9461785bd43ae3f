/*
 * Connects the video objects of a slide to a decoder and draws their pictures. READPARAMS picks
 * the wrapper whose identifier fits the clip or object, then hands over the file name, which opens
 * the frame source and its extractor. INTERNALDRAW supplies pictures for the cache, turns slide
 * time into video time, borrows the nearest decoded picture and draws it; PERFORMENDDRAW gives
 * that picture back. When an object belongs to a clip, the clip's values take the place of its own
 * and edits go to the clip's INI block. A borrowed picture must go back before the object changes
 * or loses its wrapper.
 */
#include "media/video/TesVideoObject.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "base/text/wpTypes.h"
#include "base/threads/mvMonitors.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/images/mvImage.h"
#include "presentation/drawing/ColorGradeTexture.h"
#include "presentation/drawing/YUVImage.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/show/ProjectClips.h"
#include "presentation/show/ProjectValueReaders.h"

namespace sp {
namespace {

// The hooks found by InitUnit. Requests the first two functions here do not serve go on to them,
// and DoneUnit puts all three back.
TObjFunc PrevObjFunc = nullptr;
TFindMainObjectFunc PrevFindMain = nullptr;
TAllocExtractorWrapperFunc PrevAllocWrapper = nullptr;

// The value when it lies in [0, limit], else the fallback.
double Clamped(double value, double limit, double fallback) {
  // NaN fails both comparisons and takes the fallback too. The value is not moved to the nearer
  // bound: with limit 8000, a 9000 becomes 8000 for a duration but 0 for a start time, as each
  // caller's fallback says.
  return value >= 0 && value <= limit ? value : fallback;
}

// Only NaN takes the fallback; a caller that cannot use an infinite result has to test for it, as
// READPARAMS does for the border width.
float Single(double value, float fallback) {
  return std::isnan(value) ? fallback : CLAMPTOSINGLE(value);
}

// Nil for a nil wrapper and for one of another class, so callers have to test the result.
TesVideoObject::TExtractorWrapper* WrapperOf(sp::TExtractorWrapper* wrapper) {
  return dynamic_cast<TesVideoObject::TExtractorWrapper*>(wrapper);
}

sp::TExtractorWrapper* AllocWrapper(TTesSlideHost* host, const std::u16string& identifier) {
  return new TesVideoObject::TExtractorWrapper(host, identifier);
}

// Visits the object itself before its children and does nothing for nil. The child lists are being
// iterated while visit runs, so visit must not add or remove objects.
void ForEachVideo(TTesObject* object, const std::function<void(TTesVideo*)>& visit) {
  if (!object) return;
  if (auto* video = dynamic_cast<TTesVideo*>(object)) visit(video);
  for (TTesObject* child : object->Items) ForEachVideo(child, visit);
}

}  // namespace

// ---- TExtractorWrapper

namespace TesVideoObject {

// Identifier keeps the cycle number, which tells repetitions of a slide apart; ClipIdent is the
// same text without it.
TExtractorWrapper::TExtractorWrapper(TTesSlideHost* host, const std::u16string& identifier)
    : sp::TExtractorWrapper(identifier),
      Host(host),
      ClipIdent(REMOVECYCLENUMBERFROMCLIPIDENT(identifier)) {}

// The extractor goes first: its thread may be inside the source's GETFRAME until CLEAR has joined
// it.
void TExtractorWrapper::DISPOSE() {
  DropExtractor();
  Source.Reset();
  Clips.clear();
  sp::TExtractorWrapper::DISPOSE();
}

// The lent picture goes back first because CLEAR detaches OnUpdate only from cached pictures; one
// left outside would keep a callback into an extractor that is gone.
void TExtractorWrapper::DropExtractor() {
  if (Extractor) {
    if (Lent.Image) Extractor->RELEASEITEM(Lent);
    Extractor->CLEAR();
  }
  Lent.CLEAR();
  Holders = 0;
  Extractor.Reset();
}

// The same name again keeps the open source, with its decoded pictures. HasName lets a first call
// with an empty name through, so that OpenState gets set. LoadFromDisk is read here and must be
// set before the call.
void TExtractorWrapper::SETFILENAME(const std::u16string& name) {
  if (HasName && name == FileName) return;
  HasName = true;
  FileName = name;
  TFileAccessor* accessor = Host ? Host->GetFileAccessor() : nullptr;
  std::u16string found = name;
  const bool onDisk = accessor && !name.empty() && accessor->FINDDIRECTFILE(found);
  TStream* stream = nullptr;
  if (accessor && !name.empty()) {
    try {
      stream = LoadFromDisk ? accessor->GETSTREAMDIRECT(name) : accessor->GETSTREAM(name);
    } catch (...) {
      // A stream that fails to open counts as none and ends as osNotFound below.
      stream = nullptr;
    }
  }
  // The old decoder is gone before the new source opens, so a name that cannot be opened leaves
  // neither source nor extractor.
  DropExtractor();
  Source.Reset();
  TFrameSource* source = stream ? OPENVIDEO(stream, true, onDisk ? found : name) : nullptr;
  {
    std::lock_guard hold(OnceLock);
    // The new extractor starts with an empty cache: NEEDYUV has to supply pictures again, and the
    // first plain PRELOAD has to get through.
    YUVGiven = false;
    ExtractionStarted = false;
  }
  if (!source) {
    // A stream that no opener takes is not a video; no stream means not found.
    // TTesVideo::SETFILENAME picks its error picture by this.
    OpenState = stream ? osNotVideo : osNotFound;
    return;
  }
  OpenState = osOpen;
  Source.Reset(source);
  // With ownsSource false the extractor adds a reference of its own, so Source here and the
  // extractor each hold the source.
  Extractor.Reset(new TTesVideoExtractor(source, false));
}

double TExtractorWrapper::GETSRCDURATION() {
  // The negated test also turns away a NaN rate. 250 frames at 25 per second give 10000 ms.
  if (!Source || !(Source->Params.FramesPerSecond > 0)) return 0;
  return Source->Params.FrameCount / Source->Params.FramesPerSecond * 1000.0;
}

void TExtractorWrapper::FRAMEINDEX2TIMEBEGINEND(int32_t index, double& begin, double& end) {
  // Without an extractor both stay 0. Otherwise the span is centred on the frame's time: frame 10
  // at 25 per second covers 380 to 420 ms.
  begin = end = 0;
  if (Extractor) Extractor->FRAMEINDEX2TIMEBEGINEND(index, begin, end);
}

// True only for the call that supplied pictures. The flag is taken under the lock before anything
// is allocated, so two callers cannot both fill the cache.
bool TExtractorWrapper::NEEDYUV(TDeviceDrawer* drawer) {
  if (!drawer || !Extractor || !Source) return false;
  {
    std::lock_guard hold(OnceLock);
    if (YUVGiven) return false;
    YUVGiven = true;
  }
  const TVideoParams& params = Source->Params;
  int32_t pushed = 0;
  // Two pictures, so that the activity can decode into one while the other is lent out.
  for (int32_t i = 0; i < 2; ++i) {
    TRef<TYUVImage> image(drawer->ALLOCYUV(params.Width, params.Height, params.RGBA));
    if (!image) continue;
    // PUSHITEM takes its own reference; the one held by image ends with this round of the loop.
    Extractor->PUSHITEM(image.get());
    ++pushed;
  }
  if (pushed == 0) {
    // A drawer that could make none may be followed by one that can.
    std::lock_guard hold(OnceLock);
    YUVGiven = false;
  }
  return pushed > 0;
}

// A plain request gets through once per opened file, and not at all after a forced one, since
// GETITEM asks for the following frames itself. A forced request always gets through and waits up
// to PRELOADWAITMS.
void TExtractorWrapper::PRELOAD(double time, bool force) {
  if (!Extractor) return;
  {
    std::lock_guard hold(OnceLock);
    if (ExtractionStarted && !force) return;
    ExtractionStarted = true;
  }
  // Forced preloads come from a drawer that waits for exact frames.
  Extractor->PRELOAD(time, force);
}

// The first borrower takes a picture from the extractor; while it is out, later callers share it
// whatever time they ask for. The result refers to Lent, so callers copy it. Each call that
// returns an image needs exactly one RELEASEVIDEOITEM.
const TVideoItem& TExtractorWrapper::GETVIDEOITEM(double time, double displayRate) {
  if (Extractor && Holders == 0) {
    Extractor->GETITEM(Lent, displayRate, time);
    // A picture of a neighbouring frame is good enough; only lost content or no decoded frame
    // counts as stale.
    const bool stale = !Lent.Image || Lent.Image->Invalid.load() || Lent.Index < 0;
    if (stale && Lent.Image) {
      // It must go back before the preload: PRELOAD unmarks invalid pictures only within the
      // cache, and the activity needs a cached picture to decode into.
      Extractor->RELEASEITEM(Lent);
      Extractor->PRELOAD(time, true);
      Extractor->GETITEM(Lent, displayRate, time);
      // The wait is bounded, and a slow first decode outlasts it: a picture that holds no frame
      // yet would show whatever its planes held, so nothing is lent until one is decoded.
      if (Lent.Image && Lent.Index < 0) {
        Extractor->RELEASEITEM(Lent);
        // GETITEM has just asked for the frame after this one; a decoder still busy would take
        // that next and then idle, and the frame this draw needs would never come.
        Extractor->PRELOAD(time, false);
      }
    }
  }
  // An empty answer is not counted, so a caller that got no image must not release.
  if (Lent.Image) ++Holders;
  return Lent;
}

void TExtractorWrapper::RELEASEVIDEOITEM() {
  if (!SP_ASSERT(Holders > 0, "video frame released twice")) return;
  // Only the last borrower hands the picture back. With two objects showing it, the first release
  // takes Holders from 2 to 1 and the second returns it, which also empties Lent.
  if (--Holders == 0 && Extractor) Extractor->RELEASEITEM(Lent);
}

}  // namespace TesVideoObject

// ---- TVideoClip2

TVideoClip2::TVideoClip2(TesVideoObject::TExtractorWrapper* wrapper, TTesSlideHost* host)
    : Wrapper(wrapper), Host(host) {
  // The list takes its own reference, so the clip outlives the one its maker holds.
  if (wrapper) wrapper->Clips.push_back(TRef<TVideoClip2>::Share(this));
}

// Values go straight into the fields, not through the setters, so nothing is clamped to the
// source's length or written back while loading. A nil block leaves the former values but clears
// Block, which turns SAVETOINI off.
void TVideoClip2::LOADFROMINI(TIniList* block, TIniList* times) {
  Block = block;
  if (!block) return;
  auto key = [block](std::u16string_view name) { return block->FINDIDENT(name); };
  Guid = GETVALUE(key(u"ClipGUID"));
  LoadFromDisk = TOBOOL(key(u"LoadFromDisk"), false);
  FileName = GETVALUE(key(u"FileName"));
  Duration = TOFLOAT(key(u"Duration"), 0);
  StartVideoTime = TOFLOAT(key(u"StartVideoTime"), 0);
  StartTESTime = TOFLOAT(key(u"StartTESTime"), 0);
  FPSMultiplier = TOFLOAT(key(u"FPSMultiplier"), 1);
  Caption = GETVALUE(key(u"ClipCaption"));
  StartSlideIdx = TOINT(key(u"StartSlideIdx"), 0);
  Mute = TOBOOL(key(u"Mute"), false);
  MasterID = GETVALUE(key(u"MasterID"));
  // The show time at which the clip's start slide begins: index 3 reads "opt_synchpos3". Index 0
  // or a missing Times section gives 0. LOCALTIME2EXTRACTORTIME uses it to run one clip on across
  // slides.
  ShowStart = StartSlideIdx != 0 && times
                  ? TOFLOAT(times->FINDIDENT(u"opt_synchpos" + INTTOSTR(StartSlideIdx)), 0)
                  : 0;
  if (Wrapper) {
    // The flag goes first, as SETFILENAME chooses between GETSTREAMDIRECT and GETSTREAM by it.
    Wrapper->LoadFromDisk = LoadFromDisk;
    Wrapper->SETFILENAME(FileName);
  }
}

// The GUID is not written, since it only identifies the block, nor is ShowStart, which is derived
// from the Times section.
void TVideoClip2::SAVETOINI() {
  if (!Block) return;
  SETBOOL(Block->GETIDENT(u"LoadFromDisk"), LoadFromDisk);
  SETVALUE(Block->GETIDENT(u"FileName"), FileName);
  SETFLOAT(Block->GETIDENT(u"Duration"), Duration);
  SETFLOAT(Block->GETIDENT(u"StartVideoTime"), StartVideoTime);
  SETFLOAT(Block->GETIDENT(u"StartTESTime"), StartTESTime);
  SETFLOAT(Block->GETIDENT(u"FPSMultiplier"), FPSMultiplier);
  SETVALUE(Block->GETIDENT(u"ClipCaption"), Caption);
  SETINT(Block->GETIDENT(u"StartSlideIdx"), StartSlideIdx);
  SETBOOL(Block->GETIDENT(u"Mute"), Mute);
  SETVALUE(Block->GETIDENT(u"MasterID"), MasterID);
}

void TVideoClip2::SETFILENAME(const std::u16string& name) {
  if (name == FileName) return;
  FileName = name;
  if (Wrapper) {
    Wrapper->LoadFromDisk = LoadFromDisk;
    Wrapper->SETFILENAME(name);
  }
  // Both times are checked again against the new file's length. For a file of 8000 ms, a start of
  // 9000 becomes 0 and a duration of 10000 becomes 8000.
  SETSTARTVIDEOTIME(StartVideoTime);
  SETDURATION(Duration);
  SAVETOINI();
}

// Opens nothing by itself; the wrapper learns of the flag with the next LOADFROMINI or change of
// name.
void TVideoClip2::SETLOADFROMDISK(bool value) {
  if (value == LoadFromDisk) return;
  LoadFromDisk = value;
  SAVETOINI();
}

// Anything outside the source's length means the whole of it: with 10000 ms, both 12000 and -1
// give 10000, while 4000 stays. Without an open source the limit is 0, and so is the result.
void TVideoClip2::SETDURATION(double value) {
  const double limit = Wrapper ? Wrapper->GETSRCDURATION() : 0;
  const double clamped = Clamped(value, limit, limit);
  if (clamped == Duration) return;
  Duration = clamped;
  SAVETOINI();
}

void TVideoClip2::SETSTARTVIDEOTIME(double value) {
  const double limit = Wrapper ? Wrapper->GETSRCDURATION() : 0;
  // A start outside the source falls back to the beginning, not to the end.
  const double clamped = Clamped(value, limit, 0);
  if (clamped == StartVideoTime) return;
  StartVideoTime = clamped;
  SAVETOINI();
}

// ---- TTesVideo

void TTesVideo::INITPARAMS() {
  TTesObject::INITPARAMS();
  Duration = 10000;
  StartTESTime = 0;
  StartVideoTime = 0;
  FPSMultiplier = 1;
  DisplayRate = 60;
  Border = DEF_BORDERPARAMS;
  AntialiasedBorder = true;
  PixelAspect = 1;
  DeinterlaceType = dtAuto;
  // Marks an object that is not a main picture; FINDMAINVIDEO passes over it.
  ImageIndex = NOIMAGEINDEX;
}

void TTesVideo::DISPOSE() {
  // The picture goes back through the wrapper, so this comes before the wrapper's reference is
  // dropped.
  ReleaseHeld();
  Wrapper.Reset();
  Placeholder.Reset();
  Shadow.Reset();
  VideoProfile.Reset();
  TTesObject::DISPOSE();
}

// May be called at any time: Holding makes sure that one borrowing is released once. Wrapper must
// still be the one the picture came from.
void TTesVideo::ReleaseHeld() {
  if (!Holding) return;
  Holding = false;
  Held.CLEAR();
  if (Wrapper) Wrapper->RELEASEVIDEOITEM();
}

void TTesVideo::NewWrapper() {
  ReleaseHeld();
  Wrapper.Reset();
  // Clip points into the old wrapper's list without a reference of its own, so it must not outlast
  // that wrapper here.
  Clip = nullptr;
  TTesSlideHost* host = GETHOST();
  TTesSlide* slide = GETSLIDE();
  if (!host) return;
  const std::u16string guid = ClipGUID.empty() ? GETGUID() : ClipGUID;
  const std::u16string identifier = ADDCYCLENUMBERTOCLIPIDENT(guid, slide ? slide->Repetition : 0);
  // shared takes over the reference the host returns; Wrapper adds its own when the class fits and
  // otherwise stays nil.
  TRef<sp::TExtractorWrapper> shared(host->GETVIDEOHOST(identifier));
  if (auto* wrapper = WrapperOf(shared.get()))
    Wrapper = TRef<TesVideoObject::TExtractorWrapper>::Share(wrapper);
}

void TTesVideo::READPARAMS(TTesObjectProps* props, bool reload) {
  if (props) {
    auto key = [props](std::u16string_view name) { return props->FINDIDENT(name); };
    TTesSlideHost* host = GETHOST();
    TIniList* tracks = host && host->OnGetProjSect ? host->OnGetProjSect(u"Tracks") : nullptr;
    TIniList* times = host && host->OnGetProjSect ? host->OnGetProjSect(u"Times") : nullptr;
    ClipGUID = GETVALUE(key(u"ClipGUID"));
    TIniObject* clipBlock = ClipGUID.empty() ? nullptr : FINDVIDEOCLIPBYGUID(tracks, ClipGUID);
    // A GUID without a clip block counts as no clip, so the identifier below falls back to the
    // object's own GUID.
    if (!clipBlock) ClipGUID.clear();
    Mute = TOBOOL(key(u"Mute"), false);
    StartTESTime = TOFLOAT(key(u"StartTESTime"), 0);
    FPSMultiplier = TOFLOAT(key(u"FPSMultiplier"), 1);

    TTesSlide* slide = GETSLIDE();
    const std::u16string guid = ClipGUID.empty() ? GETGUID() : ClipGUID;
    // Built just as in NewWrapper. If the two differed, the comparison below would fail at each
    // reading and the file would be opened anew.
    const std::u16string identifier =
        ADDCYCLENUMBERTOCLIPIDENT(guid, slide ? slide->Repetition : 0);
    if (!Wrapper || Wrapper->Identifier != identifier) NewWrapper();
    Clip = nullptr;
    if (Wrapper && clipBlock) {
      for (const TRef<TVideoClip2>& clip : Wrapper->Clips)
        if (clip->Guid == ClipGUID || clip->Block == clipBlock) Clip = clip.get();
      if (!Clip) {
        // The wrapper's list holds the clip from now on.
        TRef<TVideoClip2> made(new TVideoClip2(Wrapper.get(), host));
        Clip = made.get();
      }
      // A clip already in the list is read again too, so changes in its block arrive here. This
      // also opens the file.
      Clip->LOADFROMINI(clipBlock, times);
    }

    if (!Clip) {
      // The order matters: the flag decides how the file is opened, and the duration and start
      // time are clamped to the length of the opened source.
      SETLOADFROMDISK(TOBOOL(key(u"LoadFromDisk"), false));
      SETFILENAME(GETVALUE(key(u"FileName")));
      SETDURATION(TOFLOAT(key(u"Duration"), 0));
      SETSTARTVIDEOTIME(TOFLOAT(key(u"StartVideoTime"), 0));
    } else {
      // The clip already has this name and returns at once; the call is made for the object's own
      // size and placeholder. The two times below are stored directly, because the setters would
      // pass them on to the clip.
      SETFILENAME(Clip->FileName);
      Duration = TOFLOAT(key(u"Duration"), 0);
      StartVideoTime = TOFLOAT(key(u"StartVideoTime"), 0);
    }

    // Collected in a local copy and set in one go, so that the object is measured at most once for
    // all border values.
    TBorderParams border = DEF_BORDERPARAMS;
    border.BorderOn = TOBOOL(key(u"EnableBorder"), DEF_BORDERPARAMS.BorderOn);
    border.CropOn = TOBOOL(key(u"EnableCrop"), DEF_BORDERPARAMS.CropOn);
    border.AspectOn = TOBOOL(key(u"EnableAspect"), DEF_BORDERPARAMS.AspectOn);
    const float borderWidth =
        Single(TOFLOAT(key(u"BorderWidth"), DEF_BORDERPARAMS.BorderWidth), 1.5f);
    border.BorderWidth = std::isfinite(borderWidth) ? borderWidth : DEF_BORDERPARAMS.BorderWidth;
    border.BorderColor = READRGBA(key(u"BorderColor"), DEF_BORDERPARAMS.BorderColor);
    const TDoubleRect crop = READFLOATRECT(key(u"CropRect"), {});
    border.CropLeft = Single(crop.Left, 0);
    border.CropTop = Single(crop.Top, 0);
    border.CropRight = Single(crop.Right, 0);
    border.CropBottom = Single(crop.Bottom, 0);
    border.AspectRatio = Single(TOFLOAT(key(u"Aspect"), 0), 0);
    SETBORDERPARAMS(border);
    const TFColor rgb{border.BorderColor.B, border.BorderColor.G, border.BorderColor.R};
    // The colour DRAWBORDERBOXES gets: converted from sRGB unless colour management is off, with
    // the alpha value carried over unchanged.
    ProfiledBorderColor =
        FCOLORTOFCOLORA(DISABLECOLORMANAGEMENT.load() ? rgb : SRGB2PROFILECOLOR(nullptr, rgb),
                        border.BorderColor.A);
    SETANTIALIASE(TOBOOL(key(u"AntialiasedBorder"), true));
    DeinterlaceType = static_cast<uint8_t>(
        SELECT(key(u"DeinterlaceType"), {u"Auto", u"Wave", u"BobEven", u"BobOdd"}, true, dtAuto));
    WaitForConvert = TOBOOL(key(u"WaitForConvert"), false);
    TChromaKeyParams chroma;
    chroma.Enabled = TOBOOL(key(u"ChromaEnable"), false);
    const TDouble3DPoint keyColor = READ3DPOINT(key(u"Chromakey"), {});
    chroma.KeyColor[0] = Single(keyColor.X, 0);
    chroma.KeyColor[1] = Single(keyColor.Y, 0);
    chroma.KeyColor[2] = Single(keyColor.Z, 0);
    chroma.Tolerance = Single(TOFLOAT(key(u"ChromaDelta"), 0), 0);
    SETCHRPARAMS(chroma);
    ImageIndex = TOINT(key(u"ImageIndex"), NOIMAGEINDEX);
    const TSize frame = GETORIGSIZE();
    // Without an open source the size is 0 by 0, and the framing size in the properties is left
    // alone.
    if (frame.cx > 0 && frame.cy > 0) props->SETFRAMINGSIZE({float(frame.cx), float(frame.cy)});
  }
  TTesObject::READPARAMS(props, reload);
}

// ---- Setters

void TTesVideo::SETFILENAME(const std::u16string& name) {
  FileName = name;
  // Without a host no wrapper can be had; then only the name is kept.
  if (!Wrapper) NewWrapper();
  if (!Wrapper) return;
  if (Clip) {
    Clip->SETFILENAME(name);
  } else {
    Wrapper->LoadFromDisk = LoadFromDisk;
    Wrapper->SETFILENAME(name);
  }
  if (ImageIndex != NOIMAGEINDEX) {
    // The main picture's size decides the slide's layout: every video of the same file or
    // index is measured again with it.
    ForEachVideo(GETSLIDE(), [this](TTesVideo* video) {
      if (video == this || video->GETFILENAME() == GETFILENAME() || video->ImageIndex == ImageIndex)
        video->UPDATESIZECROPASPECT();
    });
    // Without a slide the walk above visits nothing, so the object has to measure itself.
    if (!GETSLIDE()) UPDATESIZECROPASPECT();
  } else {
    UPDATESIZECROPASPECT();
  }
  SourceDuration = Wrapper->GETSRCDURATION();
  if (Wrapper->OpenState != TesVideoObject::TExtractorWrapper::osOpen) {
    Placeholder.Reset(CREATEERRORBITMAP(
        name, Wrapper->OpenState == TesVideoObject::TExtractorWrapper::osNotVideo, true));
    // UPDATESIZECROPASPECT changes nothing without a source, so the error picture gives the size.
    if (Placeholder) SETSIZE({float(Placeholder->Params.Width), float(Placeholder->Params.Height)});
  } else {
    Placeholder.Reset();
  }
  ParamsModified = true;
}

void TTesVideo::SETDURATION(double value) {
  // The clip clamps and saves the value; the object's own field stays as it was, and the getters
  // read the clip's.
  if (Clip) {
    Clip->SETDURATION(value);
    return;
  }
  const double limit = Wrapper ? Wrapper->GETSRCDURATION() : 0;
  Duration = Clamped(value, limit, limit);
}

void TTesVideo::SETSTARTVIDEOTIME(double value) {
  if (Clip) {
    Clip->SETSTARTVIDEOTIME(value);
    return;
  }
  const double limit = Wrapper ? Wrapper->GETSRCDURATION() : 0;
  StartVideoTime = Clamped(value, limit, 0);
}

void TTesVideo::SETLOADFROMDISK(bool value) {
  if (Clip) Clip->SETLOADFROMDISK(value);
  LoadFromDisk = value;
}

void TTesVideo::SETBORDERPARAMS(const TBorderParams& value) {
  // Equal values return early and spare the new measurement and redraw.
  if (ISEQUALBORDERPARAMS(Border, value)) return;
  Border = value;
  ParamsModified = true;
  UPDATESIZECROPASPECT();
}

void TTesVideo::SETCHRPARAMS(const TChromaKeyParams& value) {
  ChromaKey = value;
  ParamsModified = true;
}

void TTesVideo::SETANTIALIASE(bool value) {
  if (AntialiasedBorder == value) return;
  AntialiasedBorder = value;
  ParamsModified = true;
}

// With a clip its values win in all five getters, so objects on the same clip agree on them.
double TTesVideo::GETDURATION() const { return Clip ? Clip->Duration : Duration; }
double TTesVideo::GETSTARTTESTIME() const { return Clip ? Clip->StartTESTime : StartTESTime; }
double TTesVideo::GETFPSMULTIPLIER() const { return Clip ? Clip->FPSMultiplier : FPSMultiplier; }
double TTesVideo::GETSTARTVIDEOTIME() const { return Clip ? Clip->StartVideoTime : StartVideoTime; }
std::u16string TTesVideo::GETFILENAME() const { return Clip ? Clip->FileName : FileName; }

TSize TTesVideo::GETORIGSIZE() {
  TFrameSource* source = Wrapper ? Wrapper->GetSource() : nullptr;
  return source ? TSize{source->Params.Width, source->Params.Height} : TSize{};
}

TSysBitmap* TTesVideo::GETEMBEDDEDPROFILE() {
  // Looked up until a table is found, which is then kept with a reference of its own until
  // DISPOSE.
  if (!VideoProfile && GETVIDEOGRADEPROFILE) {
    TFrameSource* source = Wrapper ? Wrapper->GetSource() : nullptr;
    const bool rgb = source && source->Params.RGBA;
    if (TSysBitmap* table = GETVIDEOGRADEPROFILE(rgb, nullptr))
      VideoProfile = TRef<TSysBitmap>::Share(table);
  }
  return VideoProfile.get();
}

// ---- Size, time and fields

void TTesVideo::UPDATESIZECROPASPECT() {
  TFrameSource* source = Wrapper ? Wrapper->GetSource() : nullptr;
  // Without a usable source the former size and rectangle stay.
  if (!source || source->Params.Width <= 0 || source->Params.Height <= 0) return;
  const double w = source->Params.Width, h = source->Params.Height;
  switch (source->Params.AspectKind) {
    case 1:
      // The width of a source pixel relative to its height. A 720 x 576 frame shown at 4:3 gives
      // 768 / 720, about 1.067; at 16:9 it is 1024 / 720, about 1.422.
      PixelAspect = (4.0 / 3.0 * h) / w;
      break;
    case 2:
      PixelAspect = (16.0 / 9.0 * h) / w;
      break;
    default:
      PixelAspect = 1;
  }
  // Zoom and position are neutralised in a copy; Border keeps its own values.
  TBorderParams border = Border;
  border.Zoom = 100;
  border.Position = {0, 0};
  float width = 0;
  PictureRect = GETFOOLPROOFRECT(border, {source->Params.Width, source->Params.Height},
                                 static_cast<float>(PixelAspect), width);
  // The picture's width is stretched by the pixel aspect, then the border is added on both sides:
  // 720 x 576 at 4:3 with a border of 2 gives 772 x 580.
  NaturalSize = {static_cast<float>(FLOATRECTWIDTH(PictureRect) * PixelAspect + 2 * width),
                 FLOATRECTHEIGHT(PictureRect) + 2 * width};
  SETSIZE(NaturalSize);
  BorderOffset = {width, width};
}

// Holds the start frame before the video begins, runs at m times speed, then holds the end.
// Without a clip, s = 1000, v = 500, m = 2 and d = 4000 run until 3000: t = 2000 gives 500 + 2 *
// 1000 = 2500, and t = 3500 gives 4500.
double TTesVideo::LOCALTIME2EXTRACTORTIME(double t) {
  const double s = GETSTARTTESTIME();
  const double m = GETFPSMULTIPLIER();
  const double d = GETDURATION();
  const double v = GETSTARTVIDEOTIME();
  double moved = s;
  if (Clip) {
    TTesSlide* slide = GETSLIDE();
    // The clip's start in this slide's time. A clip begun at show time 20000 with s = 0, on a
    // slide that starts at 30000, gives -10000: it is already 10 seconds in when the slide opens.
    moved = s + Clip->ShowStart - (slide ? slide->SlideStart : 0.0);
  }
  const double appear = Props ? Props->DeltaTime1 : 0.0;
  // Until the object has appeared the start frame holds, even if the running part has begun by
  // then.
  if (t < std::max(appear, s)) return v;
  if (t <= moved + d / m) return v + m * (t - moved);
  return v + d;
}

double TTesVideo::GETTIMEFOREXTRACTOR() {
  return LOCALTIME2EXTRACTORTIME(Props ? Props->Time : 0.0);
}

uint8_t TTesVideo::FIELDCHOICE(double te, double begin, double end) const {
  // The frame's span is split in the middle. For frame 10 at 25 per second, 380 to 420 ms,
  // dtBobEven gives 1 at 390 and 2 from 400 on; 0 picks no field.
  const bool firstHalf = te < (begin + end) * 0.5;
  TFrameSource* source = Wrapper ? Wrapper->GetSource() : nullptr;
  switch (DeinterlaceType) {
    case dtWave:
      return 0;
    case dtBobEven:
      return firstHalf ? 1 : 2;
    case dtBobOdd:
      return firstHalf ? 2 : 1;
    default:
      if (!source || !source->Params.Interlaced) return 0;
      // With the bottom field first this gives 2 and then 1, otherwise 1 and then 2.
      return source->Params.BottomFieldFirst == firstHalf ? 2 : 1;
  }
}

void TTesVideo::INTERNALSETTIME(double t, bool recurse) {
  TTesSlide* slide = GETSLIDE();
  const double start = slide ? slide->SlideStart : 0.0;
  // Compared before the base class is called with the new time. Setting the same time again does
  // not mark the object as modified.
  if (!Props || t != start + Props->Time) ParamsModified = true;
  TTesObject::INTERNALSETTIME(t, recurse);
}

// ---- Shadow and drawing

void TTesVideo::NEEDSHADOW() {
  if (!ShadowEnable || !(OrigSize.Width > 0) || !(OrigSize.Height > 0)) return;
  TShadowParams params;
  // The shadow belongs to the box inside the border offset, so that is taken off on both sides.
  params.CropRect = {0, 0, OrigSize.Width - 2 * BorderOffset.X,
                     OrigSize.Height - 2 * BorderOffset.Y};
  params.Margin = {0, 0};
  params.MarginAlpha = 255;
  params.Size = ShadowSize;
  params.SpreadIndex = ShadowSpreadIndex;
  params.AlphaFrom = 255;
  params.AlphaTo = 255;
  params.Direction = 8;
  params.MipLevel = 0;
  params.Is3D = Shadow3D;
  // Called on every visible draw, so the shadow is built again only when a parameter has changed.
  if (Shadow && Shadow->ISEQUALPARAMS(params)) return;
  Shadow.Reset();
  TTesSlideHost* host = GETHOST();
  TFileAccessor* accessor = host ? host->GetFileAccessor() : nullptr;
  if (accessor) Shadow.Reset(GETSHADOWBOX(params, accessor));
}

void TTesVideo::INTERNALDRAW(TDeviceDrawer* drawer) {
  const float opacity = GETOPACITY();
  if (!drawer || opacity == 0) return;
  const float w = OrigSize.Width, h = OrigSize.Height;
  // The shadow is drawn before the picture so that it lies beneath it.
  NEEDSHADOW();
  if (ShadowEnable && Shadow) {
    T3DPoint corners[4];
    GETAROUNDBOX3D(corners, 0);
    Shadow->DistanceScale = static_cast<float>(std::sqrt(std::fabs(double(w) * h)));
    Shadow->DRAWSHADOW(drawer, corners[0], ShadowProfiledColor,
                       CLAMPTOSINGLE(opacity * ShadowOpacity / 100.0), CLAMPTOSINGLE(ShadowAngle),
                       ShadowDistance, GET3DVECTOR(corners[0], corners[1]),
                       GET3DVECTOR(corners[0], corners[3]), {1, 1});
  }
  TFrameSource* source = Wrapper ? Wrapper->GetSource() : nullptr;
  if (!source) {
    if (Placeholder && w > 0 && h > 0) {
      const float pw = float(Placeholder->Params.Width), ph = float(Placeholder->Params.Height);
      // Scales the placeholder's pixels to the object's size. The centre shift is divided by the
      // same factor because the axes are multiplied by it: at s = 2 a shift of 200 is 100
      // placeholder pixels.
      const TFloatPoint s{pw > 0 ? w / pw : 1, ph > 0 ? h / ph : 1};
      TBitmapExtParams params = DEFBITMAPEXTPARAMS;
      params.Opacity = opacity;
      drawer->DRAWIMAGE(Placeholder.get(), Basis.Origin,
                        {-CenterShift.X / s.X, -CenterShift.Y / s.Y}, _3DVECTORSCALE(Basis.X, s.X),
                        _3DVECTORSCALE(Basis.Y, s.Y), params);
    }
    return;
  }
  Wrapper->NEEDYUV(drawer);
  const double te = GETTIMEFOREXTRACTOR();
  // A second draw before PERFORMENDDRAW uses the picture already held, so there is only one
  // borrowing to release.
  if (!Holding) {
    // A frame not presented as it is drawn (a snapshot, drawing ahead) shows the frame of its
    // time, not the nearest decoded one.
    if (!drawer->PRESENTSFRAME()) Wrapper->PRELOAD(te, true);
    const TVideoItem& item = Wrapper->GETVIDEOITEM(te, DisplayRate);
    if (item.Image) {
      // The copy has its own reference to the picture and keeps Wanted and Index for
      // PERFORMENDDRAW.
      Held = item;
      Holding = true;
    }
  }
  // Without a frame yet the object is drawn again, also when the show stands still.
  FrameMissed = !Holding;
  if (!Holding) return;
  // Leaving from here on keeps the picture held; PERFORMENDDRAW returns it all the same.
  if (!(NaturalSize.Width > 0) || !(NaturalSize.Height > 0)) return;
  const TFloatPoint s{w / NaturalSize.Width, h / NaturalSize.Height};
  if (!(s.X > 0) || !(s.Y > 0)) return;
  double begin = 0, end = 0;
  Wrapper->FRAMEINDEX2TIMEBEGINEND(Held.Index, begin, end);
  TVideoDrawParams params;
  params.Opacity = opacity;
  params.Antialias = AntialiasedBorder;
  params.Field = FIELDCHOICE(te, begin, end);
  params.SrcRect = PictureRect;
  params.ChromaKey = ChromaKey.Enabled;
  std::copy(std::begin(ChromaKey.KeyColor), std::end(ChromaKey.KeyColor), params.KeyColor);
  params.KeyTolerance = ChromaKey.Tolerance;
  params.ColorGrade = GETCOLORGRADE(drawer);
  const float aspect = static_cast<float>(PixelAspect);
  const TFloatPoint offset = Border.BorderOn ? BorderOffset : TFloatPoint{0, 0};
  // Converted into source pixels, as the axes passed to DRAWVIDEOOBJECT are scaled by s;
  // horizontally the pixel aspect is divided out as well.
  const TFloatPoint shift{(CenterShift.X + offset.X) / s.X, (CenterShift.Y + offset.Y) / s.Y};
  const TFloatPoint centre{PictureRect.Left - shift.X / aspect, PictureRect.Top - shift.Y};
  if (Border.BorderOn) {
    // Half of what the scaled picture leaves free, so the border grows with the object: w = 1544,
    // s.X = 2 and a picture 768 wide give (1544 - 1536) / 2 = 4.
    const TFloatSize border{(w - FLOATRECTWIDTH(PictureRect) * aspect * s.X) / 2,
                            (h - FLOATRECTHEIGHT(PictureRect) * s.Y) / 2};
    drawer->DRAWBORDERBOXES(Basis.Origin,
                            {w > 0 ? -CenterShift.X / w : 0.0f, h > 0 ? -CenterShift.Y / h : 0.0f},
                            border, OrigSize, ProfiledBorderColor, opacity, AntialiasedBorder);
  }
  drawer->DRAWVIDEOOBJECT(Held.Image.get(), Basis.Origin, centre,
                          _3DVECTORSCALE(Basis.X, s.X * aspect), _3DVECTORSCALE(Basis.Y, s.Y),
                          params);
}

void TTesVideo::PERFORMENDDRAW(TDeviceDrawer* drawer) {
  if (Holding) {
    TFrameSource* source = Wrapper ? Wrapper->GetSource() : nullptr;
    const double fps = source ? source->Params.FramesPerSecond : 0;
    // The distance tolerated between the frame wanted and the frame shown: 1 up to 60 frames per
    // second, 2 at 120. A picture farther off has the object drawn again. Held must be read before
    // ReleaseHeld empties it.
    const double step = std::ceil(fps / 60.0);
    if (std::abs(double(Held.Wanted) - double(Held.Index)) > step) ParamsModified = true;
    ReleaseHeld();
  }
  if (std::exchange(FrameMissed, false)) ParamsModified = true;
  TTesObject::PERFORMENDDRAW(drawer);
}

void TTesVideo::PRELOADEX(TDeviceDrawer* drawer, double t) {
  if (Wrapper && drawer && drawer->GETINITED()) {
    // Pictures first: the activity cannot decode until the cache holds one. The preload does not
    // wait.
    Wrapper->NEEDYUV(drawer);
    Wrapper->PRELOAD(LOCALTIME2EXTRACTORTIME(t), false);
  }
  TTesObject::PRELOADEX(drawer, t);
}

// ---- Factory and main object

TTesObject* CREATEVIDEOOBJ(TTesObjectType type, TTesObject* parent, TTesObjectProps* props) {
  if (type == otVideo) return TTesObject::CREATE<TTesVideo>(parent, props);
  // Other types go to the factory that was installed before; without one the answer is nil.
  return PrevObjFunc ? PrevObjFunc(type, parent, props) : nullptr;
}

TTesObject* FINDMAINVIDEO(TTesObject* object, std::u16string& fileName, TSize& size) {
  // Only this very class counts; objects of derived classes go to the previous finder.
  if (object && typeid(*object) == typeid(TTesVideo)) {
    auto* video = static_cast<TTesVideo*>(object);
    if (video->ImageIndex != NOIMAGEINDEX) {
      fileName = video->GETFILENAME();
      const TSize frame = video->GETORIGSIZE();
      // Without an open source the caller's size stays as it was, but the object is still the main
      // one.
      if (frame.cx > 0 && frame.cy > 0) size = frame;
      return object;
    }
  }
  return PrevFindMain ? PrevFindMain(object, fileName, size) : nullptr;
}

namespace TesVideoObject {

void InitUnit() {
  // Each hook is saved before it is replaced, so that the functions here can pass requests on.
  PrevObjFunc = OBJFUNC;
  OBJFUNC = CREATEVIDEOOBJ;
  PrevFindMain = FINDMAINOBJECT;
  FINDMAINOBJECT = FINDMAINVIDEO;
  PrevAllocWrapper = ALLOCEXTRACTORWRAPPER;
  ALLOCEXTRACTORWRAPPER = AllocWrapper;
}

void DoneUnit() {
  // Extractors of wrappers that went last may still be ending; hooks change only without them.
  WAITACTIVITIES(10000);
  // Puts back what InitUnit found, so a unit that hooked in later has to be done first, or its
  // hooks would be lost here.
  OBJFUNC = PrevObjFunc;
  FINDMAINOBJECT = PrevFindMain;
  ALLOCEXTRACTORWRAPPER = PrevAllocWrapper;
}

}  // namespace TesVideoObject

}  // namespace sp
