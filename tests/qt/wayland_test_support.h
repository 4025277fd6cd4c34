#pragma once
// Other programs on the Wayland compositor the Wayland tests run on (tests/qt/wayland-run.sh
// starts it): wl-copy owning a copy until someone else takes the selection, wl-paste
// looking at it, and our own misbehaving owner.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "command_output.h"

extern char** environ;

namespace capsmith::wltest {

class Owners {
 public:
  Owners() = default;
  Owners(const Owners&) = delete;
  Owners& operator=(const Owners&) = delete;
  ~Owners() {
    for (pid_t pid : Pids_) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    for (const std::string& file : Files_) ::unlink(file.c_str());
  }

  // wl-copy owns bytes as type, in the foreground until its copy is taken away; done once
  // wl-paste sees the type.
  void Copy(const std::string& type, const std::string& bytes) {
    const std::string file = Write(bytes);
    if (file.empty()) return;
    Spawn({"wl-copy", "--foreground", "--type", type}, file);
    for (int i = 0; i < 400; ++i) {
      if (Offers(type)) return;
      ::usleep(5000);
    }
  }

  // Our own owner (CAPSMITH_WL_OWNER) in one of its modes; done once it says "ready".
  bool Owner(const std::vector<std::string>& args) {
    const char* tool = std::getenv("CAPSMITH_WL_OWNER");
    if (!tool) return false;
    char log[] = "/tmp/capsmith-wl-owner.XXXXXX";
    const int fd = ::mkstemp(log);
    if (fd < 0) return false;
    ::close(fd);
    Files_.push_back(log);
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), args.begin(), args.end());
    Spawn(argv, "/dev/null", log);
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(log);
      std::string line;
      while (std::getline(in, line))
        if (line == "ready") return true;
      ::usleep(5000);
    }
    return false;
  }

  // What wl-paste reads as text now; nullopt when there is none.
  std::optional<std::string> Text() { return Run("wl-paste --no-newline 2>/dev/null"); }
  // Whether wl-paste finds the type offered now.
  bool Offers(const std::string& type) {
    const std::optional<std::string> types = Run("wl-paste --list-types 2>/dev/null");
    if (!types) return false;
    std::size_t at = 0;
    while (at < types->size()) {
      const std::size_t end = types->find('\n', at);
      if (types->substr(at, end - at) == type) return true;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return false;
  }
  bool Empty() { return !Run("wl-paste --list-types 2>/dev/null"); }

 private:
  std::string Write(const std::string& bytes) {
    char path[] = "/tmp/capsmith-wl-copy.XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return {};
    ::close(fd);
    std::ofstream(path, std::ios::binary) << bytes;
    Files_.push_back(path);
    return path;
  }

  void Spawn(std::vector<std::string> args, const std::string& input,
             const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_APPEND, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) Pids_.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
  }

  // A command's whole output, or nullopt when it fails.
  static std::optional<std::string> Run(const std::string& command) {
    return test_tools::CommandOutput("timeout 5 " + command);
  }

  std::vector<pid_t> Pids_;
  std::vector<std::string> Files_;
};

}  // namespace capsmith::wltest
