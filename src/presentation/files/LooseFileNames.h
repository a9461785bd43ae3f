// Names of a show's loose files on this system: shows write their names with '\' and were made
// on file systems that ignore letter case, and a show reads no file outside its own folder.
// Every opening or existence test of a loose show file goes through here.
//
// Threads: any; nothing is kept between calls.
#pragma once

#include <string>
#include <string_view>

namespace sp {

// '\' read as '/'.
std::u16string SLASHEDNAME(std::u16string_view name);
// The name of the existing file meant by name: the name itself with '\' read as '/' when it
// exists so; otherwise each missing element looked up in its folder without regard to letter
// case. Empty when there is no such file (folders do not count).
std::u16string FINDLOOSEFILE(std::u16string_view name);

// The folder of a show's file (a container or a project text), absolute as the file is opened.
std::u16string SHOWFOLDER(std::u16string_view showFile);
// True when the existing file lies in the folder or below it once '..' and symbolic links are
// resolved on both; relative names are taken as the file streams take them.
bool ISINFOLDER(const std::u16string& file, const std::u16string& folder);
// FINDLOOSEFILE, kept to the show's folder: a file found outside it (an absolute name elsewhere,
// '..' climbing out, a link pointing out) is logged and answered as missing. An empty folder
// stands for plain disk files, which may lie anywhere.
std::u16string FINDSHOWFILE(std::u16string_view name, const std::u16string& showFolder);

}  // namespace sp
