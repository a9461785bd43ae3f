/*
 * Parses the file-map and rotation lines of a show's ini sections into maps keyed by upper-cased
 * name, and opens streams by name through them. A request follows the file map in MAPPEDSTREAM
 * until no mapping applies, then goes to GETUNMAPPEDSTREAM, which opens a loose file or, in the
 * packed source, the bytes stored in the container. Rotations take another path: they install a
 * load filter that hands back a routine turning the loaded picture.
 */
#include "presentation/container/ShowFileSources.h"

#include <algorithm>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "base/text/wpStringUtils.h"
#include "presentation/files/LooseFileNames.h"

namespace sp {

namespace {

// The line as the document keeps it.
std::u16string LineText(const TIniItem* item) {
  const std::u16string data = GETDATA(item).TOSTRING(0, INT32_MAX);
  if (item->Id.ISEMPTY()) return data;
  return item->Id.TOSTRING(0, INT32_MAX) + u"=" + data;
}

template <class Body>
void ForEachLine(const TIniSection* section, Body body) {
  if (!section) return;
  for (const TIniItem* item : section->Items)
    if (!dynamic_cast<const TIniList*>(item)) body(LineText(item));
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::u16string REMOVEQUOT(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // Blanks inside the quotes stay, and the length test keeps a lone quote from being taken for a
  // pair.
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
    text = text.substr(1, text.size() - 2);
  return std::u16string(text);
}

bool ISEQUALFN(std::u16string_view a, std::u16string_view b) {
  return WIDELOWERCASE(a) == WIDELOWERCASE(b);
}

bool EXTRACTFILEMAPPING(std::u16string_view line, std::u16string& source, std::u16string& target) {
  if (!line.empty() && line.front() == u';') line.remove_prefix(1);
  bool quoted = false;
  size_t equals = std::u16string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') {
      quoted = !quoted;
    } else if (line[i] == u'=' && !quoted) {
      // Only the first "=" outside quotes separates: "a=b.jpg"=c.jpg maps a=b.jpg to c.jpg.
      equals = i;
      break;
    }
  }
  if (equals == std::u16string_view::npos || equals + 1 == line.size()) return false;
  source = REMOVEQUOT(line.substr(0, equals));
  target = REMOVEQUOT(line.substr(equals + 1));
  return !source.empty() && !target.empty();
}

// Stricter than the file map, with no blanks allowed around the "=": ;"IMG.JPG"=6 answers 6 and
// the name IMG.JPG. The name is set on success only.
TCopyOrientation EXTRACTROTATEINFO(std::u16string_view line, std::u16string& name) {
  if (line.size() < 2 || line[0] != u';' || line[1] != u'"') return 0;
  const size_t end = line.find(u"\"=", 2);
  if (end == std::u16string_view::npos || end == 2) return 0;
  const std::u16string_view number = line.substr(end + 2);
  // Nine digits reach at most 999999999, so n cannot overflow.
  if (number.empty() || number.size() > 9) return 0;
  int32_t n = 0;
  for (char16_t c : number) {
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + (c - u'0');
  }
  if (n != 1 && n != 3 && n != 6 && n != 8) return 0;
  name = std::u16string(line.substr(2, end - 2));
  return n;
}

// ---- TMappedFileSource

void TMappedFileSource::LOADFILEMAPPINGS(const TIniSection* section) {
  ForEachLine(section, [this](const std::u16string& line) {
    std::u16string source, target;
    if (EXTRACTFILEMAPPING(line, source, target))
      FileMap[WIDEUPPERCASE(source)].push_back(std::move(target));
  });
}

void TMappedFileSource::LOADROTATIONS(const TIniSection* section) {
  ForEachLine(section, [this](const std::u16string& line) {
    std::u16string name;
    // A 0 marks a line that is no rotation. Of a name given twice, emplace keeps the first
    // orientation.
    if (const TCopyOrientation orientation = EXTRACTROTATEINFO(line, name))
      Rotations.emplace(WIDEUPPERCASE(name), orientation);
  });
  // The filter holds this and reads Rotations at each call, so it must not be called once the
  // source is gone.
  if (!Rotations.empty())
    LoadFilter = [this](TImageParams& params) { return ROTATELOADFILTER(params); };
}

TFilterProc TMappedFileSource::ROTATELOADFILTER(TImageParams& params) const {
  const auto found = Rotations.find(WIDEUPPERCASE(params.Name));
  if (found == Rotations.end()) return {};
  switch (found->second) {
    case 3:
      return [](TBitmapStore* store, TMipLevelResult& r) { ROTATE180(store, r); };
    case 6:
      // The size is exchanged at once, while the pixels turn only when the returned routine runs:
      // a 4000 x 3000 picture reports 3000 x 4000.
      std::swap(params.Width, params.Height);
      return [](TBitmapStore* store, TMipLevelResult& r) { ROTATE90CW(store, r); };
    case 8:
      std::swap(params.Width, params.Height);
      return [](TBitmapStore* store, TMipLevelResult& r) { ROTATE90CCW(store, r); };
    default:
      return {};
  }
}

TStream* TMappedFileSource::GETSTREAMINT(const std::u16string& name) {
  std::vector<std::u16string> visited;
  return MAPPEDSTREAM(name, visited);
}

TStream* TMappedFileSource::MAPPEDSTREAM(const std::u16string& name,
                                         std::vector<std::u16string>& visited) {
  const std::u16string key = WIDEUPPERCASE(name);
  const auto mapped = FileMap.find(key);
  // With A=B and B=A, asking for A visits A, then B, then meets A again and opens the file A
  // itself.
  if (mapped != FileMap.end() && std::find(visited.begin(), visited.end(), key) == visited.end()) {
    visited.push_back(key);
    return MAPPEDSTREAM(mapped->second.front(), visited);
  }
  // The whole name had its chance in the map; now the part before the bar gets one. REMPAR has to
  // remove the bar, or this would recurse without end.
  if (name.find(u'|') != std::u16string::npos) return MAPPEDSTREAM(REMPAR(name), visited);
  return GETUNMAPPEDSTREAM(name);
}

TStream* TMappedFileSource::GETUNMAPPEDSTREAM(const std::u16string& name) {
  return OPENLOOSEFILE(FILEPATHMODIFIER(name), ShowFolder);
}

// ---- TPackedFileSource

TPackedFileSource::TPackedFileSource(TTesUnpack* unpack, bool ownsUnpack)
    : Unpack(unpack), OwnsUnpack(ownsUnpack) {
  // The files a packed show reads from disk lie beside the container.
  if (Unpack) ShowFolder = SHOWFOLDER(Unpack->GetFileName());
}

void TPackedFileSource::DISPOSE() {
  if (OwnsUnpack) FreeAndNil(Unpack);
  TMappedFileSource::DISPOSE();
}

TStream* TPackedFileSource::GETUNMAPPEDSTREAM(const std::u16string& name) {
  if (!Unpack) return nullptr;
  int64_t position = 0;
  int64_t size = 0;
  TPackMethod method = PM_STORED;
  if (!Unpack->GETFILEINFO(name, position, size, method)) return nullptr;
  try {
    // The stream owns the duplicated handle, so freeing it leaves the unpacker's own handle open.
    // Deflated files are inflated in full here, so damaged data raises now and not at a later
    // read.
    TStream* stream =
        UNPACKSTREAM(Unpack->GETSRCDUP(), position, size, method, true, Unpack->GetKey(),
                     InflateLimit, POLLSTREAMPROGRESS, STREAMPROGRESSSTEP);
    if (!stream || method != PM_DEFLATE) return stream;
    // UNPACKSTREAM sets no progress callback on an inflated copy, so a window that owns the copy
    // reports instead.
    auto* window = new TPartialStream(stream, 0, stream->GETSIZE(), true);
    window->SETPROGRESSCALLBACK(POLLSTREAMPROGRESS, STREAMPROGRESSSTEP);
    return window;
  } catch (const std::exception& e) {
    LOG()->STR(u"Slide-show File Damaged: " + name + u": " + UTF8TOWIDESTRING(e.what()));
    return nullptr;
  }
}

}  // namespace sp
