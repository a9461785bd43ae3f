// Path text of the whole program: splitting, extensions, trailing delimiters, names relative to
// the start folder; and the existence tests and deletion used everywhere. Paths are UTF-16 text
// with '/' as the only delimiter (a backslash is an ordinary character); positions count from 1.
#pragma once

#include <cstdint>
#include <string>

#include "base/files/MVFILEUTILS.h"
#include "base/files/macFileAPI.h"

namespace sp {

// The folder that holds the application bundle, without a trailing '/' (empty until set).
extern std::u16string PROGRAMSTARTPATH;
extern std::u16string LAUNCHDIRECTORY;
// Never assigned in the player.
extern std::u16string CURRENTPATH;

namespace WPFILEUTILS {
// Never assigned in the player.
extern std::u16string PROGRAMFILE;
// Sets the start folder (INITCURRENTDIR).
void InitUnit();
// Empties the four path variables.
void DoneUnit();
}  // namespace WPFILEUTILS

bool ISFULLUNIXPATH(const std::u16string& p);
std::u16string EXTRACTFILEDRIVE(const std::u16string& p);
// s[i] = ch for a valid 1-based index; false outside the text.
bool ISDELIMITER(char16_t ch, const std::u16string& s, int32_t i);
std::u16string ADDPATHDELIMITER(const std::u16string& p);
// Drops one trailing '/'.
std::u16string REMOVEPATHDELIMITER(const std::u16string& p);
// Index of the last '.' after the last '/', else length + 1.
int32_t GETFILEEXTPOS(const std::u16string& name);
// The extension with its dot; empty without one or when the dot ends the name.
std::u16string EXTRACTFILEEXT(const std::u16string& name);
std::u16string CHANGEFILEEXT(const std::u16string& name, const std::u16string& ext);
// The text before the last '/' (a '/' at the end is ignored), with that '/' when asked.
std::u16string EXTRACTFILEPATH(const std::u16string& name, bool withDelimiter);
// The last element, ignoring one trailing '/'.
std::u16string EXTRACTFILENAME(const std::u16string& name);
// A relative name is taken from the program's start folder.
std::u16string RELATIVETOFULLPATH(const std::u16string& p);
std::u16string RELATIVETOFULLNAME(const std::u16string& name, bool fromStart);
// The process's current folder; empty when the system gives none.
std::u16string GETCURRENTPATH(bool withDelimiter);

// An existing object that is not a folder.
bool FILEEXISTS(const std::u16string& path);
bool FOLDEREXISTS(const std::u16string& path);
// An existing object that holds no file data of its own: a folder, a pipe, a socket or a device.
bool NONFILEEXISTS(const std::u16string& path);
// Deletes a file or an empty folder; failures are silent.
void FILEDELETE(const std::u16string& path);
// Creates a new empty file (never replacing one) in an existing folder; ref receives it.
bool CREATEFORKEDFILE(const std::u16string& path, TFileRef& ref);

// Folders: failures answer false, nothing raises.
// Creates the folder name inside an existing parent.
bool CREATEFOLDERHERE(const TFileRef& parent, const std::u16string& name);
// Creates path after its missing parents; an existing folder at path fails.
bool RECCREATEFOLDER(const std::u16string& path);
// True when the folder exists or could be made with its missing parents.
bool FORCECREATEFOLDER(const std::u16string& path);
// Deletes everything inside the folder, depth first; a link is deleted as a link and its target
// stays. False when the folder cannot be listed or a pass deletes nothing of what is left.
bool RECDELETEFOLDER(const TFileRef& folder);
// Deletes a folder (not a link to one) with everything inside; true when it is gone.
bool FORCEDELETEFOLDER(const std::u16string& path);
// The start folder: the folder holding the application bundle becomes LAUNCHDIRECTORY,
// PROGRAMSTARTPATH and the process's current folder.
void INITCURRENTDIR();

}  // namespace sp
