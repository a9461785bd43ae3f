/*
 * Turns the names used in a show into streams and shared decoded pictures. A picture is asked for
 * first from the source's load callbacks, then decoded from the source's stream; real files get
 * there through the path modifiers and the loose-file search. Decoded pictures sit in one
 * process-wide cache by upper-cased name and source id, and an entry lives as long as a lookup or
 * a picture uses it. IMAGECS guards only that bookkeeping, while each entry's own lock covers its
 * decoding. InitUnit has to run before the cache is used.
 */
#include "presentation/files/mvTesFileAccessor2.h"

#include <algorithm>

#include "base/containers/mvHashLists.h"
#include "base/files/MVFILEUTILS.h"
#include "base/files/WPFILEUTILS.h"
#include "base/files/WPSYSTEMFOLDERS.h"
#include "base/log/wpLog.h"
#include "base/streams/mvStreamUtils.h"
#include "base/text/mvCaseFolding.h"
#include "base/text/mvStrings.h"
#include "base/text/mvUTF8.h"
#include "base/text/wpStringUtils.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/LoadCallback.h"
#include "imaging/text/mvTextProducer2.h"
#include "imaging/text/mvTextVectorizer.h"
#include "presentation/files/LooseFileNames.h"
#include "presentation/show/PresentationPaths.h"

namespace sp {

TFileAccessor* REALFILEACCESSOR = nullptr;

namespace mvTesFileAccessor2 {

// One cache entry: a picture of one name in one source.
class TImageHandle : public TRefObject {
 public:
  explicit TImageHandle(int32_t sourceId) : SourceId(sourceId) {}

  // Held while the picture decodes; guards Loaded, Store and Params until Loaded is set, after
  // which they never change.
  TRef<TSafeCriticalSection> Lock{new TSafeCriticalSection};
  // Set once LoadEntry has returned, with or without a picture, so threads that waited for the
  // lock do not decode again.
  bool Loaded = false;
  // One reference held; null when not even a placeholder could be made.
  TBitmapStore* Store = nullptr;
  TImageParams Params;
  // Part of the entry's identity, since two sources may hold different files under the same name.
  const int32_t SourceId;
  // Guarded by IMAGECS: the cache list holding the entry and the uses of the entry (the
  // lookups in progress and the pictures alive).
  TKeyItem* List = nullptr;
  // Starts at 1 for the lookup that creates the entry.
  int32_t Uses = 1;

 protected:
  void DISPOSE() override {
    FreeAndNil(Store);
    TRefObject::DISPOSE();
  }
};

}  // namespace mvTesFileAccessor2

using mvTesFileAccessor2::TImageHandle;
using mvTesFileAccessor2::TTesImage;

namespace {

// The image cache: upper-cased name -> the entries of that name, one per source.
THashList* IMAGECACHE = nullptr;
// Guards IMAGECACHE, its lists, every entry's List and Uses, and gImagesCount.
TSafeCriticalSection* IMAGECS = nullptr;
// Atomic although it is written under IMAGECS, because IMAGESCOUNT and DoneUnit read it without
// that lock.
std::atomic<int32_t> gImagesCount{0};
// Only counts up, so entries that outlive their source are not taken for those of a later one.
std::atomic<int32_t> gNextSourceId{0};

constexpr int32_t kImageCacheBuckets = 9997;

std::mutex PATHMODLOCK;
// Guarded by PATHMODLOCK.
TPathModifiersList* PATHMODIFIERS = nullptr;

// The caller must already hold a use, through a lookup or a living picture; otherwise the entry
// could be freed before the count rises.
void AddUse(TImageHandle* handle) {
  TCriticalSectionHold hold(*IMAGECS);
  ++handle->Uses;
}

// The last use takes the entry out of the cache; the picture is freed outside the lock.
void ReleaseUse(TImageHandle* handle) {
  TImageHandle* dead = nullptr;
  {
    TCriticalSectionHold hold(*IMAGECS);
    if (--handle->Uses > 0) return;
    TKeyItem* list = handle->List;
    // Taken off the list under the same lock that LookUp searches with, so no lookup can find an
    // entry whose count has reached zero.
    list->REMOVE(handle);
    if (list->GetCount() == 0) Free(list);
    --gImagesCount;
    dead = handle;
  }
  Free(dead);
}

// The entry of the name in the source, with one use for the caller.
TImageHandle* LookUp(const std::u16string& key, int32_t sourceId) {
  TCriticalSectionHold hold(*IMAGECS);
  TKeyItem* list = IMAGECACHE->GETKEYITEM(key);
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    auto* handle = static_cast<TImageHandle*>(list->GETITEMS(i));
    if (handle->SourceId == sourceId) {
      // Counted before the lock is let go, so a release on another thread cannot free the entry in
      // between.
      ++handle->Uses;
      return handle;
    }
  }
  // Still empty here: decoding follows under the entry's own lock, so a slow picture does not hold
  // up lookups of others.
  auto* handle = new TImageHandle(sourceId);
  handle->List = list;
  list->ADD(handle);
  ++gImagesCount;
  return handle;
}

// The loaders' filter: the source's filter asked with the parameters of the picture.
TLoadFilter LoaderFilterOf(TFileSource* source) {
  if (!source->LoadFilter) return DEFLOADFILTER;
  // Captures a bare pointer, so the filter must not be called after the source is gone.
  return [source](const std::u16string& name) {
    TImageParams params;
    params.Name = name;
    return source->LoadFilter(params);
  };
}

TBitmapStore* DecodeFromSource(TFileSource* source, const std::u16string& name, bool& foundStream) {
  // Callbacks come first: a picture made by one of them hides a file of the same name.
  if (TImage* generated = source->LOADCALLBACKS(name)) {
    TBitmapStore* store = generated->Store;
    // Taken before the image is freed, as the image may hold the last reference to its store.
    _ADDREF(store);
    Free(generated);
    return store;
  }
  TStream* stream = source->GETSTREAM(name);
  if (!stream) return nullptr;
  // Set before decoding, so a file that is there but cannot be decoded is shown as "Image load
  // error:" and not as "Image not found".
  foundStream = true;
  return LOADSTORE(stream, name, true, LoaderFilterOf(source));
}

// Runs under the entry's lock. Params is filled before Store is set, and Store stays null only
// when both the decoding and the placeholder fail.
void LoadEntry(TImageHandle* handle, TFileSource* source, const std::u16string& name) {
  bool foundStream = false;
  TBitmapStore* store = nullptr;
  try {
    store = DecodeFromSource(source, name, foundStream);
  } catch (const std::exception& e) {
    // A picture that fails to load shows as the placeholder, whatever failed.
    LOG()->STR(u"Image load error: " + name + u": " + UTF8TOWIDESTRING(e.what()));
  }
  if (!store) {
    TRef<TImage> placeholder;
    try {
      placeholder.Reset(CREATEERRORBITMAP(name, foundStream, false));
    } catch (const std::exception&) {
      // Out of memory even for the placeholder: the object is left without a picture.
      LOG()->STR(u"Image placeholder not made: " + name);
    }
    store = placeholder ? placeholder->Store : nullptr;
    if (!store) return;
    // Keeps the store alive after the placeholder image is released at the end of this block.
    _ADDREF(store);
  }
  // Set once before anyone else sees the store; it polls the process-wide callback and keeps
  // no pointer to an accessor that may go before the picture.
  {
    TCriticalSectionHold storeLock(store->GetLock());
    store->OnProgress = [](float) {
      POLLLOADCALLBACK(nullptr);
      return true;
    };
  }
  handle->Params = store->GetParams();
  // Set before the filter runs, so it sees the name as the first caller wrote it and not the
  // upper-cased key.
  handle->Params.Name = name;
  if (source->LoadFilter) source->LoadFilter(handle->Params);
  handle->Store = store;
}

}  // namespace

// Counts cache entries, not pictures: three living pictures of one name from one source count as
// 1.
int32_t IMAGESCOUNT() { return gImagesCount.load(); }

// ---- File sources

TFileSource::TFileSource()
    : Lock(new TSafeCriticalSection),
      CallbacksLock(new TSafeCriticalSection),
      SourceId(++gNextSourceId) {}

void TFileSource::DISPOSE() {
  {
    TCriticalSectionHold hold(*CallbacksLock);
    // The handles are not freed here; a null Source tells their own DISPOSE that there is no list
    // left to leave.
    for (TCallbackHandle* handle : LoadCallbacks) handle->Source = nullptr;
    LoadCallbacks.clear();
  }
  TRefObject::DISPOSE();
}

// Lock covers only the opening of the stream. A stream is wrapped in a window over its whole
// length, which polls the load callback while it is read, unless streams report progress
// themselves.
TStream* TFileSource::GETSTREAM(const std::u16string& name) {
  TStream* stream = nullptr;
  {
    TCriticalSectionHold hold(*Lock);
    stream = GETSTREAMINT(name);
  }
  if (!stream || STREAMSREPORTPROGRESS()) return stream;
  TPartialStream* window = nullptr;
  try {
    window = new TPartialStream(stream, 0, stream->GETSIZE(), true);
  } catch (...) {
    // Without a window nobody else holds the stream, so it is freed before the exception goes on.
    Free(stream);
    throw;
  }
  window->SETPROGRESSCALLBACK(POLLSTREAMPROGRESS, STREAMPROGRESSSTEP);
  return window;
}

void POLLSTREAMPROGRESS(TPartialStream* sender) { POLLLOADCALLBACK(sender); }

void TFileSource::STREAMACCESSCALLBACK(TStream* stream) { POLLLOADCALLBACK(stream); }

// Asks the callbacks in the order of registration, outside the list lock; the first image ends the
// search.
TImage* TFileSource::LOADCALLBACKS(const std::u16string& name) {
  // Every listed handle is marked running before the list lock is let go; each is marked ended
  // once asked or skipped, even when a callback throws.
  struct TCalls {
    std::vector<TCallbackHandle*> Handles;
    size_t Ended = 0;
    ~TCalls() {
      for (; Ended < Handles.size(); ++Ended) Handles[Ended]->ENDCALL();
    }
  } calls;
  {
    TCriticalSectionHold hold(*CallbacksLock);
    calls.Handles = LoadCallbacks;
    for (TCallbackHandle* handle : calls.Handles) handle->BEGINCALL();
  }
  for (; calls.Ended < calls.Handles.size(); ++calls.Ended) {
    TCallbackHandle* handle = calls.Handles[calls.Ended];
    TImage* image = handle->Callback(this, name);
    handle->ENDCALL();
    if (image) {
      // This call has already ended, so the destructor must skip it: if the second of three
      // callbacks answers, Ended becomes 2 and only the third is still to be ended.
      ++calls.Ended;
      return image;
    }
  }
  return nullptr;
}

// The list keeps a bare pointer; freeing the handle is what ends the registration.
TCallbackHandle* TFileSource::REGISTERLOADCALLBACK(TSourceLoadCallback callback) {
  auto* handle = new TCallbackHandle(this, std::move(callback));
  TCriticalSectionHold hold(*CallbacksLock);
  LoadCallbacks.push_back(handle);
  return handle;
}

// Shares the source's lock and not the source itself, so the lock still exists when the handle is
// freed after the source.
TCallbackHandle::TCallbackHandle(TFileSource* source, TSourceLoadCallback callback)
    : Lock(TRef<TSafeCriticalSection>::Share(source->CallbacksLock.get())),
      Source(source),
      Callback(std::move(callback)) {}

// Called under CallbacksLock, which DISPOSE takes before it waits, so no call can start once the
// handle is off the list.
void TCallbackHandle::BEGINCALL() {
  std::lock_guard hold(CallsGuard);
  ++RunningCalls;
}

void TCallbackHandle::ENDCALL() {
  std::lock_guard hold(CallsGuard);
  // Notified while CallsGuard is held, so a waiting DISPOSE cannot go on and destroy the condition
  // variable in the middle of the notification.
  if (--RunningCalls == 0) CallsEnded.notify_all();
}

// Leaves the source's list first, then waits for running calls without holding the list lock. A
// callback must not free its own handle, because the wait would be for that very call.
void TCallbackHandle::DISPOSE() {
  {
    TCriticalSectionHold hold(*Lock);
    if (Source) std::erase(Source->LoadCallbacks, this);
    Source = nullptr;
  }
  {
    std::unique_lock hold(CallsGuard);
    CallsEnded.wait(hold, [this] { return RunningCalls == 0; });
  }
  TRefObject::DISPOSE();
}

// A failed read and a negative result both come out as 0 bytes, which a reader sees as the end of
// the data.
int32_t TFileStreamEx::READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  try {
    return std::max(TFileStream::READ(buffer, offset, count), 0);
  } catch (const std::exception&) {
    return 0;
  }
}

// A missing name, a refused one and a failed opening all answer null, so callers have one case to
// test.
TFileStream* OPENLOOSEFILE(const std::u16string& name, const std::u16string& showFolder) {
  const std::u16string found = FINDSHOWFILE(name, showFolder);
  if (found.empty()) return nullptr;
  try {
    return new TFileStreamEx(found, 0, 2, 2);
  } catch (const std::exception&) {
    return nullptr;
  }
}

TStream* TRealFileSource::GETSTREAMINT(const std::u16string& name) {
  // "a.jpg|x" opens "a.jpg"; the shortened name has no '|' left, so this happens once.
  if (name.find(u'|') != std::u16string::npos) return GETSTREAMINT(REMPAR(name));
  // The folder limit applies to the expanded name: with a ShowFolder set, a "%styles%" file
  // outside it is not opened.
  return OPENLOOSEFILE(FILEPATHMODIFIER(name), ShowFolder);
}

// ---- The accessor

TFileAccessor::TFileAccessor(TFileSource* source) : Source(TRef<TFileSource>::Share(source)) {
  SP_ASSERT(source != nullptr, "TFileAccessor.Create - Source=nil");
}

// The filter gets only streams that come from the source; a stream from the fallback is returned
// as it comes.
TStream* TFileAccessor::GETSTREAM(const std::u16string& name) {
  TStream* stream = Source ? Source->GETSTREAM(name) : nullptr;
  if (stream && StreamFilter) StreamFilter(name, stream);
  if (!stream && StreamFallback) stream = StreamFallback(name);
  return stream;
}

// Tries the name as written, then with its modifiers expanded, then its last part alone under
// BasePath. The name is changed only on success.
bool TFileAccessor::FINDDIRECTFILE(std::u16string& name) const {
  const std::u16string& folder = Source->ShowFolder;
  std::u16string found = FINDSHOWFILE(name, folder);
  if (found.empty()) found = FINDSHOWFILE(FILEPATHMODIFIER(name), folder);
  if (found.empty() && !BasePath.empty()) {
    const size_t cut = name.find_last_of(u"\\/");
    // "pics\a.png" leaves "a.png", so subfolders are dropped; a name ending in a separator leaves
    // nothing to look for.
    const std::u16string filePart = cut == std::u16string::npos ? name : name.substr(cut + 1);
    if (!filePart.empty())
      found = FINDSHOWFILE(SMARTCONCATPATH(SLASHEDNAME(BasePath), filePart), folder);
  }
  if (found.empty()) return false;
  name = found;
  return true;
}

// Goes past the source's own lookup, the filter and the fallback; only the source's folder limit
// still applies.
TStream* TFileAccessor::GETSTREAMDIRECT(const std::u16string& name) {
  std::u16string found = name;
  if (!FINDDIRECTFILE(found)) return nullptr;
  return OPENLOOSEFILE(found, Source->ShowFolder);
}

TImage* TFileAccessor::GETIMAGE(const std::u16string& name) {
  return GETIMAGETHROWCACHE(Source.get(), name);
}

// The copy uses the same source and so shares its cached pictures; the stream filter and fallback
// are not carried over.
TFileAccessor* TFileAccessor::DUPLICATE() {
  auto* copy = new TFileAccessor(Source.get());
  copy->BasePath = BasePath;
  return copy;
}

bool TFileAccessor::DOSTOREPROGRESS(float) {
  POLLLOADCALLBACK(this);
  return true;
}

TFileAccessor* ALLOCREALFILEACCESSOR() {
  // A new source has a new id, so its pictures get cache entries of their own.
  TRef<TFileSource> source(new TRealFileSource);
  auto* accessor = new TFileAccessor(source.get());
  // Null while InitUnit makes the first accessor; later ones start with the base path in force at
  // that moment.
  if (REALFILEACCESSOR) accessor->BasePath = REALFILEACCESSOR->BasePath;
  return accessor;
}

// ---- The image cache

TImage* GETIMAGETHROWCACHE(TFileSource* source, const std::u16string& name) {
  if (!source) return nullptr;
  // Names that differ only in letter case share an entry.
  TImageHandle* handle = LookUp(WIDEUPPERCASE(name), source->GetSourceId());
  // Keeps the entry alive until the new picture has added its own use, and drops the lookup's use
  // on every way out, exceptions included.
  struct Release {
    TImageHandle* Handle;
    ~Release() { ReleaseUse(Handle); }
  } lookupUse{handle};
  {
    // Other threads wanting the same picture wait here and then find it loaded. The block ends
    // before lookupUse does, so the lock is let go before the entry owning it can be freed.
    TCriticalSectionHold hold(*handle->Lock);
    if (!handle->Loaded) {
      LoadEntry(handle, source, name);
      handle->Loaded = true;
    }
  }
  return handle->Store ? new TTesImage(handle) : nullptr;
}

// The first line tells the failure and the second names the file: with video false, loadError true
// gives "Image load error:" and false gives "Image not found".
TImage* CREATEERRORBITMAP(const std::u16string& name, bool loadError, bool video) {
  const std::u16string kind = video ? (loadError ? u"Video load error:" : u"Video not found")
                                    : (loadError ? u"Image load error:" : u"Image not found");
  constexpr TFColorA kText = FCOLORA(230, 230, 230, 255);
  constexpr TFColorA kBack = FCOLORA(100, 100, 100, 255);
  TRef<TStringList> lines(new TStringList);
  lines->ADD(u" " + kind + u" ");
  lines->ADD(u" " + PresentationPaths::EXTRACTFN4PRESENTATION(name) + u" ");
  TRef<TTextProducer> producer(new TTextProducer);
  producer->SETTEXT(ALLOCVECTORTEXT(DEFFONTPARAMS, lines.get()), true);
  if (TImage* image = producer->GETBITMAP(kText, kBack, 0.5)) return image;
  // Without a text vectoriser the lines cannot be drawn; the grey still marks the place.
  TSysBitmap* plain = ALLOCSYSBITMAP(1, 1, PF_BGRA8);
  if (plain) plain->FILLRECT(plain->BOUNDS(), kBack);
  return ALLOCIMAGEFROMBITMAP(plain, true, name);
}

namespace mvTesFileAccessor2 {

// The maker still holds a use at this point, either the lookup or the picture being duplicated.
TTesImage::TTesImage(TImageHandle* handle) : TImage(handle->Store), Handle(handle) {
  AddUse(handle);
  Params = handle->Params;
}

// Needs no lookup: both pictures show the same store and count as two uses of one entry.
TImage* TTesImage::DUPLICATE() { return new TTesImage(Handle); }

void TTesImage::DISPOSE() {
  TImage::DISPOSE();
  // Comes last, since it may free the entry together with the entry's reference to the store.
  ReleaseUse(Handle);
}

}  // namespace mvTesFileAccessor2

// ---- Path modifiers

bool TPathModifiersList::INSERT(int32_t index, const std::u16string& token,
                                const std::u16string& folder, bool isDefault) {
  // An index equal to the count appends.
  if (index < 0 || index > Count()) return false;
  std::u16string path = SLASHEDNAME(folder);
  // Done before the path is made absolute, as a folder that begins with a variable would otherwise
  // be read as a relative name.
  REPLACEENVVARIABLES(path, false);
  // The application-data folder comes with its own delimiter.
  for (size_t at; (at = path.find(u"//")) != std::u16string::npos;) path.erase(at, 1);
  path = RELATIVETOFULLPATH(REMOVEPATHDELIMITER(path));
  // Stored case-folded, because RESTOREPATH compares tokens exactly.
  Items.insert(Items.begin() + index, {FOLDCASE(token, 1, static_cast<int32_t>(token.size())),
                                       std::move(path), isDefault});
  return true;
}

int32_t TPathModifiersList::ADD(const std::u16string& token, const std::u16string& folder,
                                bool isDefault) {
  const int32_t index = Count();
  return INSERT(index, token, folder, isDefault) ? index : -1;
}

// Replaces tokens from left to right. List order is priority: the first folder that holds the file
// wins, otherwise the last default entry of the token is used, and with neither the token stays as
// written.
std::u16string TPathModifiersList::RESTOREPATH(const std::u16string& name) const {
  std::u16string result = name;
  int32_t position = 1;
  std::u16string token;
  for (;;) {
    int32_t after = position;
    if (!FINDENVVARIABLE(result, after, token, true)) break;
    // Positions count from 1 and "after" lies just past the token: for "%styles%\a" it is 9, so
    // start is 8 - 8 = 0.
    const size_t start = static_cast<size_t>(after - 1) - token.size();
    // Every candidate is built from this text, so a default already placed in result does not
    // shift start.
    const std::u16string original = result;
    int32_t next = after;
    for (const TPathModifier& m : Items) {
      if (m.Token != token) continue;
      std::u16string candidate =
          original.substr(0, start) + m.Path + original.substr(start + token.size());
      // The part from '|' on is left out of this test only; result keeps it.
      const bool exists = !FINDLOOSEFILE(REMPAR(candidate)).empty();
      if (exists || m.Default) {
        result = std::move(candidate);
        // Continues behind the inserted folder, so its text is not expanded again: 10 characters
        // placed at 0 give 11.
        next = static_cast<int32_t>(start + m.Path.size()) + 1;
      }
      // A default may still give way to a later folder that holds the file.
      if (exists) break;
    }
    // Moves on even when no entry matched, or the same token would be found again without end.
    position = next;
  }
  return result;
}

// Replaces the whole list, including the folders InitUnit added; without a list it does nothing.
void SETPATHMODIFIERSLIST(const TPathModifiersList& list) {
  std::lock_guard hold(PATHMODLOCK);
  if (PATHMODIFIERS) *PATHMODIFIERS = list;
}

// Returns a copy, so changes take effect only through SETPATHMODIFIERSLIST.
TPathModifiersList GETPATHMODIFIERSLIST() {
  std::lock_guard hold(PATHMODLOCK);
  return PATHMODIFIERS ? *PATHMODIFIERS : TPathModifiersList();
}

std::u16string FILEPATHMODIFIER(const std::u16string& name) {
  // This mutex is not recursive, so nothing that RESTOREPATH calls may come back here.
  std::lock_guard hold(PATHMODLOCK);
  return PATHMODIFIERS ? PATHMODIFIERS->RESTOREPATH(name) : name;
}

// Without a '|' the search gives npos and the whole name is kept.
std::u16string REMPAR(const std::u16string& name) { return name.substr(0, name.find(u'|')); }

namespace mvTesFileAccessor2 {

void InitUnit() {
  {
    std::lock_guard hold(PATHMODLOCK);
    PATHMODIFIERS = new TPathModifiersList;
    // For each token the "All" folder is tried first; the per-user one is the default and is used
    // even when neither holds the file.
    PATHMODIFIERS->ADD(u"%styles%", u"All\\Themes", false);
    PATHMODIFIERS->ADD(u"%styles%", u"%LOCALAPPDATA%\\Morvel\\Styles", true);
    PATHMODIFIERS->ADD(u"%effects%", u"All\\Effects", false);
    PATHMODIFIERS->ADD(u"%effects%", u"%LOCALAPPDATA%\\Morvel\\Effects", true);
  }
  IMAGECS = new TSafeCriticalSection;
  IMAGECACHE = new THashList(kImageCacheBuckets);
  REALFILEACCESSOR = ALLOCREALFILEACCESSOR();
}

void DoneUnit() {
  // Pictures still alive keep the cache and its lock.
  if (gImagesCount.load() == 0) {
    FreeAndNil(IMAGECACHE);
    FreeAndNil(IMAGECS);
  }
  FreeAndNil(REALFILEACCESSOR);
  std::lock_guard hold(PATHMODLOCK);
  delete PATHMODIFIERS;
  // From here on FILEPATHMODIFIER returns names unchanged.
  PATHMODIFIERS = nullptr;
}

}  // namespace mvTesFileAccessor2
}  // namespace sp
