// The player's main form: it finds the show that belongs to the program (or the one the command
// line names), checks its password, opens it in the show viewer and plays it; it carries out every
// show action, routes keys, mouse and wheel through the show's input mapping, and decides on
// closing whether the player ends, runs a program, or returns to a show it came from.
//
// Threads: main thread only. The engine behind the viewer is reached through the viewer's requests
// and, for its halt, hover and dialog state, through the engine's thread-safe readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/core/wpCommandLine.h"
#include "base/forms/mvForms.h"
#include "presentation/actions/TESACTIONTYPES.h"

namespace sp {

class TImage;
class TIniFile;
class TInputMappingClass;
class TMouseMonitor;
class TTesShowLocator;
class TTesShowViewer;
class TTesSource;

// A show to return to: its command line, the show file in quotation marks and "-slide" with the
// 1-based slide the form left.
class TRunStackItem : public TRefObject {
 public:
  explicit TRunStackItem(std::u16string text) : Text(std::move(text)) {}
  std::u16string Text;
};

// What the form makes of playback and reads of the engine without a message. The default is the
// real viewer and its engine; tests stand in for both.
class TMainFormPlayback {
 public:
  virtual ~TMainFormPlayback() = default;
  virtual TTesShowViewer* NEWVIEWER(TMvForm* form);
  // The engine's thread runs.
  virtual bool ENGINERUNNING(TTesShowViewer* viewer);
  virtual bool ISDIALOGMODE(TTesShowViewer* viewer);
  virtual bool GETHALTED(TTesShowViewer* viewer);
  virtual void RELEASEHALT(TTesShowViewer* viewer);
  virtual bool GETHOVERHASACTION(TTesShowViewer* viewer);
  virtual std::string GETHOVERCLASSNAME(TTesShowViewer* viewer);
  // Stops the engine when there is one, then gives it waitMs to let go of the screen. False when
  // the engine did not end in time: it is left running and must not be freed, and nothing waits.
  virtual bool STOPENGINE(TTesShowViewer* viewer, int32_t waitMs);
  // The program's 32-bit millisecond clock.
  virtual uint32_t CLOCK();
};

class TMainForm : public TMvForm {
 public:
  // Opens the first show; on failure the form closes, which ends the program. A nil playback is
  // the real one; a given one must outlive the form.
  explicit TMainForm(TAllocFormControllerProc allocProc = nullptr,
                     TMainFormPlayback* playback = nullptr);

  // True when the show is open in the viewer. A quit during its load cancels it (false).
  bool OPENSHOW(std::u16string fileName, bool isExe, int32_t position, bool checkPassword,
                bool positionIsTime);
  // Carries out one action; false for actions that do nothing here, and without a viewer.
  bool PERFORMTESACTION(const TTesActionInfo& info);

  // The viewer's callbacks.
  void DOTESACTION(TTesShowViewer* sender, const TTesActionInfo& info);
  void DOCHANGEPOS(TTesShowViewer* sender, bool ended);
  void DOSNAPSHOTRETURN(TTesShowViewer* sender, TImage* image);
  // The show cannot play (on): the message, then the player ends with status 1.
  void DOFAILURE(TTesShowViewer* sender, const std::u16string& message);
  // The mouse monitor's callbacks.
  void DOMOUSEENTERLEAVE(TMouseMonitor* sender);
  void DOMOUSEFREEZEDCHANGE(TMouseMonitor* sender);
  void CHECKMOUSECURSOR(TMouseMonitor* sender);

  void KEYPRESS(TShiftState shift, uint16_t& key, TKeyAction action) override;
  void MOUSE(TShiftState shift, int32_t x, int32_t y, int32_t button,
             TMouseAction action) override;
  void WHEEL(TShiftState shift, int32_t x, int32_t y, int32_t delta) override;
  void CLOSEQUERY(TMvCloseAction& action) override;

  // The slide arithmetic on the current show.
  bool ISLASTSLIDE(int32_t index);
  int32_t GETSLIDEPOSITION(int32_t index);
  int32_t SLIDEID2INDEX(const std::u16string& id);
  int32_t GETCURSLIDEINDEX();
  int32_t GETNEXTSLIDEBEGIN(int32_t position, bool paused);
  int32_t GETPREVSLIDEAFTEREFFECT(int32_t position);

  TTesShowViewer* GETVIEWER() const { return Viewer.get(); }
  TMouseMonitor* GETMOUSEMONITOR() const { return MouseMonitor; }
  TInputMappingClass* GETINPUTMAPPING() const { return InputMapping.get(); }
  bool GETWHEELENABLED() const { return WheelEnabled; }
  const std::u16string& GETCOMMANDLINEFILE() const { return CommandLineFile; }
  const std::u16string& GETCURRENTSHOWFILE() const { return CurrentShowFile; }
  const std::u16string& GETCURRENTSHOWFOLDER() const { return CurrentShowFolder; }
  const std::u16string& GETFIRSTSHOWVERSION() const { return FirstShowVersion; }
  bool GETSTARTUPMODE() const { return StartupMode; }
  // The process's exit status: 1 after the close action of the start-up mode's Enter, or after
  // the engine's report that the show cannot play.
  int32_t GETEXITCODE() const { return ExitCode; }
  // The close left an engine that did not stop in time: freeing the form would wait for it.
  bool GETENGINEABANDONED() const { return EngineAbandoned; }
  // A quit cancelled the load of a show: the form, its viewer and the show may be half made.
  bool GETLOADCANCELLED() const { return LoadCancelled; }
  const std::vector<TRef<TRunStackItem>>& GETRETURNSTACK() const { return ReturnStack; }

 protected:
  void DISPOSE() override;

 private:
  // Actions 12 and 14.
  bool RUNSHOW(const std::u16string& commandLine, bool withReturn);
  // Plain address, mail link or program: through the desktop, never a shell.
  void RUN(const std::u16string& text);
  void APPLYCURSORHIDING(TTesShowLocator* locator);
  TTesSource* CURRENTSOURCE() const;
  bool OPENSHOWSTEPS(std::u16string fileName, bool isExe, int32_t position, bool checkPassword,
                     bool positionIsTime);
  // The steps of OPENSHOW. The loads tell the user what went wrong and give nil; a packed show
  // not found under its name is looked for as a ".tesshow", whose name fileName then takes.
  TTesShowLocator* LOADPACKEDSHOW(std::u16string& fileName);
  TTesShowLocator* LOADPROJECTFILE(const std::u16string& fileName);
  // The show replaces the current one, with its input mapping, caption and cursor; it is given.
  TTesShowLocator* MAKECURRENTSHOW(TTesShowLocator* show);
  // False when a screen saver should not run now.
  bool STARTSCREENSAVERMODE(TTesSource* source);
  // False, after telling the user, when the viewer cannot play the show; then it is let go.
  bool PLAYINVIEWER(TTesShowLocator* show, const std::u16string& fileName, int32_t position,
                    bool positionIsTime);
  // Where the show came from, for the actions that run programs or return to it.
  void REMEMBERSHOWFILE(const std::u16string& fileName, bool isExe, TIniFile* ini);

  TMainFormPlayback* Playback = nullptr;
  TRef<TTesShowViewer> Viewer;
  // Goes with the form; released first when the form goes.
  TMouseMonitor* MouseMonitor = nullptr;
  TRef<TInputMappingClass> InputMapping;
  bool WheelEnabled = true;
  std::u16string CommandLineFile;
  std::u16string CurrentShowFile;
  std::u16string CurrentShowFolder;
  std::u16string FirstShowVersion;
  bool FileNamedOnCommandLine = false;
  bool ReachedEnd = false;
  bool ExitFromShow = false;
  bool ActionRunning = false;
  std::vector<TRef<TRunStackItem>> ReturnStack;
  bool StartupMode = false;
  bool Closing = false;
  bool EngineAbandoned = false;
  bool LoadCancelled = false;
  uint32_t InputEnabledAt = 0;
  // Mouse input stays dropped until the first second after creation has passed; then for good.
  bool MouseGateOpen = false;
  int32_t ExitCode = 0;
};

// The one main form, set by the program entry.
inline TMainForm* MAINFORM = nullptr;
// The program file as the shell sees it: the show folder that holds the player, or the
// executable itself outside one.
extern std::u16string TESPROGRAMFILE;
// A ".exe" program file is looked for as a bundle only while set.
inline bool BUNDLEPRIOR = false;

// The show file that belongs to a program file: "slideshow.dat" in its show folder, else the
// ".tesshow" beside it, else what the open dialog gives. Other files come back unchanged.
std::u16string RESTOREBUNDLE(const std::u16string& fileName);
// Every '\' turned into '/'.
std::u16string RESTORERIGHTPATH(std::u16string path);
// One of the raw arguments is text, compared exactly.
bool FINDCOMMANDPARAM(const std::u16string& text);
// The index-th word after the switch key (lower-cased; empty: the words before every switch).
bool GETCOMMANDVALUEEX(TCommandsStorage* store, const std::u16string& key, int32_t index,
                       std::u16string& value);
bool GETCOMMANDVALUE(const std::u16string& key, int32_t index, std::u16string& value);
// The start position of a command line: a 0-based slide from "slide", else milliseconds from
// "time" (isTime set); 0 for a word that is no number or below 1.
int32_t GETCOMMANDSLIDEINDEX(TCommandsStorage* store, bool& isTime);
// The show version stored in a packed show file; false when it is missing or no packed show.
bool GETTESEXEFILEVERSION(const std::u16string& path, std::u16string& version);

namespace MainUnit {
// The program file is the command line's until the program entry says otherwise.
void InitUnit();
void DoneUnit();
}  // namespace MainUnit

}  // namespace sp
