/*
 * Opens a show from a container or from loose files. Both ways build a file accessor, read the
 * project text through it and wrap the two in a TTesShowLocator that frees them, then apply the
 * show's colour mode and hand the locator to the caller. Neither makes the show current.
 * RESTORESHOW works on the current-show slot and the stack: it frees the current show and brings
 * back the one below.
 */
#include "presentation/show/mvTesLoader2.h"

#include <algorithm>

#include "base/files/WPFILEUTILS.h"
#include "base/log/StartupTrace.h"
#include "imaging/colour/mvColorProfile.h"
#include "presentation/container/ShowFileSources.h"
#include "presentation/files/LooseFileNames.h"

namespace sp {

namespace mvTesLoader2 {
std::atomic<TTesShowLocator*> CURRENTSHOW{nullptr};
TList* SHOWSTACK = nullptr;
TReplaceExeByPreviewFile REPLACEEXEBYPREVIEWFILE;
}  // namespace mvTesLoader2

namespace {

TColorSpaceShow* CurrentShowForColorSpaces() { return mvTesLoader2::CURRENTSHOW.load(); }

// A project's "PathModifiers" section as the process-wide list; each modifier needs its own
// lines, so no count beyond the section's lines is believed.
void ApplyPathModifiers(const TIniFile* ini) {
  const TIniSection* section = ini->FINDSECTION(u"PathModifiers");
  if (!section) return;
  const int32_t count = std::clamp(TOINT(section->FINDIDENT(u"Count"), 0), 0, section->Count());
  TPathModifiersList list;
  for (int32_t i = 0; i < count; ++i)
    list.ADD(GETVALUE(section->FINDIDENTNUM(u"Env", i)),
             GETVALUE(section->FINDIDENTNUM(u"Path", i)),
             TOBOOL(section->FINDIDENTNUM(u"Def", i), false));
  SETPATHMODIFIERSLIST(list);
}

}  // namespace

// ---- TTesShowLocator

TTesShowLocator::TTesShowLocator(TFileAccessor* accessor, bool ownsAccessor,
                                 const std::u16string& projectName)
    : Accessor(accessor), OwnsAccessor(ownsAccessor), ProjectName(projectName) {
  if (!SP_ASSERT(accessor != nullptr, "TTesShowLocator.Create - Accessor=nil")) return;
  Ini = OPENINI(accessor, projectName);
  // An unreadable project text does not fail the construction; callers must test Ini before using
  // the locator.
  if (!Ini) return;
  Version = Ini->READSTRING(u"Main", u"TesVersion", u"");
  // Only an accessor over loose files has this kind of source; for a container the cast gives nil
  // and the mappings are skipped.
  if (auto* mapped = dynamic_cast<TMappedFileSource*>(accessor->GetSource())) {
    mapped->LOADFILEMAPPINGS(Ini->FINDSECTION(u"FileMap"));
    mapped->LOADROTATIONS(Ini->FINDSECTION(u"RotationState"));
  }
}

TTesSource* TTesShowLocator::GETSOURCE() {
  if (!Source && Ini) Source = new TTesSource(Accessor, Ini, false);
  return Source;
}

void TTesShowLocator::DISPOSE() {
  // The source reads the project text until it goes.
  FreeAndNil(Source);
  FreeAndNil(Ini);
  // The accessor goes last because the source was built over it. One that is not owned is left to
  // its owner.
  if (OwnsAccessor) FreeAndNil(Accessor);
  TRefObject::DISPOSE();
}

// ---- Opening

TIniFile* OPENINI(TFileAccessor* accessor, const std::u16string& name) {
  if (!accessor) return nullptr;
  TRef<TStream> stream(accessor->GETSTREAM(name));
  if (!stream) return nullptr;
  // The reference frees the half-loaded document on each failing return and on an exception;
  // Detach passes it to the caller on success.
  TRef<TIniFile> ini(new TIniFile);
  try {
    if (!ini->LOADFROMSTREAM(stream.get())) return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  STARTUPSTAGE("project");
  return ini.Detach();
}

TFileAccessor* ALLOCPACKEDFILEACCESSOR(const std::u16string& file, std::u16string& errorText) {
  TRef<TTesUnpack> unpack(new TTesUnpack(file));
  errorText = unpack->GetErrorText();
  if (!unpack->GETOPEND()) return nullptr;
  STARTUPSTAGE("container");
  TRef<TFileSource> source(new TPackedFileSource(unpack.Detach(), true));
  // The local reference to the source ends with this return, so the accessor has to hold one of
  // its own.
  return new TFileAccessor(source.get());
}

TFileAccessor* ALLOCMAPPEDFILEACCESSOR() {
  TRef<TFileSource> source(new TMappedFileSource);
  return new TFileAccessor(source.get());
}

TTesShowLocator* GETEXESHOW(const std::u16string& programFile, std::u16string& errorText) {
  errorText.clear();
  const auto& preview = mvTesLoader2::REPLACEEXEBYPREVIEWFILE;
  // The replacement applies only while a project file is set. If that project cannot be opened,
  // the result is nil with errorText still empty.
  if (!preview.ProjectFile.empty() && ISEQUALFN(programFile, preview.ExeFile))
    return GETFILESHOW(preview.ProjectFile);
  TFileAccessor* accessor = ALLOCPACKEDFILEACCESSOR(programFile, errorText);
  if (!accessor) return nullptr;
  // Relative to the program's own folder, with the last separator kept.
  accessor->BasePath = EXTRACTFILEPATH(SLASHEDNAME(programFile), true);
  TRef<TTesShowLocator> locator(
      new TTesShowLocator(accessor, true, std::u16string(PACKEDPROJECTNAME)));
  // The container opened but holds no readable project text. Dropping the locator also frees the
  // accessor, which it owns.
  if (!locator->Ini) {
    errorText = EXESHOWOPENERROR;
    return nullptr;
  }
  locator->FromContainer = true;
  UPDATECOLORMANAGEMENTMODE(locator.get());
  return locator.Detach();
}

TTesShowLocator* GETFILESHOW(const std::u16string& projectFile) {
  TFileAccessor* accessor = ALLOCMAPPEDFILEACCESSOR();
  // A loose show reads the files of its project's folder and below.
  const std::u16string found = FINDLOOSEFILE(projectFile);
  // Must be set before the locator is made, since its constructor already reads the project text
  // through this accessor. When no file is found, the folder comes from the name as given.
  accessor->GetSource()->ShowFolder = SHOWFOLDER(found.empty() ? projectFile : found);
  TRef<TTesShowLocator> locator(new TTesShowLocator(accessor, true, projectFile));
  if (!locator->Ini) return nullptr;
  locator->GETSOURCE();
  const std::u16string exe = locator->Ini->READSTRING(u"Main", u"opt_exefn", u"");
  // A project that names its program file takes that file's folder as base path; otherwise the
  // base path stays as it was.
  if (!exe.empty()) locator->Accessor->BasePath = EXTRACTFILEPATH(SLASHEDNAME(exe), true);
  ApplyPathModifiers(locator->Ini);
  UPDATECOLORMANAGEMENTMODE(locator.get());
  return locator.Detach();
}

void UPDATECOLORMANAGEMENTMODE(TTesShowLocator* locator) {
  // Reset for each show, so a setting left by an earlier one does not carry over.
  DISABLEEMBEDEDCOLORPROFILES = false;
  if (!locator || !locator->Ini) return;
  const std::u16string mode = locator->Ini->READSTRING(u"Main", u"ColorManagement", u"");
  // A missing key reads as empty and lands here too. Values other than empty and "*" change
  // nothing further.
  if (mode.empty())
    DISABLECOLORMANAGEMENT = true;
  else if (mode == u"*")
    SETDEFCOLORPROFILE(FUNKYRGB, false);
}

bool RESTORESHOW() {
  auto& slot = mvTesLoader2::CURRENTSHOW;
  TList* stack = mvTesLoader2::SHOWSTACK;
  // The slot is emptied before the show is freed, so a thread that loads it during the free gets
  // nil instead of a dying show.
  Free(slot.exchange(nullptr));
  if (stack && stack->GetCount() > 0) {
    const int32_t last = stack->GetCount() - 1;
    // Ownership moves from the stack to the slot, so the entry must leave the stack or the show
    // would be freed twice.
    slot = static_cast<TTesShowLocator*>(stack->GETITEMS(last));
    stack->DELETE(last);
  }
  TTesShowLocator* current = slot.load();
  // The colour mode is process-wide and may still be that of the show just freed.
  if (current) UPDATECOLORMANAGEMENTMODE(current);
  return current != nullptr;
}

namespace mvTesLoader2 {

void InitUnit() {
  SHOWSTACK = new TList;
  sp::CURRENTSHOW = CurrentShowForColorSpaces;
}

void DoneUnit() {
  // Each round frees one show. With a current show and two on the stack, the calls return true,
  // true and false, and all three are gone.
  while (RESTORESHOW()) {
  }
  sp::CURRENTSHOW = nullptr;
  FreeAndNil(SHOWSTACK);
}

}  // namespace mvTesLoader2
}  // namespace sp
