#include "app/mainform/MainUnit.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

#include "app/mainform/ShowArithmetic.h"
#include "base/files/MVFILEUTILS.h"
#include "base/files/WPFILEUTILS.h"
#include "base/log/wpLog.h"
#include "base/text/wpStringUtils.h"
#include "base/text/wpTypes.h"
#include "base/threads/QuitRequest.h"
#include "base/threads/mvApplication.h"
#include "base/time/WPTIMEUTILS.h"
#include "engine/input/mvTesInputMapping.h"
#include "engine/playback/mvTesEngine2.h"
#include "engine/playback/mvTesShowViewer.h"
#include "platform/launch/RUNAPPPROC.h"
#include "platform/screensaver/MVSCREENSAVERUTILS.h"
#include "presentation/container/ShowFileSources.h"
#include "presentation/show/mvTesLoader2.h"
#include "ui/dialogs/TesDialogUtils2.h"
#include "ui/forms/mvFormUtils.h"

namespace sp {

std::u16string TESPROGRAMFILE;

namespace {

// Mouse input is dropped for this long after the form was made.
constexpr uint32_t kMouseGateMs = 1000;
// Time the stopped engine is given to let go of the screen before the loop ends.
constexpr int32_t kStopWaitMs = 300;
// A closing player waits no longer than this for an engine busy with a long frame.
constexpr uint32_t kEngineStopLimitMs = 700;
constexpr int32_t kWheelStepMs = 700;
// The modifier with which the wheel steps slides instead of scrolling time.
constexpr TShiftState kWheelSlideShift = 8;

constexpr TTesAction kExitAction = 1;

constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyEsc = 27;
constexpr uint16_t kKeyF1 = 112;
// Pause, Space, Page Down, Right, Browser Forward, Media Next Track, Media Play/Pause.
constexpr uint16_t kHaltReleaseKeys[] = {19, 32, 34, 39, 167, 176, 179};

constexpr int32_t kCursorDefault = 0;
constexpr int32_t kCursorNone = -1;
constexpr int32_t kCursorHand = -21;

TMainFormPlayback gRealPlayback;

// The mouse as far outside the form as a position can say.
constexpr int32_t kMouseGone = std::numeric_limits<int32_t>::max();

TTesShowLocator* CurrentShow() { return mvTesLoader2::CURRENTSHOW.load(); }

// Runs a load of show data that a quit cancels (ELoadCancelled): while a large show is read the
// main loop, which would hear the quit, does not run. Dialogs are never shown inside one.
template <class TLoad>
auto CancelledByQuit(TLoad&& load) {
  TLoadCancelledByQuit armed;
  return load();
}

std::u16string Quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

// The text with the first prefix put in front unless it begins with one of them (letter case
// aside).
std::u16string CHECKPREFIX(const std::u16string& text,
                           std::initializer_list<std::u16string_view> prefixes) {
  const std::u16string lower = WIDELOWERCASE(text);
  for (std::u16string_view prefix : prefixes)
    if (lower.compare(0, prefix.size(), prefix) == 0) return text;
  return std::u16string(*prefixes.begin()) + text;
}

// Saturating int32 of a wide value.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- Playback seam

TTesShowViewer* TMainFormPlayback::NEWVIEWER(TMvForm* form) { return new TTesShowViewer(form); }

bool TMainFormPlayback::ENGINERUNNING(TTesShowViewer* viewer) {
  return viewer && viewer->GETENGINE() && viewer->GETENGINE()->GETSTARTED();
}

bool TMainFormPlayback::ISDIALOGMODE(TTesShowViewer* viewer) {
  return viewer && viewer->GETENGINE() && viewer->GETENGINE()->ISDIALOGMODE();
}

bool TMainFormPlayback::GETHALTED(TTesShowViewer* viewer) {
  return viewer && viewer->GETENGINE() && viewer->GETENGINE()->GETHALTED();
}

void TMainFormPlayback::RELEASEHALT(TTesShowViewer* viewer) {
  if (viewer && viewer->GETENGINE()) viewer->GETENGINE()->SETHALTED(false);
}

bool TMainFormPlayback::GETHOVERHASACTION(TTesShowViewer* viewer) {
  return viewer && viewer->GETENGINE() && viewer->GETENGINE()->GETHOVERHASACTION();
}

std::string TMainFormPlayback::GETHOVERCLASSNAME(TTesShowViewer* viewer) {
  return viewer && viewer->GETENGINE() ? viewer->GETENGINE()->GETHOVERCLASSNAME() : std::string();
}

bool TMainFormPlayback::STOPENGINE(TTesShowViewer* viewer, int32_t waitMs) {
  if (!viewer || !viewer->GETENGINE()) return true;
  const bool stopped = viewer->GETENGINE()->STOPWITHIN(kEngineStopLimitMs);
  // An engine left running keeps the screen until the process ends, which it does at once.
  if (stopped) WPTIMEUTILS::SLEEP(static_cast<uint32_t>(std::max(waitMs, 0)));
  return stopped;
}

uint32_t TMainFormPlayback::CLOCK() { return WPTIMEUTILS::TIMEGETTIME(); }

// ---- Command line

std::u16string RESTORERIGHTPATH(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return path;
}

bool FINDCOMMANDPARAM(const std::u16string& text) {
  const TWordList& params = PARAMS();
  return std::find(params.begin(), params.end(), text) != params.end();
}

namespace {

// The index-th word of a switch, owned by the store; nil when missing.
TCommandItem* CommandWord(TCommandsStorage* store, const std::u16string& key, int32_t index) {
  TCommand* command = store ? store->FINDCOMMAND(WIDELOWERCASE(key)) : nullptr;
  return command ? command->GETCOMMAND(index) : nullptr;
}

}  // namespace

bool GETCOMMANDVALUEEX(TCommandsStorage* store, const std::u16string& key, int32_t index,
                       std::u16string& value) {
  TCommandItem* item = CommandWord(store, key, index);
  if (!item) return false;
  value = item->Text;
  return true;
}

bool GETCOMMANDVALUE(const std::u16string& key, int32_t index, std::u16string& value) {
  return GETCOMMANDVALUEEX(COMMANDS(), key, index, value);
}

int32_t GETCOMMANDSLIDEINDEX(TCommandsStorage* store, bool& isTime) {
  isTime = false;
  TCommandItem* word = CommandWord(store, u"slide", 0);
  if (!word) {
    word = CommandWord(store, u"time", 0);
    if (!word) return 0;
    isTime = true;
  }
  const int32_t n = word->READINTEGER(0);
  return n >= 1 ? n - 1 : 0;
}

// ---- Finding the show

std::u16string RESTOREBUNDLE(const std::u16string& fileName) {
  const auto& preview = mvTesLoader2::REPLACEEXEBYPREVIEWFILE;
  if (ISEQUALFN(preview.ExeFile, fileName) && !preview.ProjectFile.empty()) return fileName;
  const std::u16string extension = EXTRACTFILEEXT(fileName);
  const bool isExe = WIDELOWERCASE(extension) == u".exe";
  if (!BUNDLEPRIOR && isExe) return fileName;

  std::u16string bundle;
  if (isExe) {
    const std::u16string app = CHANGEFILEEXT(fileName, u".app");
    if (FOLDEREXISTS(app)) bundle = app;
  } else if (extension == u".app" || (!fileName.empty() && fileName == TESPROGRAMFILE)) {
    // Outside a show folder the executable stands for the bundle: nothing lies under it, so the
    // show is looked for beside it.
    bundle = fileName;
  }
  if (bundle.empty()) return fileName;

  const std::u16string packed = bundle + u"/Contents/Resources/slideshow.dat";
  if (FILEEXISTS(packed)) return packed;
  std::u16string result = CHANGEFILEEXT(fileName, u".tesshow");
  ISTRANSLOCATED(result);
  if (!FILEEXISTS(result)) TESOPENDIALOG(result);
  return result;
}

bool GETTESEXEFILEVERSION(const std::u16string& path, std::u16string& version) {
  std::u16string error;
  TRef<TFileAccessor> accessor(ALLOCPACKEDFILEACCESSOR(path, error));
  if (!accessor) return false;
  TRef<TIniFile> ini(OPENINI(accessor.get(), std::u16string(PACKEDPROJECTNAME)));
  if (!ini) return false;
  version = ini->READSTRING(u"Main", u"TesVersion", u"");
  return true;
}

// ---- The form

TMainForm::TMainForm(TAllocFormControllerProc allocProc, TMainFormPlayback* playback)
    : TMvForm(allocProc), Playback(playback ? playback : &gRealPlayback) {
  StartupMode = FINDCOMMANDPARAM(u"-startup");
  if (StartupMode) {
    SETSTAYONTOP(true);
    SETBORDERICONS(1);
  }

  MouseMonitor = new TMouseMonitor(this, true);
  MouseMonitor->SETONMOUSEENTER([this](TMouseMonitor* m) { DOMOUSEENTERLEAVE(m); });
  MouseMonitor->SETONMOUSELEAVE([this](TMouseMonitor* m) { DOMOUSEENTERLEAVE(m); });
  MouseMonitor->OnFrozenChange = [this](TMouseMonitor* m) { DOMOUSEFREEZEDCHANGE(m); };
  MouseMonitor->OnPeriodic = [this](TMouseMonitor* m) { CHECKMOUSECURSOR(m); };

  Viewer.Reset(Playback->NEWVIEWER(this));
  Viewer->SETENABLEDREPSTOP(true);
  Viewer->OnChangePos = [this](TTesShowViewer* sender, bool ended) { DOCHANGEPOS(sender, ended); };
  Viewer->OnAction = [this](TTesShowViewer* sender, const TTesActionInfo& info) {
    DOTESACTION(sender, info);
  };
  Viewer->OnSnapshot = [this](TTesShowViewer* sender, TImage* image) {
    DOSNAPSHOTRETURN(sender, image);
  };
  Viewer->OnFailure = [this](TTesShowViewer* sender, const std::u16string& message) {
    DOFAILURE(sender, message);
  };

  // "filename" names a loose project, "exename" a packed show; without either, the first plain
  // word names one or the other by its extension.
  std::u16string file;
  FileNamedOnCommandLine = GETCOMMANDVALUE(u"filename", 0, file);
  if (!FileNamedOnCommandLine && !GETCOMMANDVALUE(u"exename", 0, file)) {
    if (GETCOMMANDVALUE(u"", 1, file)) {
      FileNamedOnCommandLine = WIDELOWERCASE(EXTRACTFILEEXT(file)) == u".tes";
      // A show folder may be named with a trailing '/'.
      while (file.size() > 1 && file.back() == u'/') file.pop_back();
    } else {
      file = TESPROGRAMFILE;
    }
  }
  file = RESTOREABSOLUTEPATH(PROGRAMSTARTPATH, file);
  if (FileNamedOnCommandLine) CommandLineFile = file;

  bool isTime = false;
  const int32_t position = GETCOMMANDSLIDEINDEX(COMMANDS(), isTime);
  if (OPENSHOW(file, !FileNamedOnCommandLine, position, true, isTime)) {
    if (TTesShowLocator* show = CurrentShow()) FirstShowVersion = show->Version;
    Viewer->SETPAUSE(false);
  } else if (!LoadCancelled) {
    // A cancelled load is ended by the program entry: closing would work on what is half made.
    CLOSE();
  }
  InputEnabledAt = Playback->CLOCK();
}

void TMainForm::DISPOSE() {
  if (MouseMonitor) {
    MouseMonitor->SETONMOUSEENTER(nullptr);
    MouseMonitor->SETONMOUSELEAVE(nullptr);
    MouseMonitor->OnFrozenChange = nullptr;
    MouseMonitor->OnPeriodic = nullptr;
    // The monitor goes with its form: releasing the form frees it.
    std::exchange(MouseMonitor, nullptr)->RELEASEFORM();
  }
  if (Viewer) {
    Viewer->OnChangePos = nullptr;
    Viewer->OnAction = nullptr;
    Viewer->OnSnapshot = nullptr;
    Viewer->OnFailure = nullptr;
  }
  Viewer.Reset();
  InputMapping.Reset();
  ReturnStack.clear();
  TMvForm::DISPOSE();
}

TTesSource* TMainForm::CURRENTSOURCE() const {
  TTesShowLocator* show = CurrentShow();
  return show ? show->GETSOURCE() : nullptr;
}

bool TMainForm::OPENSHOW(std::u16string fileName, bool isExe, int32_t position,
                         bool checkPassword, bool positionIsTime) {
  try {
    return OPENSHOWSTEPS(std::move(fileName), isExe, position, checkPassword, positionIsTime);
  } catch (const ELoadCancelled&) {
    // What the load made so far may be half made: the program entry ends without freeing it.
    LOG()->STR(u"Quit requested while loading");
    LoadCancelled = true;
    return false;
  }
}

bool TMainForm::OPENSHOWSTEPS(std::u16string fileName, bool isExe, int32_t position,
                              bool checkPassword, bool positionIsTime) {
  const bool wasPlaying = !Viewer->GETPAUSED();
  if (wasPlaying) Viewer->SETPAUSE(true);

  TRef<TTesShowLocator> locator(isExe ? LOADPACKEDSHOW(fileName) : LOADPROJECTFILE(fileName));
  if (!locator) return false;
  TTesSource* source = CancelledByQuit([&] { return locator->GETSOURCE(); });
  if (!source || source->SlidesCount <= 0) {
    // A show without slides would only open a black window: it is damaged.
    TESERRORMESSAGE(this, std::u16string(SLIDESHOWDAMAGED) + u"\r" + Quoted(fileName));
    return false;
  }
  if (checkPassword) {
    if (!TESPROTECTION(this, locator.get())) {
      locator.Reset();
      // A show that was playing plays on; a paused one stays paused.
      Viewer->SETPAUSE(!wasPlaying);
      return false;
    }
    if (!GETTASKBARVISIBLE()) SETTASKBARVISIBLE(true);
  }

  TTesShowLocator* show = MAKECURRENTSHOW(locator.Detach());
  if (!STARTSCREENSAVERMODE(source)) return false;
  if (!PLAYINVIEWER(show, fileName, position, positionIsTime)) return false;
  if (wasPlaying) Viewer->SETPAUSE(false);
  REMEMBERSHOWFILE(fileName, isExe, show->Ini);
  return true;
}

TTesShowLocator* TMainForm::LOADPACKEDSHOW(std::u16string& fileName) {
  std::u16string error;
  // The bundle's show is found outside the load: a missing one is asked for with a dialog.
  const auto load = [&error](const std::u16string& file) {
    return CancelledByQuit([&] { return GETEXESHOW(file, error); });
  };
  TTesShowLocator* locator = load(RESTOREBUNDLE(fileName));
  if (locator) return locator;
  const std::u16string first = fileName;
  const std::u16string firstError = error;
  fileName = CHANGEFILEEXT(fileName, u".tesshow");
  locator = load(RESTOREBUNDLE(fileName));
  if (locator) return locator;
  // What is wrong with a named file that is there tells more than a missing other name.
  if (error == SLIDESHOWNOTFOUND && firstError != SLIDESHOWNOTFOUND) error = firstError;
  if (error.empty()) error = u"Can`t Load Show";
  TESERRORMESSAGE(this, error + u"\r" + Quoted(first) + u" or " + Quoted(fileName));
  return nullptr;
}

TTesShowLocator* TMainForm::LOADPROJECTFILE(const std::u16string& fileName) {
  TTesShowLocator* locator =
      CancelledByQuit([&] { return GETFILESHOW(RESTORERIGHTPATH(fileName)); });
  if (!locator) TESERRORMESSAGE(this, u"Can`t Load .tes File\r" + Quoted(fileName));
  return locator;
}

TTesShowLocator* TMainForm::MAKECURRENTSHOW(TTesShowLocator* show) {
  try {
    Free(mvTesLoader2::CURRENTSHOW.exchange(nullptr));
  } catch (...) {
    // Whatever the old show does on its way out, the new one opens.
  }
  mvTesLoader2::CURRENTSHOW.store(show);

  TIniFile* ini = show->Ini;
  InputMapping.Reset(new TInputMappingClass(ini));
  WheelEnabled = !ini->READBOOL(u"Main", u"opt_lockwheel", false);
  SETCAPTION(ini->READSTRING(u"Main", u"opt_scr_caption", u"TesViewer v5.6"));
  APPLYCURSORHIDING(show);
  return show;
}

bool TMainForm::STARTSCREENSAVERMODE(TTesSource* source) {
  if (source->IsScreenSaver) {
    const bool running = ISALREADYSTARTED && ISALREADYSTARTED();
    if (running || !(FINDCOMMANDPARAM(u"/s") || FINDCOMMANDPARAM(u"/S"))) return false;
    if (INITSCREENSAVER) INITSCREENSAVER();
  } else if (BLOCKSCREENSAVER) {
    BLOCKSCREENSAVER();
  }
  return true;
}

bool TMainForm::PLAYINVIEWER(TTesShowLocator* show, const std::u16string& fileName,
                             int32_t position, bool positionIsTime) {
  if (!CancelledByQuit([&] { return Viewer->OPEN(show->Accessor, show->Ini, 0); })) {
    // Nothing plays: the show is let go, so that closing ends the program as after a failed open.
    TESERRORMESSAGE(this, std::u16string(PLAYBACKSTARTERROR) + u"\r" + Quoted(fileName));
    Free(mvTesLoader2::CURRENTSHOW.exchange(nullptr));
    return false;
  }
  if (position > 0 || positionIsTime)
    Viewer->SETPOSITION(positionIsTime ? position
                                       : GETSLIDEPOSITION(STARTSLIDEINDEX(show->GETSOURCE(),
                                                                          position)));
  return true;
}

void TMainForm::REMEMBERSHOWFILE(const std::u16string& fileName, bool isExe, TIniFile* ini) {
  CurrentShowFile = fileName;
  const std::u16string exe = ini->READSTRING(u"Main", u"opt_exefn", u"");
  if (!exe.empty() && !isExe) {
    CurrentShowFile = exe;
    mvTesLoader2::REPLACEEXEBYPREVIEWFILE = {exe, fileName};
  }
  CurrentShowFolder = EXTRACTFILEPATH(CurrentShowFile, false);
}

void TMainForm::APPLYCURSORHIDING(TTesShowLocator* locator) {
  TIniFile* ini = locator->Ini;
  switch (ini->READINTEGER(u"Main", u"opt_hidecursor", 0)) {
    case 1:
      // Without an interval movement never shows the cursor again.
      MouseMonitor->SETMOUSEFREEZEINTERVAL(0);
      MouseMonitor->SETMOUSEFREEZED(true);
      break;
    case 2: {
      const int64_t seconds = ini->READINTEGER(u"Main", u"opt_hc2_hideinterval", 0);
      MouseMonitor->SETMOUSEFREEZEINTERVAL(Clamp32(seconds * 1000));
      MouseMonitor->SETMOUSEFREEZED(true);
      break;
    }
    default:
      MouseMonitor->SETMOUSEFREEZEINTERVAL(0);
      MouseMonitor->SETMOUSEFREEZED(false);
      break;
  }
}

// ---- Slide arithmetic

bool TMainForm::ISLASTSLIDE(int32_t index) { return sp::ISLASTSLIDE(CURRENTSOURCE(), index); }

int32_t TMainForm::GETSLIDEPOSITION(int32_t index) {
  return sp::GETSLIDEPOSITION(CURRENTSOURCE(), index);
}

int32_t TMainForm::SLIDEID2INDEX(const std::u16string& id) {
  return sp::SLIDEID2INDEX(CURRENTSOURCE(), id);
}

int32_t TMainForm::GETCURSLIDEINDEX() {
  TTesSource* source = CURRENTSOURCE();
  if (!source || !Viewer) return 0;
  return source->GETSLIDEINDEX(Viewer->GETPOSITION());
}

int32_t TMainForm::GETNEXTSLIDEBEGIN(int32_t position, bool paused) {
  return sp::GETNEXTSLIDEBEGIN(CURRENTSOURCE(), position, paused);
}

int32_t TMainForm::GETPREVSLIDEAFTEREFFECT(int32_t position) {
  return sp::GETPREVSLIDEAFTEREFFECT(CURRENTSOURCE(), position);
}

// ---- Actions

void TMainForm::RUN(const std::u16string& text) { RUNAPPFORM(this, text, PROGRAMSTARTPATH); }

bool TMainForm::PERFORMTESACTION(const TTesActionInfo& info) {
  if (!Viewer) return false;
  const bool paused = Viewer->GETPAUSED();
  const int32_t position = Viewer->GETPOSITION();
  switch (info.Action) {
    case 1:
      ExitFromShow = true;
      CLOSE();
      return true;
    case 2:
      Viewer->SETPOSITION(GETPREVSLIDEAFTEREFFECT(position), paused);
      return true;
    case 3:
      if (Playback->GETHALTED(Viewer.get()))
        Playback->RELEASEHALT(Viewer.get());
      else
        Viewer->SETPOSITION(GETNEXTSLIDEBEGIN(position, paused), paused);
      return true;
    case 5:
      if (Playback->GETHALTED(Viewer.get()))
        Playback->RELEASEHALT(Viewer.get());
      else
        Viewer->SETPAUSE(!paused);
      return true;
    case 6:
      Viewer->ASYNCGETSNAPSHOT();
      return true;
    case 7:
      if (info.IntParam == -1)
        Viewer->SETPOSITION(GETSLIDEPOSITION(SLIDEID2INDEX(info.TextParam)));
      else
        Viewer->SETPOSITION(GETSLIDEPOSITION(Clamp32(int64_t{info.IntParam} - 1)));
      return true;
    case 8:
      RUN(CHECKPREFIX(info.TextParam, {u"http://", u"https://"}));
      return true;
    case 9:
      RUN(CHECKPREFIX(info.TextParam, {u"mailto:"}));
      return true;
    case 10:
      RUN(info.TextParam);
      return true;
    case 11:
      CLOSE();
      RUN(info.TextParam);
      return true;
    case 12:
      return RUNSHOW(info.TextParam, false);
    case 13:
      Viewer->SETPAUSE(true);
      Viewer->SETPOSITION(0);
      return true;
    case 14:
      return RUNSHOW(info.TextParam, true);
    case 16:
      ExitCode = 1;
      ExitFromShow = true;
      CLOSE();
      return true;
    case 19:
      Viewer->SETPOSITION(info.IntParam, paused);
      return true;
    default:
      // 4 help, 15 open dialog, 17 save slide, 18 change printer: the engine's or nobody's.
      return false;
  }
}

bool TMainForm::RUNSHOW(const std::u16string& commandLine, bool withReturn) {
  std::u16string file;
  int32_t position = 0;
  bool isTime = false;
  {
    TWordList words;
    TRef<TCommandsStorage> store(new TCommandsStorage);
    PARSECOMMANDLINE(commandLine, words, *store);
    GETCOMMANDVALUEEX(store.get(), u"", 0, file);
    position = GETCOMMANDSLIDEINDEX(store.get(), isTime);
  }
  file = RESTORERIGHTPATH(file);

  // A path written on the authoring machine is looked for where the current show came from.
  TTesShowLocator* show = CurrentShow();
  if (show && !FILEEXISTS(RESTOREBUNDLE(file))) {
    const std::u16string exe = show->Ini->READSTRING(u"Main", u"opt_exefn", u"");
    if (!exe.empty()) {
      const std::u16string name = EXTRACTFILENAME(file);
      const std::u16string relative = EXTRACTRELATIVEPATH(
          EXTRACTFILEPATH(RESTORERIGHTPATH(exe), false), EXTRACTFILEPATH(file, false));
      const std::u16string candidate =
          SMARTCONCATPATH(RESTOREABSOLUTEPATH(CurrentShowFolder, relative), name);
      const std::u16string beside = SMARTCONCATPATH(CurrentShowFolder, name);
      if (FILEEXISTS(RESTOREBUNDLE(candidate)))
        file = candidate;
      else if (FILEEXISTS(RESTOREBUNDLE(beside)))
        file = beside;
    }
  }

  std::u16string version = FirstShowVersion;
  if (file != CommandLineFile) {
    if (!GETTESEXEFILEVERSION(RESTOREBUNDLE(file), version)) {
      TESERRORMESSAGE(this, FILEEXISTS(file)
                                ? u"Not TesShow Executable File or File Corrupted:" + file
                                : u"TesShow File not Found:" + file);
      return false;
    }
  }
  if (version != FirstShowVersion) {
    TESERRORMESSAGE(this, u"TesShow ExeFile Version Mismatch:" + file);
    return false;
  }
  LOG()->STR(u"Open show: " + file);

  TRef<TRunStackItem> entry;
  if (withReturn)
    entry.Reset(new TRunStackItem(Quoted(CurrentShowFile) + u" -slide " +
                                  INTTOSTR(Clamp32(int64_t{GETCURSLIDEINDEX()} + 1))));
  const bool wasPaused = Viewer->GETPAUSED();
  if (OPENSHOW(file, file != CommandLineFile, position, true, isTime)) {
    if (entry) ReturnStack.push_back(std::move(entry));
    Viewer->SETPAUSE(false);
    return true;
  }
  if (withReturn) {
    Viewer->SETPAUSE(wasPaused);
  } else {
    ExitFromShow = true;
    CLOSE();
  }
  return false;
}

void TMainForm::DOTESACTION(TTesShowViewer* /*sender*/, const TTesActionInfo& info) {
  // An action reported while another one runs (its dialog open, say) is dropped.
  if (ActionRunning) return;
  ActionRunning = true;
  try {
    PERFORMTESACTION(info);
  } catch (...) {
    ActionRunning = false;
    throw;
  }
  ActionRunning = false;
}

void TMainForm::DOCHANGEPOS(TTesShowViewer* /*sender*/, bool ended) {
  TTesSource* source = CURRENTSOURCE();
  if (!ended || Closing || !source || source->EndAction != eaClose) return;
  ReachedEnd = true;
  ExitFromShow = true;
  CLOSE();
}

void TMainForm::DOFAILURE(TTesShowViewer* /*sender*/, const std::u16string& message) {
  // Not a show's end: the player ends with a failure's status and starts nothing.
  TESERRORMESSAGE(this, message + u"\r" + Quoted(CurrentShowFile));
  ExitCode = 1;
  CLOSE();
}

void TMainForm::DOSNAPSHOTRETURN(TTesShowViewer* /*sender*/, TImage* image) {
  const bool paused = Viewer->GETPAUSED();
  Viewer->SETPAUSE(true);
  TTesSource* source = CURRENTSOURCE();
  int32_t slide = 0;
  if (source && source->SlidesCount > 0) {
    slide = source->GETSLIDEINDEX(Viewer->GETPOSITION()) % source->SlidesCount;
    if (slide < 0) slide += source->SlidesCount;
  }
  try {
    TESPRINTDIALOG(this, image, slide);
  } catch (...) {
    Viewer->SETPAUSE(paused);
    throw;
  }
  Viewer->SETPAUSE(paused);
}

// ---- Input

void TMainForm::KEYPRESS(TShiftState shift, uint16_t& key, TKeyAction action) {
  if (StartupMode && action == 1 && key == kKeyEnter) {
    PERFORMTESACTION(ActionInfo(16, 0, u""));
    return;
  }
  if (Playback->ISDIALOGMODE(Viewer.get())) {
    if (action == 1 && key == kKeyEsc && Viewer) Viewer->POSTCLOSEDIALOG();
    if (key != kKeyF1) return;
  }
  if (InputMapping) {
    if (TKeyMap* entry = InputMapping->PROCESSKEY(shift, key, action);
        entry && entry->Info.Action != 0) {
      if (entry->Info.Action == 4 && Playback->ENGINERUNNING(Viewer.get()))
        Viewer->POSTHELP();
      else if (entry->Info.Action == kExitAction)
        // The user's way out (Esc, a screen saver's key): the player ends. What the show starts
        // at its exit, even itself, or a show to return to, would trap the user in a loop.
        CLOSE();
      else
        PERFORMTESACTION(entry->Info);
    }
    if (!InputMapping->ControlPermitted && action == 1 && Playback->GETHALTED(Viewer.get()) &&
        std::find(std::begin(kHaltReleaseKeys), std::end(kHaltReleaseKeys), key) !=
            std::end(kHaltReleaseKeys))
      Playback->RELEASEHALT(Viewer.get());
  }
  TMvForm::KEYPRESS(shift, key, action);
}

void TMainForm::MOUSE(TShiftState shift, int32_t x, int32_t y, int32_t button,
                      TMouseAction action) {
  // The unsigned difference holds across a wrap of the clock.
  if (!MouseGateOpen) {
    if (Playback->CLOCK() - InputEnabledAt < kMouseGateMs) return;
    MouseGateOpen = true;
  }
  if (Viewer) {
    CHECKMOUSECURSOR(MouseMonitor);
    TTesActionInfo mapped;
    if (InputMapping) InputMapping->PROCESSMOUSE(shift, x, y, button, action, mapped);
    if (MouseMonitor && MouseMonitor->GETMOUSEFREEZED() && mapped.Action != 4) {
      if (mapped.Action != 0) PERFORMTESACTION(mapped);
      return;
    }
    if (mapped.Action == 0)
      Viewer->PROCESSMOUSE(shift, x, y, button, action);
    else
      Viewer->PROCESSMOUSEEX(shift, x, y, button, action, mapped);
  }
  TMvForm::MOUSE(shift, x, y, button, action);
}

void TMainForm::WHEEL(TShiftState shift, int32_t x, int32_t y, int32_t delta) {
  if (WheelEnabled && Viewer) {
    const bool paused = Viewer->GETPAUSED();
    const int32_t position = Viewer->GETPOSITION();
    if (shift == kWheelSlideShift) {
      const int32_t target = delta < 0 ? GETNEXTSLIDEBEGIN(position, paused)
                                       : GETPREVSLIDEAFTEREFFECT(position);
      Viewer->SETPOSITION(target, paused);
    } else {
      Viewer->SETPOSITION(Clamp32(int64_t{position} - int64_t{delta} * kWheelStepMs));
    }
  }
  TMvForm::WHEEL(shift, x, y, delta);
}

void TMainForm::DOMOUSEENTERLEAVE(TMouseMonitor* sender) {
  if (sender && !sender->ISMOUSEINFORMCLIENTAREA() && Viewer)
    Viewer->PROCESSMOUSE(0, kMouseGone, kMouseGone, 0, 0);
}

void TMainForm::DOMOUSEFREEZEDCHANGE(TMouseMonitor* sender) {
  if (!sender) return;
  if (sender->GETMOUSEFREEZED() && Playback->GETHOVERCLASSNAME(Viewer.get()) == "NavPanel") {
    // The navigation panel needs the pointer; the change calls back with the cursor shown.
    sender->SETMOUSEFREEZED(false);
    return;
  }
  SETCURSOR(sender->GETMOUSEFREEZED() ? kCursorNone : kCursorDefault);
}

void TMainForm::CHECKMOUSECURSOR(TMouseMonitor* /*sender*/) {
  if (GETCURSOR() == kCursorNone) return;
  const bool hand = Playback->GETHOVERHASACTION(Viewer.get()) &&
                    Playback->GETHOVERCLASSNAME(Viewer.get()) != "TTesButton";
  SETCURSOR(hand ? kCursorHand : kCursorDefault);
}

// ---- Closing

void TMainForm::CLOSEQUERY(TMvCloseAction& action) {
  if (Closing) return;
  Closing = true;
  struct TClosingMark {
    bool& Flag;
    ~TClosingMark() { Flag = false; }
  } mark{Closing};

  TTesShowLocator* show = CurrentShow();
  if (!show) {
    if (APP) APP->TERMINATE();
    return;
  }
  TIniFile* ini = show->Ini;
  int32_t runMode = ini->READINTEGER(u"Main", u"opt_runapponexit", 0);
  if (ini->READBOOL(u"Main", u"opt_runapponexitiflastslide", true) && !ReachedEnd) runMode = 0;
  ReachedEnd = false;
  const bool fromShow = ExitFromShow;
  if (!fromShow) runMode = 0;
  ExitFromShow = false;

  bool handled = false;
  const std::u16string program = ini->READSTRING(u"Main", u"opt_runapponexitfn", u"");
  if (runMode > 0 && !program.empty()) {
    // A program started at exit never keeps the player open; a show started at exit replaces
    // the closing one.
    const bool done = PERFORMTESACTION(ActionInfo(runMode == 2 ? 12 : 10, 0, program));
    handled = done && runMode == 2;
  }
  if (!handled && fromShow && !ReturnStack.empty()) {
    TRef<TRunStackItem> entry = std::move(ReturnStack.back());
    ReturnStack.pop_back();
    handled = PERFORMTESACTION(ActionInfo(12, 0, entry->Text));
  }
  if (handled) {
    action = 0;
    return;
  }
  if (Viewer) {
    Viewer->OnChangePos = nullptr;
    Viewer->OnAction = nullptr;
    Viewer->OnSnapshot = nullptr;
    Viewer->OnFailure = nullptr;
  }
  action = 1;
  if (!Playback->STOPENGINE(Viewer.get(), kStopWaitMs)) {
    LOG()->STR(u"TMainForm.CloseQuery: the engine did not stop in time");
    EngineAbandoned = true;
  }
  if (APP) APP->TERMINATE();
}

namespace MainUnit {

void InitUnit() { TESPROGRAMFILE = PROGRAMFILE(); }

void DoneUnit() { TESPROGRAMFILE.clear(); }

}  // namespace MainUnit
}  // namespace sp
