// Hands a web address, a mail link, a document or a program that a show names to the desktop,
// never through a shell: a path naming an executable regular file is started directly with no
// arguments, every other existing path and every address goes to the desktop's default handler.
// The player neither waits for nor tracks what it launched.
//
// Threads: main thread only; the launcher hook is set during start-up and by tests.
#pragma once

#include <functional>
#include <string>

#include "base/core/Hooks.h"

namespace sp {

class TMvForm;

// One request to the desktop.
struct TLaunchRequest {
  enum TKind { Program, Uri };
  TKind Kind = Uri;
  // Program: the absolute path of the file (argv[0], and nothing else); Uri: the address, with
  // paths as file: URIs.
  std::string Target;
  // Program: the folder the program starts in.
  std::string Folder;
};

using TLauncherProc = std::function<bool(const TLaunchRequest& request)>;

// True when text contains no ':' at all, or begins with '/' or '\'.
bool ISFILEPATH(const std::u16string& text);
// True when the desktop accepted the request. A relative path is taken from startFolder (the
// current folder when empty); a path that does not exist is tried as the bundle "NAME.app".
bool LAUNCHBYNAME(const std::u16string& name, const std::u16string& startFolder);
// Gives up a captured full screen so the launched program can come to the front, then launches.
void RUNAPPFORM(TMvForm* form, const std::u16string& name, const std::u16string& startFolder);

namespace RUNAPPPROC {
// The launcher every request goes to: GLIBLAUNCH unless a test records instead.
extern THook<TLauncherProc> LAUNCHER;
// g_spawn_async for programs (descriptors of the player are not inherited), and
// g_app_info_launch_default_for_uri for addresses; logs the result.
bool GLIBLAUNCH(const TLaunchRequest& request);
// The request LAUNCHBYNAME would make; false for a name that makes none (empty).
bool ROUTE(const std::u16string& name, const std::u16string& startFolder, TLaunchRequest& request);
}  // namespace RUNAPPPROC

}  // namespace sp
