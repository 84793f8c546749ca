#pragma once
// Runs tests/support/sheet_server.py as a child process for one test or test
// suite and hands out its port; the server ends with the object.

#include <cstdlib>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/fixture_file.h"

extern char** environ;

namespace test_support {

class SheetServer {
 public:
  // `certificate` names a pair NAME.pem/NAME.key of the test PKI; `flags` are
  // passed on to the script.
  explicit SheetServer(const std::string& certificate = "server",
                       const std::vector<std::string>& flags = {}) {
    std::vector<std::string> args = {environment("PYTHON3"),
                                     environment("TESSAVO_TEST_SUPPORT") + "/sheet_server.py",
                                     "--cert",
                                     pki_file(certificate + ".pem"),
                                     "--key",
                                     pki_file(certificate + ".key"),
                                     "--sheet",
                                     fixture_path("rate_sheet_19.csv")};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start " + args[0]);
    }
    const std::optional<std::string> line = read_line(out[0]);
    close(out[0]);
    if (!line || line->rfind("PORT ", 0) != 0) {
      stop();
      throw std::runtime_error("sheet server did not report its port");
    }
    port = std::stoi(line->substr(5));
  }

  SheetServer(const SheetServer&) = delete;
  SheetServer& operator=(const SheetServer&) = delete;
  ~SheetServer() { stop(); }

  [[nodiscard]] std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port); }
  [[nodiscard]] std::string url(const std::string& path) const { return base_url() + path; }

  int port = 0;

 private:
  // The first line of the child's output, waiting at most 15 s for it.
  static std::optional<std::string> read_line(int fd) {
    std::string line;
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 15000) == 1) {
      char c = 0;
      if (read(fd, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
    return std::nullopt;
  }

  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }

  pid_t pid = -1;
};

// Sets (or, with no value, removes) an environment variable for a scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string variable, const std::optional<std::string>& value)
      : name(std::move(variable)) {
    if (const char* old = std::getenv(name.c_str())) previous = old;
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    if (previous) {
      setenv(name.c_str(), previous->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::string name;
  std::optional<std::string> previous;
};

}  // namespace test_support
