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
  const std::string part = path + ".part";
  // A place that cannot be written to is told before the work, not after it.
  if (std::FILE* probe = std::fopen(part.c_str(), "wb"))
    std::fclose(probe);
  else
    throw std::runtime_error("cannot create " + part);

  try {
    const TSound music = SynthesiseChords(kSlideMs, 1500);
    test::ContainerWriter writer;
    // Pictures and music are packed already and are stored as they are; the text is deflated.
    writer.Add(kProjectFile, MakeDemoProject(music.DurationMs()), 1)
        .Add(kDawnFile, EncodeJpeg(PaintDawn(1280, 720), 90))
        .Add(kShapesFile, EncodePng(PaintShapes(960, 720)))
        .Add(kColoursFile, EncodeJpeg(PaintColourPattern(1280, 720), 92))
        .Add(kMusicFile, EncodeOggVorbis(music, 0.3f, 20261213));
    writer.WriteFile(part);
    if (std::rename(part.c_str(), path.c_str()) != 0)
      throw std::runtime_error("cannot rename " + part + " to " + path);
  } catch (...) {
    std::remove(part.c_str());
    throw;
  }
}

}  // namespace sp::demo
