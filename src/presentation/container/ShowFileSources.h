// The file sources of an opened show: the loose files of a project on disk, and the stored
// files of a container; both with the project's file map (names standing for other names) and
// image rotations.
//
// Threads: the maps are filled by the opener before the source is shared and only read after;
// streams are made under the source's lock (see TFileSource).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ini/mvIni.h"
#include "presentation/container/mvTesUnpack.h"
#include "presentation/files/mvTesFileAccessor2.h"

namespace sp {

// An image orientation as cameras record it: 1 as taken, 3 half a turn, 6 a quarter turn
// clockwise, 8 a quarter turn anticlockwise; 0 when none is given.
using TCopyOrientation = int32_t;

class TMappedFileSource : public TFileSource {
 public:
  // Every line "source = target" of the section (quotes allowed); the first mapping of a source
  // wins.
  void LOADFILEMAPPINGS(const TIniSection* section);
  // Every line ;"NAME"=N with N 1, 3, 6 or 8; any loaded rotation makes ROTATELOADFILTER the
  // source's load filter.
  void LOADROTATIONS(const TIniSection* section);
  // The rotation of the picture named in params (the size it reports exchanged for a quarter
  // turn), or an empty routine.
  TFilterProc ROTATELOADFILTER(TImageParams& params) const;

  int32_t MappingCount() const { return static_cast<int32_t>(FileMap.size()); }
  int32_t RotationCount() const { return static_cast<int32_t>(Rotations.size()); }

 protected:
  // The file map first (targets may be mapped further; a name that comes round again is looked
  // up as it stands), then the text before a "|", then the file itself.
  TStream* GETSTREAMINT(const std::u16string& name) override;
  // The stream of a name that no mapping changes.
  virtual TStream* GETUNMAPPEDSTREAM(const std::u16string& name);

 private:
  TStream* MAPPEDSTREAM(const std::u16string& name, std::vector<std::u16string>& visited);

  // Upper-cased source name -> target names in the order given.
  std::unordered_map<std::u16string, std::vector<std::u16string>> FileMap;
  // Upper-cased file name -> orientation.
  std::unordered_map<std::u16string, TCopyOrientation> Rotations;
};

class TPackedFileSource : public TMappedFileSource {
 public:
  TPackedFileSource(TTesUnpack* unpack, bool ownsUnpack);
  TTesUnpack* GetUnpack() const { return Unpack; }
  // The most a stored file may inflate to; a test sets a small bound to reach it cheaply.
  void SetInflateLimit(int64_t limit) { InflateLimit = limit; }

 protected:
  // A stored file read through a handle of its own. Any failure (a window outside the file,
  // damaged deflate data) is logged and gives nil: the loading threads see a missing file.
  TStream* GETUNMAPPEDSTREAM(const std::u16string& name) override;
  // The window on the stored bytes reports (an inflated copy gets a window of its own), so no
  // second window is laid over it.
  bool STREAMSREPORTPROGRESS() const override { return true; }
  void DISPOSE() override;

 private:
  TTesUnpack* Unpack;
  bool OwnsUnpack;
  int64_t InflateLimit = MAXINFLATEDSIZE;
};

// Line parsers of the file map and the rotations.
bool EXTRACTFILEMAPPING(std::u16string_view line, std::u16string& source, std::u16string& target);
TCopyOrientation EXTRACTROTATEINFO(std::u16string_view line, std::u16string& name);
// Spaces trimmed, then one pair of enclosing double quotes removed.
std::u16string REMOVEQUOT(std::u16string_view text);
// Equal after lower-casing.
bool ISEQUALFN(std::u16string_view a, std::u16string_view b);

}  // namespace sp
