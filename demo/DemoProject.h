// The demo's project text: five slides of three seconds in a 1280 × 720 window (a title over the
// dawn picture, the shapes, the colour pattern, a slide of text, the end), a dissolve, a push
// and plain cuts between them, the synthesised music under the whole show, and the show closing
// itself after its last slide.
//
// Threads: plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace sp::demo {

// Names of the stored files, as the project text refers to them.
inline constexpr const char* kProjectFile = "Project.tes";
inline constexpr const char* kDawnFile = "Pictures\\Dawn.jpg";
inline constexpr const char* kShapesFile = "Pictures\\Shapes.png";
inline constexpr const char* kColoursFile = "Pictures\\Colours.jpg";
inline constexpr const char* kMusicFile = "Music\\Dawn chords.ogg";

inline constexpr int32_t kSlideCount = 5;
inline constexpr int32_t kSlideMs = 3000;
inline constexpr int32_t kShowMs = kSlideCount * kSlideMs;

// The project text, UTF-8 with its byte-order mark and CR LF line ends; musicMs is the length of
// the music file.
std::string MakeDemoProject(int32_t musicMs);

}  // namespace sp::demo
