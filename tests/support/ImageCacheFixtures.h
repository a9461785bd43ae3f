// Fixtures of the file accessor's tests: a file source over named bytes in memory, a picture
// loader in the loader chain that counts its decodes (and can be held up), and a vectoriser
// that records the text lines it lays out. Header-only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BitmapFixtures.h"
#include "TextFixtures.h"
#include "imaging/images/SysImage.h"
#include "presentation/files/mvTesFileAccessor2.h"

namespace sp::test {

// Files kept in memory: "W x H" texts decode as pictures of that size through the test loader.
class TMemoryFileSource : public TFileSource {
 public:
  std::map<std::u16string, std::string> Files;
  std::atomic<int32_t> StreamsMade{0};

 protected:
  TStream* GETSTREAMINT(const std::u16string& name) override {
    const auto it = Files.find(name);
    if (it == Files.end()) return nullptr;
    ++StreamsMade;
    return new TStringStream(it->second);
  }
};

// The loader of ".tst" files: the text "W x H" gives a W × H picture filled with the pattern of
// BitmapFixtures; anything else is refused.
struct TestLoader {
  static inline std::mutex Lock;
  // Decodes per name; guarded by Lock.
  static inline std::map<std::u16string, int32_t> Decodes;
  static inline std::atomic<int32_t> Running{0};
  // A decode of a name in HeldNames waits until Release is called (at most 10 s).
  static inline std::vector<std::u16string> HeldNames;
  static inline bool Released = false;
  // Set when a held decode ran out of time waiting.
  static inline std::atomic<bool> TimedOut{false};
  static inline std::condition_variable ReleasedChanged;

  static void Reset() {
    std::lock_guard hold(Lock);
    Decodes.clear();
    HeldNames.clear();
    Released = false;
    TimedOut = false;
  }
  static int32_t DecodesOf(const std::u16string& name) {
    std::lock_guard hold(Lock);
    const auto it = Decodes.find(name);
    return it == Decodes.end() ? 0 : it->second;
  }
  static int32_t TotalDecodes() {
    std::lock_guard hold(Lock);
    int32_t n = 0;
    for (const auto& [name, count] : Decodes) n += count;
    return n;
  }
  static void Release() {
    std::lock_guard hold(Lock);
    Released = true;
    ReleasedChanged.notify_all();
  }
  // False when the wait ran out.
  static bool WaitIfHeld(const std::u16string& name) {
    std::unique_lock hold(Lock);
    if (std::find(HeldNames.begin(), HeldNames.end(), name) == HeldNames.end()) return true;
    return ReleasedChanged.wait_for(hold, std::chrono::seconds(10), [] { return Released; });
  }

  static TBitmapStore* Load(TStream* stream, const std::u16string& name, bool ownsStream,
                            const TLoadFilter& filter) {
    const int64_t start = stream->GETPOSITION();
    std::string text(64, '\0');
    text.resize(static_cast<size_t>(std::max(stream->READANSICHARS(text, 1, 64), 0)));
    int32_t w = 0, h = 0;
    if (std::sscanf(text.c_str(), "%d x %d", &w, &h) != 2 || w < 1 || h < 1 || w > 4096 ||
        h > 4096) {
      stream->SETPOSITION(start);
      return nullptr;
    }
    ++Running;
    {
      std::lock_guard hold(Lock);
      ++Decodes[name];
    }
    if (!WaitIfHeld(name)) TimedOut = true;
    TRef<TSysBitmap> b(PatternBitmap(w, h, PF_BGRA8));
    auto* store = new TWrapperBitmapStore(name, b.Detach(), true, filter);
    if (ownsStream) Free(stream);
    --Running;
    return store;
  }
};

// Registers the test loader first in the chain for a scope.
struct TestLoaderScope {
  std::vector<TImageLoader> Saved = IMAGELOADERS;
  TestLoaderScope() {
    TestLoader::Reset();
    IMAGELOADERS.insert(IMAGELOADERS.begin(), TImageLoader{TestLoader::Load, {u".tst"}});
  }
  ~TestLoaderScope() { IMAGELOADERS = Saved; }
};

// The scripted vectoriser that also records every line it lays out.
class TRecordingVectorizer : public TScriptedVectorizer {
 public:
  static inline std::mutex Lock;
  static inline std::vector<std::u16string> Lines;
  TTextElementEx* ALLOCTEXT(const TFontParams& font, const std::u16string& line) override {
    {
      std::lock_guard hold(Lock);
      Lines.push_back(line);
    }
    return TScriptedVectorizer::ALLOCTEXT(font, line);
  }
};

struct RecordingVectorizerScope {
  TAllocVectorizerFunc Saved = ALLOCVECTORIZER;
  RecordingVectorizerScope() {
    TRecordingVectorizer::Lines.clear();
    ALLOCVECTORIZER = [] { return static_cast<TVectorizer*>(new TRecordingVectorizer); };
  }
  ~RecordingVectorizerScope() { ALLOCVECTORIZER = Saved; }
};

}  // namespace sp::test
