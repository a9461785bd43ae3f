// A PulseAudio server of the test's own with one null sink (it plays nowhere, in real time, and
// its monitor records what was played), kept in a private runtime folder below the test's: no
// system or user daemon is asked or touched, and a client finds it only through the environment
// this gives it. Run as root PulseAudio warns that it is not meant to be, and serves all the same.
// scripts/setup installs it. Header-only.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "PlayerHarness.h"

namespace sp::test {

class TSoundServer {
 public:
  // folder: the test's own; the server keeps everything below folder/pulse.
  explicit TSoundServer(const std::string& folder) : Root(folder + "/pulse") {
    for (const std::string& dir :
         {Root, Root + "/run", Root + "/home", Root + "/state", Root + "/alsa"})
      mkdir(dir.c_str(), 0700);
    // A client that finds no server must not start one of the user's.
    std::ofstream(Root + "/client.conf") << "autospawn = no\n";
    std::ofstream(Root + "/alsa/.asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
  }

  // Starts the server and waits until it listens (10 s at most); false when it does not.
  bool START() {
    // A server killed leaves its socket behind: only the new one's counts.
    unlink(Socket().c_str());
    const std::string log = Root + "/server" + std::to_string(++Starts) + ".log";
    Server.emplace("/usr/bin/pulseaudio",
                   std::vector<std::string>{
                       "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                       "--realtime=no", "--high-priority=no", "--disable-shm=yes",
                       "--log-target=stderr", "--load=module-null-sink sink_name=speakers",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + Socket()},
                   std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", Root + "/run"},
                                                      {"PULSE_RUNTIME_PATH", Root + "/run"},
                                                      {"PULSE_STATE_PATH", Root + "/state"},
                                                      {"HOME", Root + "/home"},
                                                      {"DISPLAY", ""},
                                                      {"DBUS_SESSION_BUS_ADDRESS", ""}},
                   log);
    if (Server->GETPID() <= 0) return false;
    struct stat info {};
    return WaitUntil(
               [&] {
                 return Server->POLL() ||
                        (stat(Socket().c_str(), &info) == 0 && S_ISSOCK(info.st_mode));
               },
               10000) &&
           !Server->POLL();
  }
  // The server dies at once, as a crash or a kill -9 ends it.
  void KILL() {
    if (!Server) return;
    Server->SIGNAL(SIGKILL);
    Server->WAIT(5000);
  }
  // A client's question is answered (within 5 s): the server has come up beyond its socket.
  bool ANSWERS() const {
    TPlayerProcess info("/usr/bin/pactl", {"info"}, CLIENTENV(), Root + "/pactl.log");
    const std::optional<int> code = info.WAIT(5000);
    return code && *code == 0;
  }

  // The server stops answering, as a hung server or a stuck Bluetooth sink does: it keeps its
  // socket, and a client's connection waits. RESUME lets it go on.
  void PAUSE() {
    if (Server) Server->SIGNAL(SIGSTOP);
  }
  void RESUME() {
    if (Server) Server->SIGNAL(SIGCONT);
  }

  // What the server wrote, for a failure's message.
  std::string OUTPUT() const { return Server ? Server->OUTPUT() : std::string(); }

  // The environment a client needs to play on this server alone.
  std::map<std::string, std::string> CLIENTENV() const {
    return {{"PULSE_SERVER", "unix:" + Socket()}, {"PULSE_CLIENTCONFIG", Root + "/client.conf"}};
  }

  // The environment of a client whose sound goes through ALSA's default device to this server,
  // as on a desktop whose ALSA is routed to its sound server: each opening asks for the server
  // anew, while OpenAL Soft's own pulse back end is kept only when a server answers as the
  // library starts.
  std::map<std::string, std::string> ALSACLIENTENV() const {
    std::map<std::string, std::string> env = CLIENTENV();
    env["HOME"] = Root + "/alsa";
    env["ALSOFT_DRIVERS"] = "alsa";
    return env;
  }

  // Records what the sink plays into a WAVE file (16-bit stereo at 44100 Hz), until
  // STOPRECORDING.
  void RECORD(const std::string& wave) {
    Recorder.emplace("/usr/bin/parec",
                     std::vector<std::string>{"--device=speakers.monitor", "--latency-msec=50",
                                              "--rate=44100", "--channels=2", "--format=s16le",
                                              "--file-format=wav", wave},
                     CLIENTENV(), Root + "/recorder.log");
  }
  void STOPRECORDING() {
    if (!Recorder) return;
    Recorder->SIGNAL(SIGTERM);
    Recorder->WAIT(5000);
  }

 private:
  std::string Socket() const { return Root + "/run/native"; }

  std::string Root;
  int Starts = 0;
  std::optional<TPlayerProcess> Server;
  std::optional<TPlayerProcess> Recorder;
};

}  // namespace sp::test
