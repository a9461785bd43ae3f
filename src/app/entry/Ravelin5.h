// The program entry: brings every library's units up in start-up order, ties the shell together
// (program file, video wrapper library, colour profile, log, application object, form controller,
// main form), runs the event loop and takes everything down again in reverse, the leak report
// last.
//
// Threads: main thread only; RUNPLAYER once per process.
#pragma once

#include <string>

namespace sp {

// The program file: the show folder (NAME.app) whose Contents/Resources holds the running player
// bundle, or, outside a show folder, the executable itself. Links are resolved.
std::u16string GETPARENTBUNDLEPATH();

namespace Ravelin5 {

// GETPARENTBUNDLEPATH for a player bundle and its executable (the bundle equals the executable
// when the player does not run from a bundle).
std::u16string PARENTBUNDLEPATH(const std::u16string& bundle, const std::u16string& executable);
// Where the video wrapper library named fileName is loaded from: the player bundle's
// Contents/Resources, or the executable's folder outside a bundle.
std::u16string WRAPPERPATH(const std::u16string& bundle, const std::u16string& executable,
                           const std::u16string& fileName);
// The running executable, links resolved; empty when the system does not say.
std::u16string EXECUTABLEPATH();

// Outside a show folder the player is a command-line program: the words of its command line,
// and its log beside a program named by a relative path, are taken from the folder the user
// started it in, which becomes the start folder and the current folder again.
void RESTORESTARTFOLDER();

// Every unit of the program, in start-up order, and back down in reverse.
void InitializeProgramUnits();
void FinalizeProgramUnits();

// The whole program after the units came up. Answers the process's exit status: the main form's
// exit code once a show was open; 1 when none ever opened or there is no display.
int RUNPLAYER();

}  // namespace Ravelin5
}  // namespace sp
