// Small project texts of animated objects for the tests, fuzzers and benchmarks of the object
// properties: object blocks with key frames, modifiers and filters written as the show editor
// writes them, parsed into a document, and a props tree loaded from the first object block.
// Header-only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/ini/mvIni.h"
#include "base/streams/mvStream.h"
#include "presentation/objects/mvTesObjectProps.h"

namespace sp::test {

// Key lines, each closed by CR LF.
inline std::string Keys(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

// "object NAME:CLASS", the body, "end".
inline std::string Block(std::string_view className, std::string_view body,
                         std::string_view name = "o") {
  std::string text("object ");
  text.append(name).append(":").append(className).append("\r\n");
  return text.append(body).append("end\r\n");
}

inline std::string KeyPoint(std::initializer_list<std::string_view> lines,
                            std::string_view nested = {}) {
  return Block("KeyPoint", Keys(lines).append(nested), "kf");
}

inline std::string Mod(std::string_view dst, std::string_view fn,
                       std::initializer_list<std::string_view> more = {}) {
  std::string body("dst=");
  body.append(dst).append("\r\nfn=").append(fn).append("\r\n");
  return Block("Mod", body.append(Keys(more)), "m");
}

// A document of arbitrary bytes; nil when the reader refuses it.
inline TRef<TIniFile> ParseDocument(std::span<const uint8_t> bytes) {
  auto stream = MakeRef<TMemoryStream>();
  stream->WRITE(bytes, static_cast<int32_t>(bytes.size()));
  stream->SETPOSITION(0);
  TRef<TIniFile> doc(new TIniFile());
  if (!doc->LOADFROMSTREAM(stream.get())) return {};
  return doc;
}

// The blocks under a section "[Slide]".
inline TRef<TIniFile> SlideDocument(std::string_view blocks) {
  const std::string text = std::string("[Slide]\r\n").append(blocks);
  return ParseDocument(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The first object block of the first section that has one.
inline TIniList* FirstBlock(TIniFile* doc) {
  if (!doc) return nullptr;
  for (TIniList* section : doc->Sections->Items)
    if (TIniObject* block = section->FINDFIRSTOBJECT()) return block;
  return nullptr;
}

// A document and the props tree loaded from its first block; the props go first (members are
// destroyed in reverse order), as they point into the document.
struct TLoadedProps {
  TRef<TIniFile> Doc;
  TRef<TTesObjectProps> Props;

  TTesObjectProps* operator->() const { return Props.get(); }
  // Loads the first block of another text into the same tree.
  void Reload(std::string_view blocks, const TTesSlideTimes& times) {
    TRef<TIniFile> doc = SlideDocument(blocks);
    Props->LOAD(FirstBlock(doc.get()), times);
    // The old document may go only now that nothing points into it.
    Doc = std::move(doc);
  }
};

inline TLoadedProps LoadProps(std::string_view blocks, const TTesSlideTimes& times) {
  TLoadedProps loaded;
  loaded.Doc = SlideDocument(blocks);
  loaded.Props = MakeRef<TTesObjectProps>();
  if (TIniList* block = FirstBlock(loaded.Doc.get())) loaded.Props->LOAD(block, times);
  return loaded;
}

}  // namespace sp::test
