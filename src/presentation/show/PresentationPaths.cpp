/*
 * Splits '\'-separated paths by searching backwards for the last separator. InitUnit lends both
 * routines to the imaging layer through function hooks, and DoneUnit clears them.
 */
#include "presentation/show/PresentationPaths.h"

#include "imaging/text/Tes_MacrosToTextParser.h"

namespace sp::PresentationPaths {

std::u16string EXTRACTFN4PRESENTATION(std::u16string_view path) {
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  const size_t last = path.rfind(u'\\');
  return std::u16string(last == std::u16string_view::npos ? path : path.substr(last + 1));
}

std::u16string EXTRACTFILEPATH4PRESENTATION(std::u16string_view path, bool withDelimiter) {
  // With the last character set aside, a shorter path has nothing left to search. "a\b\" gives
  // "a\" with the delimiter and "a" without.
  if (path.size() < 2) return {};
  // The last character is never taken, so a trailing '\' is skipped.
  const size_t found = path.substr(0, path.size() - 1).rfind(u'\\');
  if (found == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, withDelimiter ? found + 1 : found));
}

void InitUnit() {
  sp::EXTRACTFN4PRESENTATION = EXTRACTFN4PRESENTATION;
  sp::EXTRACTFILEPATH4PRESENTATION = EXTRACTFILEPATH4PRESENTATION;
}

void DoneUnit() {
  sp::EXTRACTFN4PRESENTATION = nullptr;
  sp::EXTRACTFILEPATH4PRESENTATION = nullptr;
}

}  // namespace sp::PresentationPaths
