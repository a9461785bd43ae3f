// The text of a composite name after its prefix: parsed as a description, then a few blocks
// mixed from the start and after a seek, with short in-memory members.
#include <string>

#include "MediaFuzz.h"
#include "media/CompositeFixtures.h"

namespace {

sp::test::MemoryMusicPlayer* Player() {
  static sp::test::MemoryMusicPlayer* player = [] {
    auto* p = new sp::test::MemoryMusicPlayer;
    p->Files[u"a.wav"] = sp::test::StereoWave(4410, [](int i) { return (i * 97) % 20000 - 10000; });
    p->Files[u"b.wav"] = sp::test::ConstantWave(2205, 12000);
    p->Files[u"c.wav"] = sp::test::FileBytes{'R', 'I', 'F', 'F', 0, 0};
    return p;
  }();
  return player;
}

void Pull(sp::TWavConverter* converter, int blocks) {
  for (int i = 0; i < blocks; ++i) {
    const bool more = converter->FILLOUTBUFFER(sp::kCompositeBlockBytes);
    converter->GetOutput()->DELETEDATA(sp::kCompositeBlockBytes);
    if (!more) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sp::fuzz::InitializeMediaOnce();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::u16string name = std::u16string(sp::kCompositePrefix) + sp::UTF8TOWIDESTRING(text);
  sp::TMediaInfo info;
  if (!sp::CompositeDecoder::COMPOSITEDECODER_GETMEDIAINFO(name, info)) return 0;
  sp::TRef<sp::TWavConverter> converter(
      sp::CompositeDecoder::COMPOSITE_ALLOCCOMPOSITECONVERTER(Player(), name, info));
  if (!converter->INITIALIZE(info)) return 0;
  Pull(converter.get(), 3);
  converter->SETPOSITION(size % 7 * 150.0);
  Pull(converter.get(), 2);
  return 0;
}
