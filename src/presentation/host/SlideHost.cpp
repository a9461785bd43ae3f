#include "presentation/host/SlideHost.h"

#include <cmath>
#include <mutex>
#include <string_view>

#include "base/streams/mvStream.h"
#include "imaging/bitmaps/SysBilinearUtils.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/generators/ButtonGenerator2.h"
#include "imaging/generators/MaskGenerator.h"
#include "imaging/generators/ShadowGenerator2.h"
#include "imaging/images/LoadCallback.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "imaging/text/mvGlyphCache.h"
#include "imaging/text/mvTextImage.h"
#include "imaging/text/mvTextProducer2.h"
#include "imaging/text/mvTextVectorizer.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/show/ProjectValueReaders.h"

namespace sp {

namespace {

// Serialises the generators that hosts share between threads: the button producers with their
// process-wide skin cache, the text producer and the mask generator.
std::recursive_mutex GeneratorLock;
// Guards every host's list of wrappers and the wrappers' link to it: a wrapper and its host may
// go on two threads at once.
std::mutex VideoHostsLock;

constexpr std::u16string_view TEXTIDPREFIX = u"Text: ";
constexpr std::u16string_view FILEMASKPREFIX = u"Mask: ";
constexpr std::u16string_view SLIDEEFFECTBUFFERPREFIX = u"SlideEffectBuffer";
constexpr std::u16string_view EFFECTRESOURCEPREFIX = u"EffectResource";
constexpr std::u16string_view TEXTWITHSIZEPREFIX = u"TextWithSize:";

// The greys of a sample picture: the ground and the text, and the band across it.
constexpr TFColorA SAMPLEGROUND = FCOLORA(170, 170, 170, 255);
constexpr TFColorA SAMPLEINK = FCOLORA(100, 100, 100, 255);

bool StartsWith(const std::u16string& name, std::u16string_view prefix) {
  return name.starts_with(prefix);
}

}  // namespace

// The length is read from the file, so it is bounded by the bytes that follow it before it
// sizes anything.
std::u16string READEXEGUID(TStream* stream) {
  if (!stream) return {};
  uint8_t lengthBytes[4];
  if (stream->READ(lengthBytes, 0, 4) != 4) return {};
  const int32_t length =
      static_cast<int32_t>(uint32_t(lengthBytes[0]) | uint32_t(lengthBytes[1]) << 8 |
                           uint32_t(lengthBytes[2]) << 16 | uint32_t(lengthBytes[3]) << 24);
  const int64_t left = stream->GETSIZE() - stream->GETPOSITION();
  if (length < 0 || int64_t(length) * 2 > left) return {};
  std::vector<uint8_t> bytes(size_t(length) * 2);
  if (length > 0 && stream->READ(bytes, 0, length * 2) != length * 2) return {};
  std::u16string text(size_t(length), u'\0');
  for (int32_t i = 0; i < length; ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return text;
}

TTesSlideHost::TTesSlideHost(TFileAccessor* accessor, bool ownsAccessor, std::u16string skinFolder,
                             TOnGetSize onGetSize, TOnGetCamera onGetCamera,
                             TOnGetProjSect onGetProjSect, TOnGetEffectResource onGetEffectResource)
    : SkinFolder(std::move(skinFolder)),
      OnGetSize(std::move(onGetSize)),
      OnGetCamera(std::move(onGetCamera)),
      OnGetProjSect(std::move(onGetProjSect)),
      OnGetEffectResource(std::move(onGetEffectResource)),
      FileAccessor(accessor),
      OwnsAccessor(ownsAccessor) {
  SP_ASSERT(static_cast<bool>(OnGetSize), "OnGetSize is not set");
  SP_ASSERT(static_cast<bool>(OnGetCamera), "OnGetCamera is not set");
  SP_ASSERT(static_cast<bool>(OnGetProjSect), "OnGetProjSect is not set");
  ButtonProducers = new TButtonProducerHost;
  ButtonProducers->OnLoadImage = [this](const std::u16string& name) { return FGETBTNBMP(name); };
  ButtonProducers->OnProgress = [this](TObject* sender, bool& stop) { ONPROGRESS(sender, stop); };
  MaskGenerator = new TMaskGenerator;
  MaskGenerator->OnProgress = [this](TObject* sender, bool& stop) { ONPROGRESS(sender, stop); };
  TextProducer = new TTextProducer;
  TextProducer->OnProgress = [this] {
    bool stop = false;
    ONPROGRESS(nullptr, stop);
    return stop;
  };
  if (FileAccessor) {
    LoadCallbackHandle = FileAccessor->GetSource()->REGISTERLOADCALLBACK(
        [this](TFileSource*, const std::u16string& name) { return OnLoadImageCallback(name); });
    ApplyStoredGuid();
  }
}

void TTesSlideHost::ApplyStoredGuid() {
  TRef<TStream> stream(FileAccessor->GETSTREAM(u"ExeGUID"));
  if (!stream || !GLYPHSTORAGE) return;
  const std::u16string guid = READEXEGUID(stream.get());
  if (!guid.empty()) GLYPHSTORAGE->SETGUID(guid);
}

void TTesSlideHost::DISPOSE() {
  // Unregistering first waits for a callback that is running, so nothing below is in use.
  FreeAndNil(LoadCallbackHandle);
  {
    std::lock_guard hold(GeneratorLock);
    FreeAndNil(ButtonProducers);
    FreeAndNil(MaskGenerator);
    FreeAndNil(TextProducer);
  }
  if (OwnsAccessor) FreeAndNil(FileAccessor);
  {
    // Wrappers still held by objects outlive the host: they no longer know it.
    std::lock_guard hold(VideoHostsLock);
    for (TExtractorWrapper* wrapper : VideoHosts) wrapper->ListedBy = nullptr;
    VideoHosts.clear();
  }
  TRefObject::DISPOSE();
}

// Plain names answer nil: the cache then decodes the file itself. Asking the accessor from here
// would bring the same name back to the cache while its entry is still loading.
TImage* TTesSlideHost::OnLoadImageCallback(const std::u16string& name) {
  if (StartsWith(name, BTNIDPREFIX)) return MakeButton(name);
  if (StartsWith(name, SHADOWIDPREFIX)) return MakeShadow(name);
  if (StartsWith(name, TEXTIDPREFIX)) return MakeText(name, {});
  if (StartsWith(name, TEXTPARTPREFIX)) {
    TRect part;
    std::u16string identifier;
    return STRINGTOTEXTPART(name, part, identifier) && StartsWith(identifier, TEXTIDPREFIX)
               ? MakeText(identifier, part)
               : nullptr;
  }
  if (StartsWith(name, FILEMASKPREFIX)) return MakeFileMask(name.substr(FILEMASKPREFIX.size()));
  if (StartsWith(name, MASKIDPREFIX)) return MakePresetMask(name);
  if (StartsWith(name, SLIDEEFFECTBUFFERPREFIX)) return MakeSlideEffectBuffer();
  if (StartsWith(name, EFFECTRESOURCEPREFIX)) return MakeEffectResource(name);
  if (StartsWith(name, TEXTWITHSIZEPREFIX)) return MakeSizedText(name);
  return nullptr;
}

// The button object loads its skin into the producer; a skin that did not load draws nothing.
TImage* TTesSlideHost::MakeButton(const std::u16string& name) {
  const TBtnParams params = STRINGTOBTNPARAMS(name);
  std::lock_guard hold(GeneratorLock);
  TButtonProducer* producer = GETBTNPROD(params.SkinName);
  if (!producer || !producer->Loaded) return nullptr;
  return producer->GETBTNBITMAP(params.State, params.Width, params.Hue, params.Saturation,
                                params.Lightness);
}

// A generator of its own per shadow: nothing shared, no lock.
TImage* TTesSlideHost::MakeShadow(const std::u16string& name) {
  TRef<TShadowGenerator> generator(
      new TShadowGenerator([this](TObject* sender, bool& stop) { ONPROGRESS(sender, stop); }));
  return generator->CREATESHADOW(STRINGTOSHADOWPARAMS(name), FileAccessor);
}

// The store renders the text on demand; a text that cannot be read answers nil, and the cache
// then shows its placeholder.
TImage* TTesSlideHost::MakeText(const std::u16string& name, const TRect& part) {
  if (!FileAccessor) return nullptr;
  TFileAccessor* accessor = FileAccessor;
  TRef<TTextBitmapStore> store;
  try {
    store.Reset(TTextBitmapStore::CREATE(
        name, [accessor](const std::u16string& file) { return accessor->GETSTREAM(file); },
        DEFLOADFILTER, part));
  } catch (const TCommonException&) {
    return nullptr;
  }
  return store ? new TImage(store.get()) : nullptr;
}

// A mask drawn in a picture of the show: its own alpha when it has one, otherwise alpha made
// from its colours.
TImage* TTesSlideHost::MakeFileMask(const std::u16string& fileName) {
  if (!FileAccessor) return nullptr;
  TRef<TImage> picture(FileAccessor->GETIMAGE(fileName));
  TBitmap* source = picture ? picture->GETORIGINALBITMAP() : nullptr;
  if (!source) return nullptr;
  const bool restoreAlpha = ISOPAQUEBITMAP(source);
  TBitmap* mask = CONVERTBITMAP(source, PF_BGRA8, TSysBitmap::CLASS());
  if (!mask) return nullptr;
  if (restoreAlpha) RESTOREALPHACHANNELBYRGB(mask);
  return ALLOCIMAGEFROMBITMAP(mask, true, std::u16string(FILEMASKPREFIX) + fileName);
}

TImage* TTesSlideHost::MakePresetMask(const std::u16string& name) {
  const TMaskParams params = STRINGTOMASKPARAMS(name);
  std::lock_guard hold(GeneratorLock);
  return MaskGenerator->CREATEMASK(params);
}

// Stands in for a custom transition's buffer, which attaches its texture to the picture's tags.
TImage* TTesSlideHost::MakeSlideEffectBuffer() {
  const TSize size = GETSLIDEVISIBLESIZE();
  if (!ISIMAGESIZEALLOWED(size.cx, size.cy) || size.cx <= 0 || size.cy <= 0) return nullptr;
  TSysBitmap* bitmap = ALLOCSYSBITMAP(size, PF_BGR8);
  if (!bitmap) return nullptr;
  return ALLOCIMAGEFROMBITMAP(bitmap, true, u"zaglushka for slide-effect buffer");
}

// The digit after the prefix chooses the resource; the rest of the name only makes it unique.
TImage* TTesSlideHost::MakeEffectResource(const std::u16string& name) {
  if (name.size() <= EFFECTRESOURCEPREFIX.size() || !OnGetEffectResource) return nullptr;
  const char16_t digit = name[EFFECTRESOURCEPREFIX.size()];
  if (digit < u'0' || digit > u'9') return nullptr;
  const TSize size = EffectResourceSize;
  if (size.cx <= 0 || size.cy <= 0 || !ISIMAGESIZEALLOWED(size.cx, size.cy)) return nullptr;
  TRef<TImage> resource(OnGetEffectResource(digit - u'0'));
  if (!resource || !resource->Store) return nullptr;
  auto* source =
      static_cast<TSysBitmap*>(resource->Store->GETBITMAP(0, PF_BGRA8, TSysBitmap::CLASS()));
  if (!source) return nullptr;
  TRef<TSysBitmap> resized(ALLOCSYSBITMAP(size, PF_BGRA8));
  if (!resized) return nullptr;
  BILINEARRESIZE32(SYSBITMAP2BITMAPPARAMS(source), SYSBITMAP2BITMAPPARAMS(resized.get()));
  TBitmap* picture = CONVERTBITMAP(resized.get(), PF_BGR8, TSysBitmap::CLASS());
  return picture ? ALLOCIMAGEFROMBITMAP(picture, true, u"effect resource") : nullptr;
}

// A grey sample of the given size with a darker band across its middle and the text, in the
// default font, centred in the upper half at the largest scale that fits 90 % of the width and
// 20 % of the height. The sizes come from the name: outside 1 .. the image limit there is none.
TImage* TTesSlideHost::MakeSizedText(const std::u16string& name) {
  TSize size{};
  const std::u16string text = STRING2TEXTANDSIZE(name, size);
  if (!SP_ASSERT(size.cx >= 1 && size.cy >= 1, "TextWithSize: size below 1")) return nullptr;
  if (!ISIMAGESIZEALLOWED(size.cx, size.cy)) return nullptr;
  TRef<TSysBitmap> picture(ALLOCSYSBITMAP(size, PF_BGR8));
  if (!picture) return nullptr;
  picture->FILLRECT(picture->BOUNDS(), SAMPLEGROUND);
  const int32_t band = static_cast<int32_t>(std::lround(size.cy * 0.02));
  const int32_t bandTop = (size.cy - band) / 2;
  picture->FILLRECT({0, bandTop, size.cx, bandTop + band}, SAMPLEINK);

  TRef<TImage> lettering;
  {
    std::lock_guard hold(GeneratorLock);
    TRef<TStringList> lines(new TStringList);
    lines->ADD(text);
    TextProducer->SETTEXT(ALLOCVECTORTEXT(DEFFONTPARAMS, lines.get()), true);
    if (TVectorText* vector = TextProducer->GetText()) {
      const TFloatSize natural = vector->GETBMPSIZE(1, TextProducer->LineSpacing);
      const double boxWidth = 0.9 * size.cx, boxHeight = 0.2 * size.cy;
      if (natural.Width > 0 && natural.Height > 0) {
        const double scale = boxWidth / boxHeight <= double(natural.Width) / natural.Height
                                 ? boxWidth / natural.Width
                                 : boxHeight / natural.Height;
        lettering.Reset(TextProducer->GETBITMAP(false, false, u"Text Zaglushka", ZERROPOINT, scale,
                                                SAMPLEGROUND, SAMPLEINK));
      }
    }
    TextProducer->SETTEXT(nullptr, false);
  }
  if (TBitmap* letters = lettering ? lettering->GETORIGINALBITMAP() : nullptr) {
    const TPoint at{(size.cx - letters->Width) / 2, (bandTop - letters->Height) / 2};
    picture->ASSIGNPIXELS(letters->BOUNDS(), letters, at, 0);
  }
  return ALLOCIMAGEFROMBITMAP(picture.Detach(), true, u"Sized Text Zaglushka");
}

TImage* TTesSlideHost::FGETBTNBMP(const std::u16string& name) {
  return FileAccessor ? FileAccessor->GETIMAGE(SkinFolder + name) : nullptr;
}

TButtonProducer* TTesSlideHost::GETBTNPROD(const std::u16string& skin) {
  std::lock_guard hold(GeneratorLock);
  return ButtonProducers->GETPRODUCER(skin);
}

TSize TTesSlideHost::GETSLIDEVISIBLESIZE() { return OnGetSize ? OnGetSize() : TSize{}; }

constinit THook<TAllocExtractorWrapperFunc> ALLOCEXTRACTORWRAPPER;

void TExtractorWrapper::DISPOSE() {
  {
    std::lock_guard hold(VideoHostsLock);
    if (ListedBy) ListedBy->FORGETVIDEOHOST(this);
  }
  TRefObject::DISPOSE();
}

TExtractorWrapper* TTesSlideHost::GETVIDEOHOST(const std::u16string& identifier) {
  std::lock_guard hold(VideoHostsLock);
  for (TExtractorWrapper* wrapper : VideoHosts) {
    // A wrapper whose last reference went is on its way out: the caller gets a new one. Its count
    // cannot fall to 0 meanwhile: the thread asking is the one that lets wrappers go.
    if (wrapper->Identifier == identifier && wrapper->GetRefCount() > 0) {
      sp::_ADDREF(wrapper);
      return wrapper;
    }
  }
  // Making one opens nothing: its file is given to it afterwards. Its first reference is the
  // caller's.
  TExtractorWrapper* wrapper = ALLOCEXTRACTORWRAPPER ? ALLOCEXTRACTORWRAPPER(this, identifier)
                                                     : new TExtractorWrapper(identifier);
  wrapper->ListedBy = this;
  VideoHosts.push_back(wrapper);
  return wrapper;
}

int32_t TTesSlideHost::VIDEOHOSTCOUNT() {
  std::lock_guard hold(VideoHostsLock);
  return static_cast<int32_t>(VideoHosts.size());
}

// Under VideoHostsLock.
void TTesSlideHost::FORGETVIDEOHOST(TExtractorWrapper* wrapper) {
  std::erase(VideoHosts, wrapper);
  wrapper->ListedBy = nullptr;
}

void TTesSlideHost::ONPROGRESS(TObject* sender, bool& abort) {
  if (!POLLLOADCALLBACK(sender)) abort = true;
}

}  // namespace sp
