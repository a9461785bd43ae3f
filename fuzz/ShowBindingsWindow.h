// The slide window part of the show bindings target, in a unit of its own: the slides' classes
// and the form layer's mouse types that the input mapping uses must not meet in one unit.
#pragma once

namespace sp {
class TTesSource;
class TFileAccessor;
}  // namespace sp

namespace sp::fuzz {

// An accessor over no files at all: every picture a show names is a placeholder.
TFileAccessor* EmptyFileAccessor();

// Builds the slide window of the show at a spread of times, and the show's dialogs; aborts on a
// window that breaks its rules.
void BuildSlideWindow(TTesSource* source);

}  // namespace sp::fuzz
