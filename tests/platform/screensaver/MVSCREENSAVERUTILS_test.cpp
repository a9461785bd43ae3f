/*
 * Checks that blocking the screen saver takes one inhibition from the session bus and gives it
 * back, whatever the order of calls and replies. The fixture's cases need a bus of their own: in
 * the normal run they are skipped, and one plain test starts the program again under
 * dbus-run-session, where kRole lets them run. There a fake service answers the calls over its own
 * connection. Requests and replies move only while the main loop is pumped, so the cases wait for
 * a state instead of checking it straight after a call.
 */
#include "platform/screensaver/MVSCREENSAVERUTILS.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "LogLines.h"
#include "MainLoopPump.h"
#include "SelfProcess.h"
#include "TempFolder.h"

namespace sp {
namespace {

using test::RunMainLoopUntil;

constexpr char kRole[] = "private-session-bus";

// A stand-in for the desktop's idle inhibitor on the session bus: counts the requests and keeps
// the inhibitions not yet released.
class FakeScreenSaver {
 public:
  // Opens a connection separate from the shared one that g_bus_get_sync gives, so closing it in
  // the destructor ends the service alone.
  FakeScreenSaver() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    Connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    EXPECT_NE(Connection, nullptr) << (error ? error->message : "");
    if (!Connection) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.ScreenSaver'>"
        "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{&FakeScreenSaver::OnCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so no caller that finds the name can
    // meet a service without its object.
    Registration =
        g_dbus_connection_register_object(Connection, "/org/freedesktop/ScreenSaver",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    Owner = g_bus_own_name_on_connection(Connection, "org.freedesktop.ScreenSaver",
                                         G_BUS_NAME_OWNER_FLAGS_NONE, OnNameAcquired, nullptr, this,
                                         nullptr);
    // The name is granted through a callback, which needs the main loop. Returning earlier would
    // let a case call a service that is not there yet.
    EXPECT_TRUE(RunMainLoopUntil([this] { return NameOwned; }));
  }
  // Undoes the constructor in reverse order. The synchronous close ends the connection before the
  // next case, one of which needs a bus without this service.
  ~FakeScreenSaver() {
    if (!Connection) return;
    g_bus_unown_name(Owner);
    g_dbus_connection_unregister_object(Connection, Registration);
    g_dbus_connection_close_sync(Connection, nullptr, nullptr);
    g_object_unref(Connection);
  }

  int InhibitCalls = 0;
  std::set<uint32_t> Active;

 private:
  static void OnNameAcquired(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<FakeScreenSaver*>(self)->NameOwned = true;
  }
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakeScreenSaver*>(data);
    if (g_strcmp0(method, "Inhibit") == 0) {
      ++self->InhibitCalls;
      // Counting up from 100 makes the first cookie 101.
      const uint32_t cookie = ++self->NextCookie;
      self->Active.insert(cookie);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
    } else {
      uint32_t cookie = 0;
      g_variant_get(parameters, "(u)", &cookie);
      self->Active.erase(cookie);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  GDBusConnection* Connection = nullptr;
  guint Registration = 0;
  guint Owner = 0;
  bool NameOwned = false;
  uint32_t NextCookie = 100;
};

// The cases that need a bus run again in a child behind dbus-run-session, on a bus of their own.
class ScreenSaverOnPrivateBus : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves out the test body but not TearDown, which runs in the parent as well.
    if (!test::InChildProcess(kRole)) GTEST_SKIP() << "runs on a private session bus";
  }
  // Ends the unit's connection, so that the next case starts afresh.
  void TearDown() override {
    MVSCREENSAVERUTILS::DoneUnit();
    MVSCREENSAVERUTILS::InitUnit();
  }
};

TEST_F(ScreenSaverOnPrivateBus, OneInhibitionForManyOpensReleasedByUnblock) {
  FakeScreenSaver service;
  for (int open = 0; open < 3; ++open) EXPECT_TRUE(BLOCKSCREENSAVER());
  ASSERT_TRUE(RunMainLoopUntil([&] { return service.Active.size() == 1; }));
  // Keeps pumping after the first inhibition has arrived, so that a second or third request still
  // on its way would be counted.
  test::RunMainLoopFor(100);
  EXPECT_EQ(service.InhibitCalls, 1);
  EXPECT_TRUE(UNBLOCKSCREENSAVER());
  EXPECT_TRUE(RunMainLoopUntil([&] { return service.Active.empty(); }));
  EXPECT_FALSE(UNBLOCKSCREENSAVER()) << "nothing left to release";
}

TEST_F(ScreenSaverOnPrivateBus, ReleaseBeforeTheReplyStillReleases) {
  FakeScreenSaver service;
  EXPECT_TRUE(BLOCKSCREENSAVER());
  // No main loop runs between the two calls, so the cookie is not known here and the release has
  // to wait for the reply.
  EXPECT_TRUE(UNBLOCKSCREENSAVER());  // the reply has not come yet
  // Active is also empty before the request arrives, so without this wait the next check would
  // pass at once.
  ASSERT_TRUE(RunMainLoopUntil([&] { return service.InhibitCalls == 1; }));
  EXPECT_TRUE(RunMainLoopUntil([&] { return service.Active.empty(); }));
  EXPECT_FALSE(MVSCREENSAVERUTILS::ISBLOCKING());
}

TEST_F(ScreenSaverOnPrivateBus, EndOfProcessReleases) {
  FakeScreenSaver service;
  EXPECT_TRUE(BLOCKSCREENSAVER());
  ASSERT_TRUE(RunMainLoopUntil([&] { return service.Active.size() == 1; }));
  MVSCREENSAVERUTILS::DoneUnit();
  EXPECT_TRUE(RunMainLoopUntil([&] { return service.Active.empty(); }));
}

TEST_F(ScreenSaverOnPrivateBus, BusWithoutTheServiceHoldsNothingAndLogs) {
  test::TLogLines log;
  // True means only that the request went out. The refusal comes later through the main loop and
  // ends the blocking.
  EXPECT_TRUE(BLOCKSCREENSAVER());
  EXPECT_TRUE(RunMainLoopUntil([] { return !MVSCREENSAVERUTILS::ISBLOCKING(); }));
  ASSERT_FALSE(log.Lines.empty());
  EXPECT_NE(log.Lines.back().find(u"ScreenSaver: inhibit refused"), std::u16string::npos);
}

TEST(ScreenSaver, CasesOnAPrivateSessionBus) {
  if (test::InChildProcess(kRole)) GTEST_SKIP();
  // The filter picks the fixture's cases alone. dbus-run-session passes on the exit code of the
  // program it ran, so 0 means they passed.
  EXPECT_EQ(test::RunSelf(kRole, "ScreenSaverOnPrivateBus.*", {}, {"dbus-run-session", "--"}), 0);
}

TEST(ScreenSaver, FalseAtOnceWithoutASessionBus) {
  if (test::InChildProcess(kRole)) GTEST_SKIP();
  test::TempFolder runtime;
  // g_getenv gives null for an unset variable, and a std::string must not be built from null.
  const std::string savedAddress = g_getenv("DBUS_SESSION_BUS_ADDRESS") ?: "";
  const std::string savedRuntime = g_getenv("XDG_RUNTIME_DIR") ?: "";
  g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // Without an address GDBus looks for a socket in the runtime folder; a fresh, empty folder has
  // none.
  g_setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), TRUE);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(BLOCKSCREENSAVER());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_FALSE(MVSCREENSAVERUTILS::ISBLOCKING());
  EXPECT_FALSE(UNBLOCKSCREENSAVER());
  if (!savedAddress.empty()) g_setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), TRUE);
  // The address was only removed, so one that was unset needs nothing. The runtime folder was
  // replaced and has to be removed here instead.
  if (savedRuntime.empty()) {
    g_unsetenv("XDG_RUNTIME_DIR");
  } else {
    g_setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), TRUE);
  }
}

TEST(ScreenSaver, NeverStartedAsAScreenSaverHere) {
  EXPECT_FALSE(INITSCREENSAVER());
  EXPECT_FALSE(ISALREADYSTARTED());
}

}  // namespace
}  // namespace sp
