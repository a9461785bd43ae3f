/*
 * Keeps temporary folders and their lock streams in one list and deletes the folders when the list
 * is released. REGISTERTEMPFOLDER fills the list, RELEASEALL hands each entry to UNLOCK, and
 * DoneUnit runs that before it frees the list.
 */
#include "base/files/MVTEMPMANAGER.h"

#include "base/files/WPFILEUTILS.h"

namespace sp {

TStringList* TEMPS = nullptr;
std::u16string VENDORTEMPNAME;
std::u16string TEMPROOTPATH;

namespace {

const std::u16string kLockSuffix = u".lock";
const std::u16string kInitialVendorTempName = u"MORVEL_TEMP_ROOT";

}  // namespace

void REGISTERTEMPFOLDER(const std::u16string& folder, TRef<TStream> lockStream) {
  if (!TEMPS) TEMPS = new TStringList();
  TEMPS->ADDEX(folder, lockStream.Detach());
}

bool UNLOCK(const std::u16string& folder, TStream* lockStream) {
  const std::u16string lockFile = folder + kLockSuffix;
  if (lockStream) {
    Free(lockStream);
    FILEDELETE(lockFile);
    if (FILEEXISTS(lockFile)) return false;
  }
  // A folder that is already gone answers false and gets no new lock file.
  if (!FOLDEREXISTS(folder)) return false;
  bool deleted = FORCEDELETEFOLDER(folder);
  // What could not be deleted stays marked as in use.
  if (!deleted) mvStream::WRITEFILE(lockFile, true);
  return deleted;
}

void RELEASEALL() {
  if (!TEMPS) return;
  for (int32_t i = 0; i < TEMPS->GETCOUNT(); ++i) {
    TObject* lock = TEMPS->GETOBJECT(i);
    // The entry lets go of the stream before UNLOCK frees it, so CLEAR meets no pointer to a freed
    // stream.
    TEMPS->GETITEM(i)->SETOBJ(nullptr);
    UNLOCK(TEMPS->GETSTRING(i), static_cast<TStream*>(lock));
  }
  TEMPS->CLEAR();
}

namespace MVTEMPMANAGER {

void InitUnit() { VENDORTEMPNAME = kInitialVendorTempName; }

void DoneUnit() {
  if (TEMPS) {
    RELEASEALL();
    FreeAndNil(TEMPS);
  }
  VENDORTEMPNAME.clear();
  TEMPROOTPATH.clear();
}

}  // namespace MVTEMPMANAGER
}  // namespace sp
