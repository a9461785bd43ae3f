#include "DemoPacking.h"

#include <cstdio>
#include <stdexcept>

#include "ContainerWriter.h"
#include "DemoProject.h"
#include "MusicSynth.h"
#include "OggVorbisWriter.h"
#include "PictureFiles.h"
#include "PicturePainter.h"

namespace sp::demo {

void WriteDemoShow(const std::string& path) {
  const TSound music = SynthesiseChords(kSlideMs, 1500);
  test::ContainerWriter writer;
  // Pictures and music are packed already and are stored as they are; the text is deflated.
  writer.Add(kProjectFile, MakeDemoProject(music.DurationMs()), 1)
      .Add(kDawnFile, EncodeJpeg(PaintDawn(1280, 720), 90))
      .Add(kShapesFile, EncodePng(PaintShapes(960, 720)))
      .Add(kColoursFile, EncodeJpeg(PaintColourPattern(1280, 720), 92))
      .Add(kMusicFile, EncodeOggVorbis(music, 0.3f, 20261213));
  const std::string part = path + ".part";
  try {
    writer.WriteFile(part);
  } catch (...) {
    std::remove(part.c_str());
    throw;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    throw std::runtime_error("cannot rename " + part + " to " + path);
  }
}

}  // namespace sp::demo
