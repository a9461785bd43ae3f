#include "platform/screensaver/MVSCREENSAVERUTILS.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"

namespace sp {

constinit THook<TScreenSaverProc> INITSCREENSAVER = nullptr;
constinit THook<TScreenSaverProc> BLOCKSCREENSAVER = nullptr;
constinit THook<TScreenSaverProc> UNBLOCKSCREENSAVER = nullptr;
constinit THook<TScreenSaverProc> ISALREADYSTARTED = nullptr;

namespace {

constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
constexpr char kInterface[] = "org.freedesktop.ScreenSaver";
constexpr int kReleaseTimeoutMs = 500;

// The inhibition's state; main thread only. A reply that arrives after a release was asked for
// releases the cookie at once.
struct TInhibition {
  GDBusConnection* Connection = nullptr;
  GCancellable* Pending = nullptr;  // while the Inhibit call waits for its reply
  bool Requested = false;           // held or asked for, and not released
  bool HasCookie = false;
  uint32_t Cookie = 0;
};
TInhibition State;

void Log(const std::string& line) { LOG()->STR(UTF8TOWIDESTRING("ScreenSaver: " + line)); }

// Only an address that the environment names: GLib would otherwise try to start a bus for an X
// session, which can take seconds.
std::string SessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) return "unix:path=" + socket;
  }
  return {};
}

bool Connect() {
  if (State.Connection) return true;
  const std::string address = SessionBusAddress();
  if (address.empty()) {
    Log("no session bus");
    return false;
  }
  GError* error = nullptr;
  State.Connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!State.Connection) {
    Log(std::string("cannot connect to the session bus: ") + (error ? error->message : ""));
    if (error) g_error_free(error);
    return false;
  }
  g_dbus_connection_set_exit_on_close(State.Connection, FALSE);
  return true;
}

void SendUnInhibit(uint32_t cookie) {
  g_dbus_connection_call(State.Connection, kService, kPath, kInterface, "UnInhibit",
                         g_variant_new("(u)", cookie), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

void OnInhibitReply(GObject* source, GAsyncResult* result, gpointer cancellable) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  const bool current = cancellable == State.Pending;
  if (current) State.Pending = nullptr;
  g_object_unref(static_cast<GCancellable*>(cancellable));
  if (!reply) {
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      Log(std::string("inhibit refused: ") + (error ? error->message : ""));
    }
    if (current) State.Requested = false;
    if (error) g_error_free(error);
    return;
  }
  uint32_t cookie = 0;
  g_variant_get(reply, "(u)", &cookie);
  g_variant_unref(reply);
  if (current && State.Requested) {
    State.HasCookie = true;
    State.Cookie = cookie;
  } else if (State.Connection) {
    SendUnInhibit(cookie);  // released while the request was on its way
  }
}

}  // namespace

bool INITSCREENSAVERGAP() { return false; }
bool ISALREADYSTARTEDGAP() { return false; }

bool BLOCKSCREENSAVERGAP() {
  if (State.Requested) return true;
  if (!Connect()) return false;
  State.Requested = true;
  State.Pending = g_cancellable_new();
  g_dbus_connection_call(State.Connection, kService, kPath, kInterface, "Inhibit",
                         g_variant_new("(ss)", "slideshow player", "Playing a slideshow"),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnInhibitReply,
                         g_object_ref(State.Pending));
  return true;
}

bool UNBLOCKSCREENSAVERGAP() {
  if (!State.Requested) return false;
  State.Requested = false;
  if (State.HasCookie) {
    State.HasCookie = false;
    SendUnInhibit(State.Cookie);
  }
  // A reply still on its way releases its cookie when it comes (OnInhibitReply).
  State.Pending = nullptr;
  return true;
}

namespace MVSCREENSAVERUTILS {

bool ISBLOCKING() { return State.Requested; }

void InitUnit() {
  INITSCREENSAVER = INITSCREENSAVERGAP;
  BLOCKSCREENSAVER = BLOCKSCREENSAVERGAP;
  UNBLOCKSCREENSAVER = UNBLOCKSCREENSAVERGAP;
  ISALREADYSTARTED = ISALREADYSTARTEDGAP;
}

void DoneUnit() {
  INITSCREENSAVER = nullptr;
  BLOCKSCREENSAVER = nullptr;
  UNBLOCKSCREENSAVER = nullptr;
  ISALREADYSTARTED = nullptr;
  // A reply still on its way carries the cookie to release: the main loop has ended, so its
  // context is run here for a moment.
  const gint64 deadline = g_get_monotonic_time() + kReleaseTimeoutMs * 1000;
  while (State.Connection && State.Requested && !State.HasCookie && State.Pending &&
         g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  if (State.Connection && State.HasCookie) {
    GVariant* reply =
        g_dbus_connection_call_sync(State.Connection, kService, kPath, kInterface, "UnInhibit",
                                    g_variant_new("(u)", State.Cookie), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kReleaseTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  State.Requested = false;
  State.HasCookie = false;
  State.Pending = nullptr;
  if (State.Connection) {
    g_dbus_connection_flush_sync(State.Connection, nullptr, nullptr);
    g_dbus_connection_close_sync(State.Connection, nullptr, nullptr);
    g_object_unref(State.Connection);
    State.Connection = nullptr;
  }
}

}  // namespace MVSCREENSAVERUTILS
}  // namespace sp
