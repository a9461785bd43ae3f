// The presentation's own path names, which use '\' as separator on every system.
//
// Threads: any.
#pragma once

#include <string>
#include <string_view>

namespace sp::PresentationPaths {

// The last element; a trailing '\' is dropped first, so a folder path gives the folder's name.
std::u16string EXTRACTFN4PRESENTATION(std::u16string_view path);
// The folder part, with or without its last '\'; empty for a bare name.
std::u16string EXTRACTFILEPATH4PRESENTATION(std::u16string_view path, bool withDelimiter);

// Fills the imaging layer's hooks with these routines.
void InitUnit();
void DoneUnit();

}  // namespace sp::PresentationPaths
