// Everything a show reads: file sources (plain disk files here; loose shows and containers in
// the show's file sources), the accessor that hands out streams by name and decoded pictures
// from one process-wide cache, the placeholder of a missing picture, and the path modifiers
// whose tokens stand for folders.
//
// Threads: the slide loader, the engine and the main thread read through accessors at once.
// Lock order: a source's Lock covers only the making of a stream; a cache handle's Lock is held
// while its picture decodes (so one picture decodes once while others decode in parallel);
// IMAGECS is taken for lookups and reference changes only, never while decoding or while
// another lock is taken; PATHMODLOCK covers the path-modifier list only. A source's
// CallbacksLock guards its callback list only: callbacks run with no lock of the source held,
// since a callback may decode another picture (a shadow decodes the picture it shades).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/containers/mvLists.h"
#include "base/files/wpFileStream.h"
#include "base/streams/mvStream.h"
#include "base/streams/mvStreamUtils.h"
#include "base/threads/wpThreads2.h"
#include "imaging/images/ImageDrawer.h"
#include "imaging/images/mvImage.h"

namespace sp {

class TFileSource;
class TCallbackHandle;

// Gives a picture for a name before any file is read (generated pictures), or nil.
using TSourceLoadCallback = std::function<TImage*(TFileSource* source, const std::u16string& name)>;
// Asked with the parameters of a picture about to load: the routine applied to its bitmaps, or
// an empty one; it may change the size the picture reports (a quarter turn exchanges them).
using TSourceLoadFilter = std::function<TFilterProc(TImageParams& params)>;

class TFileSource : public TRefObject {
 public:
  TFileSource();

  // A new stream for the caller, or nil: the source's stream wrapped in a window that polls
  // the load callback every 32768 bytes read. Any thread; streams of one source are made one
  // at a time and read in parallel.
  TStream* GETSTREAM(const std::u16string& name);
  // The first picture a registered callback gives, in registration order; nil when none does.
  TImage* LOADCALLBACKS(const std::u16string& name);
  // The caller releases the handle to unregister; a callback running meanwhile ends first.
  TCallbackHandle* REGISTERLOADCALLBACK(TSourceLoadCallback callback);
  void STREAMACCESSCALLBACK(TStream* stream);

  int32_t GetSourceId() const { return SourceId; }

  // Set once, before the source is shared between threads.
  TSourceLoadFilter LoadFilter;
  // The folder of the show: its loose files are read only from there or below. Empty for plain
  // disk files, which may lie anywhere. Set once, before the source is shared.
  std::u16string ShowFolder;

 protected:
  // The source's own stream for the name, or nil; called under Lock.
  virtual TStream* GETSTREAMINT(const std::u16string& name) = 0;
  // True when the streams of GETSTREAMINT report their progress themselves (through
  // POLLSTREAMPROGRESS); the others are wrapped in a reporting window.
  virtual bool STREAMSREPORTPROGRESS() const { return false; }
  void DISPOSE() override;

 private:
  friend class TCallbackHandle;

  // Serialises GETSTREAMINT.
  TRef<TSafeCriticalSection> Lock;
  // Guards LoadCallbacks; never held while a callback runs.
  TRef<TSafeCriticalSection> CallbacksLock;
  std::vector<TCallbackHandle*> LoadCallbacks;
  int32_t SourceId = 0;
};

class TCallbackHandle : public TRefObject {
 public:
  TCallbackHandle(TFileSource* source, TSourceLoadCallback callback);

 protected:
  void DISPOSE() override;

 private:
  friend class TFileSource;
  // Counted under the source's CallbacksLock while the handle is listed, so that once it is
  // taken off the list no call starts and DISPOSE waits only for those already running.
  void BEGINCALL();
  void ENDCALL();

  // The source's CallbacksLock, shared so that it outlives the source.
  TRef<TSafeCriticalSection> Lock;
  // Nil once the source is gone; guarded by Lock.
  TFileSource* Source;
  TSourceLoadCallback Callback;
  std::mutex CallsGuard;
  std::condition_variable CallsEnded;
  int32_t RunningCalls = 0;
};

// Plain disk files.
class TRealFileSource : public TFileSource {
 protected:
  // A name with "|" is served as the text before it; others open the path-modified name.
  TStream* GETSTREAMINT(const std::u16string& name) override;
};

// A file stream whose failed reads read as the end of the data.
class TFileStreamEx : public TFileStream {
 public:
  using TFileStream::TFileStream;
  using TStream::READ;
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
};

// The progress callback of show streams: polls the process-wide load callback; the stream may
// outlive its source, so nothing of the source is kept.
void POLLSTREAMPROGRESS(TPartialStream* sender);
inline constexpr int32_t STREAMPROGRESSSTEP = 32768;

// An existing loose file opened read-only, or nil; nil too for a file outside showFolder when one
// is given (FINDSHOWFILE).
TFileStream* OPENLOOSEFILE(const std::u16string& name, const std::u16string& showFolder = {});

class TFileAccessor : public TRefObject, public TImageSource {
 public:
  // Takes a reference to the source, which must be set.
  explicit TFileAccessor(TFileSource* source);

  TStream* GETSTREAM(const std::u16string& name);
  // A disk file found by FINDDIRECTFILE, opened read-only; nil when none.
  TStream* GETSTREAMDIRECT(const std::u16string& name);
  // True when the file exists as named, path-modified, or by its file part in BasePath, and lies
  // in the source's show folder; name becomes the path found.
  bool FINDDIRECTFILE(std::u16string& name) const;
  // The shared decoded picture (a placeholder when it is missing or broken); caller releases.
  TImage* GETIMAGE(const std::u16string& name) override;
  virtual TFileAccessor* DUPLICATE();
  bool DOSTOREPROGRESS(float fraction);

  TFileSource* GetSource() const { return Source.get(); }

  // Hooks, set before the accessor is shared; empty in the player.
  std::function<TStream*(const std::u16string& name)> StreamFallback;
  std::function<void(const std::u16string& name, TStream*& stream)> StreamFilter;
  // The folder FINDDIRECTFILE tries last; set by the opener before the accessor is shared.
  std::u16string BasePath;

 private:
  TRef<TFileSource> Source;
};

TFileAccessor* ALLOCREALFILEACCESSOR();
// The process-wide accessor of plain disk files, made at unit start.
extern TFileAccessor* REALFILEACCESSOR;

// The cached picture of a name in a source, decoded on first request; nil only without a
// source. Any thread.
TImage* GETIMAGETHROWCACHE(TFileSource* source, const std::u16string& name);
// The placeholder: two text lines, the kind of failure and the file's name.
TImage* CREATEERRORBITMAP(const std::u16string& name, bool loadError, bool video);
// Live cache entries.
int32_t IMAGESCOUNT();

namespace mvTesFileAccessor2 {

// A picture of the cache: holds one use of its cache entry, which goes when the last such
// picture goes.
class TImageHandle;
class TTesImage : public TImage {
 public:
  explicit TTesImage(TImageHandle* handle);
  TImage* DUPLICATE() override;

 protected:
  void DISPOSE() override;

 private:
  TImageHandle* Handle;
};

void InitUnit();
void DoneUnit();

}  // namespace mvTesFileAccessor2

// ---- Path modifiers: tokens between two '%' that stand for folders.

struct TPathModifier {
  // Case-folded, with both '%'.
  std::u16string Token;
  // Absolute, without a trailing delimiter.
  std::u16string Path;
  bool Default = false;
};

class TPathModifiersList {
 public:
  // The index of the new modifier, or -1.
  int32_t ADD(const std::u16string& token, const std::u16string& folder, bool isDefault);
  // False for an index outside 0 .. count.
  bool INSERT(int32_t index, const std::u16string& token, const std::u16string& folder,
              bool isDefault);
  void CLEAR() { Items.clear(); }
  // The name with each known token replaced: by the first folder of that token in which the
  // file exists, else by the last default folder of the token; unknown tokens stay.
  std::u16string RESTOREPATH(const std::u16string& name) const;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  const TPathModifier& Item(int32_t i) const { return Items[static_cast<size_t>(i)]; }

 private:
  std::vector<TPathModifier> Items;
};

// Replaces the process-wide list (defaults included). Any thread.
void SETPATHMODIFIERSLIST(const TPathModifiersList& list);
TPathModifiersList GETPATHMODIFIERSLIST();
// The name through the process-wide list. Any thread.
std::u16string FILEPATHMODIFIER(const std::u16string& name);
// The text before the first "|", or the whole name.
std::u16string REMPAR(const std::u16string& name);

}  // namespace sp
