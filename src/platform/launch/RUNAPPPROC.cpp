/*
 * Turns a name from a show into one launch request and passes it to a replaceable launcher.
 * LAUNCHBYNAME has ROUTE sort the name into an address, a program or a file: URI, then calls
 * LAUNCHER, by default GLIBLAUNCH, which starts or opens the target through GLib and logs the
 * outcome. ROUTE looks at the file system but launches nothing, so its decision can be checked
 * separately. RUNAPPFORM adds the release of the screen beforehand.
 */
#include "platform/launch/RUNAPPPROC.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files/WPFILEUTILS.h"
#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "render/egl/MACOPENGLEVENTS.h"

namespace sp {

namespace RUNAPPPROC {
THook<TLauncherProc> LAUNCHER = TLauncherProc(GLIBLAUNCH);
}  // namespace RUNAPPPROC

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  // The regular-file test matters because folders usually carry the execute permission too, and
  // would otherwise count as programs.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string CurrentFolder() {
  gchar* folder = g_get_current_dir();
  std::string result = folder ? folder : "/";
  g_free(folder);
  return result;
}

std::string AbsolutePath(const std::string& path, const std::string& startFolder) {
  if (!path.empty() && path[0] == '/') return path;
  std::string folder = startFolder.empty() ? CurrentFolder() : startFolder;
  // Adds a separator only where one is missing: "/shows" and "a.pdf" give "/shows/a.pdf", and "/"
  // gives "/a.pdf".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + path;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "/opt/tool" gives "/opt"; for "/tool" the only slash is the root itself, so the result is "/"
  // rather than an empty string.
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // GLib returns null when it can't convert the path; the empty string then makes ROUTE return
  // false.
  std::string result = uri ? uri : "";
  g_free(uri);
  return result;
}

void LogLaunch(const char* kind, const std::string& target, bool ok, const char* error) {
  std::string line = std::string("RunApp: ") + kind + " \"" + target + "\": ";
  line += ok ? "started" : std::string("failed: ") + (error ? error : "unknown error");
  LOG()->STR(UTF8TOWIDESTRING(line));
}

}  // namespace

bool ISFILEPATH(const std::u16string& text) {
  // Checked before the colon, so "/shows/a:b.pdf" is a path although it contains one.
  if (!text.empty() && (text[0] == u'/' || text[0] == u'\\')) return true;
  return text.find(u':') == std::u16string::npos;
}

bool RUNAPPPROC::ROUTE(const std::u16string& name, const std::u16string& startFolder,
                       TLaunchRequest& request) {
  if (name.empty()) return false;
  if (!ISFILEPATH(name)) {
    request = {TLaunchRequest::Uri, WIDESTRINGTOUTF8(name), {}};
    return true;
  }
  const std::string folder = WIDESTRINGTOUTF8(startFolder);
  std::string path = AbsolutePath(WIDESTRINGTOUTF8(name), folder);
  // A bare application name opens the bundle of that name.
  if (!Exists(path)) path = WIDESTRINGTOUTF8(CHANGEFILEEXT(UTF8TOWIDESTRING(path), u".app"));
  // Existence isn't tested again after the ".app" attempt: a path still missing becomes a file:
  // URI, and failure shows up only at launch.
  if (IsExecutableFile(path)) {
    // Without a start folder the program runs in its own: "/opt/tool" starts in "/opt".
    request = {TLaunchRequest::Program, path, folder.empty() ? FolderOf(path) : folder};
  } else {
    request = {TLaunchRequest::Uri, FileUri(path), {}};
  }
  return !request.Target.empty();
}

bool RUNAPPPROC::GLIBLAUNCH(const TLaunchRequest& request) {
  GError* error = nullptr;
  bool ok = false;
  if (request.Kind == TLaunchRequest::Program) {
    // One argument and the closing null: spaces or quotes in the path stay part of the file name.
    // The cast only satisfies GLib's non-const signature.
    gchar* argv[] = {const_cast<gchar*>(request.Target.c_str()), nullptr};
    const gchar* folder = request.Folder.empty() ? nullptr : request.Folder.c_str();
    ok = g_spawn_async(folder, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
    LogLaunch("program", request.Target, ok, error ? error->message : nullptr);
  } else {
    ok = g_app_info_launch_default_for_uri(request.Target.c_str(), nullptr, &error);
    LogLaunch("address", request.Target, ok, error ? error->message : nullptr);
  }
  // Freed only after LogLaunch has read the message, which belongs to the error.
  if (error) g_error_free(error);
  return ok;
}

bool LAUNCHBYNAME(const std::u16string& name, const std::u16string& startFolder) {
  TLaunchRequest request;
  if (!RUNAPPPROC::ROUTE(name, startFolder, request)) return false;
  // An empty launcher counts as a failed launch.
  return RUNAPPPROC::LAUNCHER && RUNAPPPROC::LAUNCHER(request);
}

void RUNAPPFORM(TMvForm* /*form*/, const std::u16string& name, const std::u16string& startFolder) {
  // Comes before routing, so the screen is released even when the name leads to no launch.
  SENDAPPRELEASESCREENREQUEST(false);
  LAUNCHBYNAME(name, startFolder);
}

}  // namespace sp
