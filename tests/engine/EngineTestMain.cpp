// Test runner of the engine library: the presentation and rendering units come up first, then the
// engine's, as in the program. The gl suite draws on Mesa's software renderer, headless, and brings
// up the media units that make and decode video objects (not the sound's: its shows stay silent).
#include "TestRunner.h"
#include "engine/EngineUnits.h"
#ifdef SP_ENGINE_AUDIO_TESTS
#include "media/MediaUnits.h"
#include "media/output/ChannelKiller.h"
#endif
#include "presentation/PresentationUnits.h"
#include "render/RenderUnits.h"

#ifdef SP_ENGINE_GL_TESTS
#include "MesaHeadless.h"
#include "media/streams/MusicTypes.h"
#include "media/video/FFMpegDll.h"
#include "media/video/FFMpegVideoSource.h"
#include "media/video/TesVideoObject.h"
#endif

namespace {

void InitializeUnits() {
  sp::InitializePresentationUnits();
  sp::InitializeRenderUnits();
#ifdef SP_ENGINE_AUDIO_TESTS
  sp::InitializeMediaUnits();
#endif
#ifdef SP_ENGINE_GL_TESTS
  sp::MusicTypes::InitUnit();
  sp::FFMpegDll::InitUnit();
  sp::FFMpegDll::DEFMPEGDLLPATH = u"" SP_VIDEO_WRAPPER_PATH;
  sp::FFMpegVideoSource::InitUnit();
  sp::TesVideoObject::InitUnit();
#endif
  sp::InitializeEngineUnits();
}

void FinalizeUnits() {
#ifdef SP_ENGINE_AUDIO_TESTS
  // Played music leaves the channel killer's thread running, and hooks are put back only while no
  // worker runs: it ends first, as in the program.
  sp::ChannelKiller::SHUTDOWN();
#endif
  sp::FinalizeEngineUnits();
#ifdef SP_ENGINE_GL_TESTS
  sp::TesVideoObject::DoneUnit();
  sp::FFMpegVideoSource::DoneUnit();
  sp::FFMpegDll::DoneUnit();
  sp::MusicTypes::DoneUnit();
#endif
#ifdef SP_ENGINE_AUDIO_TESTS
  sp::FinalizeMediaUnits();
#endif
  sp::FinalizeRenderUnits();
  sp::FinalizePresentationUnits();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SP_ENGINE_GL_TESTS
  sp::test::UseHeadlessMesa();
#endif
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
