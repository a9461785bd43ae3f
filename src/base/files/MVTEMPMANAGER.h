// Temporary folders locked while in use: each has a sibling lock file (the folder's name with
// ".lock") held open by its user; at exit every registered folder is deleted with its lock, or
// keeps (gets back) its lock file when it cannot be deleted.
#pragma once

#include <string>

#include "base/streams/mvStream.h"
#include "base/text/mvStrings.h"

namespace sp {

// The registered folders: the path as the string, its open lock stream as the object (owned).
// Nil until a folder is registered.
extern TStringList* TEMPS;
extern std::u16string VENDORTEMPNAME;
extern std::u16string TEMPROOTPATH;

// Registers a folder and its open lock stream, which the list then holds.
void REGISTERTEMPFOLDER(const std::u16string& folder, TRef<TStream> lockStream);
// Releases one folder: frees its lock stream and deletes the lock file, then the folder; true
// when the folder was deleted.
bool UNLOCK(const std::u16string& folder, TStream* lockStream);
// UNLOCK for every registered folder in order, then empties the list.
void RELEASEALL();

namespace MVTEMPMANAGER {
void InitUnit();
void DoneUnit();
}  // namespace MVTEMPMANAGER

}  // namespace sp
