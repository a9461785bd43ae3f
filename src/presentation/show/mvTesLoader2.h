// The show locator: opens a presentation, either packed in a container file (its stored
// "Project.tes" is the project text) or as loose files with a project text of their own, and
// keeps it open with its file accessor and project text; the process-wide current show and the
// stack of shows to return to; the colour-management mode a show asks for.
//
// Threads: opening, the current-show slot and the stack belong to the main thread. The open
// show's accessor is read from every thread; the imaging layer's colour transform reads the
// current show through its hook from the loading threads.
#pragma once

#include <atomic>
#include <string>

#include "base/containers/mvLists.h"
#include "base/ini/mvIni.h"
#include "imaging/colour/mvTesViewerColorProfile.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/show/mvTesSource2.h"

namespace sp {

inline constexpr std::u16string_view EXESHOWOPENERROR = u"Executable SlideShow Open Error";
inline constexpr std::u16string_view PACKEDPROJECTNAME = u"Project.tes";

class TTesShowLocator : public TRefObject, public TColorSpaceShow {
 public:
  // The accessor must be set; the project text is read through it.
  TTesShowLocator(TFileAccessor* accessor, bool ownsAccessor, const std::u16string& projectName);

  // The colour-space lookup images travel only in containers.
  bool HASCOLORSPACES() override { return FromContainer; }
  TStream* GETSTREAM(const std::u16string& name) override { return Accessor->GETSTREAM(name); }
  // The show description over this locator's project text, built on the first call; nil
  // without project text. The locator keeps it.
  TTesSource* GETSOURCE();

  TFileAccessor* Accessor = nullptr;
  bool OwnsAccessor = false;
  // The project text; nil when it could not be read.
  TIniFile* Ini = nullptr;
  std::u16string ProjectName;
  std::u16string Version;
  bool FromContainer = false;
  // Owned; made by GETSOURCE.
  TTesSource* Source = nullptr;

 protected:
  void DISPOSE() override;
};

// The show packed in the file; nil with errorText set when the container is missing, damaged,
// moved or has no project text, nil with errorText empty when the file is no container.
TTesShowLocator* GETEXESHOW(const std::u16string& programFile, std::u16string& errorText);
// The loose show of the project file; nil when the project text cannot be read.
TTesShowLocator* GETFILESHOW(const std::u16string& projectFile);

TFileAccessor* ALLOCPACKEDFILEACCESSOR(const std::u16string& file, std::u16string& errorText);
TFileAccessor* ALLOCMAPPEDFILEACCESSOR();
// The accessor's file of that name loaded as an INI document; nil when missing or unloadable.
TIniFile* OPENINI(TFileAccessor* accessor, const std::u16string& name);

// An empty "ColorManagement" switches colour management off for the rest of the process; "*"
// makes FunkyRGB the default profile.
void UPDATECOLORMANAGEMENTMODE(TTesShowLocator* locator);
// Frees the current show and makes the last show of the stack current; true when there is one.
bool RESTORESHOW();

namespace mvTesLoader2 {

// The open show, owned by the slot.
extern std::atomic<TTesShowLocator*> CURRENTSHOW;
// Shows to return to, last on top; owns them.
extern TList* SHOWSTACK;
// Opening ExeFile opens ProjectFile instead (set by the main form for previews).
struct TReplaceExeByPreviewFile {
  std::u16string ExeFile;
  std::u16string ProjectFile;
};
extern TReplaceExeByPreviewFile REPLACEEXEBYPREVIEWFILE;

void InitUnit();
void DoneUnit();

}  // namespace mvTesLoader2
}  // namespace sp
