#include "app/entry/Ravelin5.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/AppUnits.h"
#include "app/mainform/MainUnit.h"
#include "base/BaseUnits.h"
#include "base/core/wpCommandLine.h"
#include "base/files/FileNameText.h"
#include "base/files/WPFILEUTILS.h"
#include "base/files/macFileAPI.h"
#include "base/log/StartupTrace.h"
#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "engine/EngineUnits.h"
#include "imaging/ImagingUnits.h"
#include "imaging/colour/mvColorProfile.h"
#include "media/MediaUnits.h"
#include "media/convert/FFMpegConverter.h"
#include "media/output/ChannelKiller.h"
#include "media/video/FFMpegDll.h"
#include "platform/PlatformUnits.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macOpenGLForm.h"
#include "platform/text/FontFaces.h"
#include "presentation/PresentationUnits.h"
#include "presentation/show/mvTesLoader2.h"
#include "render/RenderUnits.h"
#include "render/egl/oglmacContext.h"

#ifndef SP_VIDEO_WRAPPER_NAME
#define SP_VIDEO_WRAPPER_NAME "libspvideowrapper.so"
#endif

namespace sp {

namespace {

// The folder of a path, without its trailing '/' ("" for a bare name, "/" kept for the root).
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return {};
  return slash == 0 ? u"/" : path.substr(0, slash);
}

std::u16string NameOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool IsBundleName(const std::u16string& name) {
  return name.size() > 4 && name.ends_with(u".app");
}

// The quit of the operating system closes the main form, so that every exit asks the form
// first and the engine stops before the loop ends.
void QuitThroughMainForm(TmacApplication* app) {
  if (MAINFORM)
    MAINFORM->CLOSE();
  else
    app->TERMINATE();
}

}  // namespace

std::u16string GETPARENTBUNDLEPATH() {
  const std::u16string bundle = MACAPP ? MACAPP->GETBUNDLENAME() : GETAPPBUNDLENAME();
  return Ravelin5::PARENTBUNDLEPATH(bundle, Ravelin5::EXECUTABLEPATH());
}

namespace Ravelin5 {

std::u16string PARENTBUNDLEPATH(const std::u16string& bundle, const std::u16string& executable) {
  // Outer.app/Contents/Resources/Player.app
  if (bundle != executable && IsBundleName(NameOf(bundle))) {
    const std::u16string resources = FolderOf(bundle);
    const std::u16string contents = FolderOf(resources);
    const std::u16string outer = FolderOf(contents);
    if (NameOf(resources) == u"Resources" && NameOf(contents) == u"Contents" &&
        IsBundleName(NameOf(outer)))
      return outer;
  }
  return executable;
}

std::u16string WRAPPERPATH(const std::u16string& bundle, const std::u16string& executable,
                           const std::u16string& fileName) {
  if (bundle != executable && IsBundleName(NameOf(bundle)))
    return bundle + u"/Contents/Resources/" + fileName;
  return FolderOf(executable) + u"/" + fileName;
}

std::u16string EXECUTABLEPATH() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::u16string() : UTF8TOWIDESTRING(exe.string());
}

void InitializeProgramUnits() {
  STARTUPSTAGE("main");
  // The libraries in layer order; inside each, its units in the program's start-up order. Every
  // hook chained across libraries is installed lower library first, so the later, more specific
  // link is asked first.
  InitializeBaseUnits();
  // The fonts' configuration loads on a thread of its own beside GTK and the graphics driver, for
  // the first slide's texts. Made first: a thread made while the driver loads waits for it.
  FontFaces::LOADCONFIGAHEAD();
  InitializeImagingUnits();
  InitializePresentationUnits();
  InitializeRenderUnits();
  // The graphics driver loads while the rest starts up.
  PREPAREWINDOWDISPLAY();
  InitializeMediaUnits();
  InitializeEngineUnits();
  // The frame controls' styles read the desktop's theme in the platform's initialisation; without
  // a display they keep their defaults and RUNPLAYER reports the missing display.
  STARTGTK();
  InitializePlatformUnits();
  InitializeAppUnits();
}

void FinalizeProgramUnits() {
  // Hooks are put back only while no worker thread runs; the channel killer's may still.
  ChannelKiller::SHUTDOWN();
  FinalizeAppUnits();
  FinalizePlatformUnits();
  FinalizeEngineUnits();
  FinalizeMediaUnits();
  FinalizeRenderUnits();
  FinalizePresentationUnits();
  FinalizeImagingUnits();
  // The leak report comes out of the base units' finalisation, last.
  FinalizeBaseUnits();
}

void RESTORESTARTFOLDER() {
  const std::u16string& folder = INITIALPATH;
  if (folder.empty() || chdir(TEXTTOFILENAME(folder).c_str()) != 0) return;
  PROGRAMSTARTPATH = folder;
}

namespace {

// The process ends right after: the log gets its reason and its epilog.
void LOGDISPLAYLOST(const char* displayName) {
  LOG()->STR(u"Lost the connection to the X display " + UTF8TOWIDESTRING(displayName));
  LOG()->STDEPILOG();
}

[[noreturn]] void ENDWITHOUTFREEING(int exitCode) {
  // The engine's thread still uses the form, the units and the driver, or a cancelled load left
  // them half made: nothing of them may be freed. The log is finished and closed; the operating
  // system takes the rest.
  MACAPP->SETQUITHANDLER(nullptr);
  ONDISPLAYLOST = nullptr;
  LOG()->STDEPILOG();
  RESETLOG();
  _exit(exitCode);
}

}  // namespace

int RUNPLAYER() {
  if (!INITIALIZEGTK()) return 1;
  STARTUPSTAGE("gtk");

  const std::u16string executable = EXECUTABLEPATH();
  const std::u16string bundle = GETAPPBUNDLENAME();
  TESPROGRAMFILE = PARENTBUNDLEPATH(bundle, executable);
  if (TESPROGRAMFILE == executable) RESTORESTARTFOLDER();

  // A wrapper library that does not load leaves video and its audio unplayed, nothing more.
  FFMpegDll::DEFMPEGDLLPATH = WRAPPERPATH(bundle, executable, u"" SP_VIDEO_WRAPPER_NAME);
  FFMpegConverter::FFMPEGINITIALIZEONUSE(FFMpegDll::DEFMPEGDLLPATH);

  BUNDLEPRIOR = true;
  SETDEFCOLORPROFILE(ADOBERGB, false);

  if (COMMANDS()->FINDCOMMAND(u"filelog"))
    SETLOG(new TFileLog(u"", false));
  else if (COMMANDS()->FINDCOMMAND(u"log"))
    SETLOG(new TStdLog);
  LOG()->STDPROLOG();
  ONDISPLAYLOST = LOGDISPLAYLOST;

  CREATEMVAPPLICATION();
  REGISTERMACOPENGLFORMCONTROLLER();
  MACAPP->SETQUITHANDLER(&QuitThroughMainForm);
  APP->INITIALIZE();

  try {
    MAINFORM = new TMainForm;
  } catch (const std::exception& e) {
    LOG()->STR(u"TMainForm.Create: " + UTF8TOWIDESTRING(e.what()));
    APP->TERMINATE();
    MAINFORM = nullptr;
  } catch (...) {
    APP->TERMINATE();
    MAINFORM = nullptr;
  }

  // A quit during the first show's load ends the player at once, as Esc would have.
  if (MAINFORM && MAINFORM->GETLOADCANCELLED()) ENDWITHOUTFREEING(0);
  APP->RUN();

  // A player that never opened a show did not do its job, whatever the form says.
  int exitCode = 1;
  if (MAINFORM) {
    if (mvTesLoader2::CURRENTSHOW.load()) exitCode = MAINFORM->GETEXITCODE();
    if (MAINFORM->GETLOADCANCELLED()) ENDWITHOUTFREEING(0);
    if (MAINFORM->GETENGINEABANDONED()) ENDWITHOUTFREEING(exitCode);
    Free(std::exchange(MAINFORM, nullptr));
  }
  MACAPP->SETQUITHANDLER(nullptr);
  ONDISPLAYLOST = nullptr;
  LOG()->STDEPILOG();
  return exitCode;
}

}  // namespace Ravelin5
}  // namespace sp
