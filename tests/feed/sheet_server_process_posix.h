#pragma once
// The sheet server as a child process on POSIX systems: posix_spawn with a
// pipe for its first line, SIGTERM to end it. Included by
// sheet_server_process.h.

#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

extern char** environ;

namespace test_support {

class SheetServer {
 public:
  // `certificate` names a pair NAME.pem/NAME.key of the test PKI; `flags` are
  // passed on to the script.
  explicit SheetServer(const std::string& certificate = "server",
                       const std::vector<std::string>& flags = {}) {
    std::vector<std::string> args = sheet_server_command(certificate, flags);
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

// A loopback port that nothing listens on (it was free a moment ago); 0 when
// none could be had.
inline int unused_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

inline void set_environment(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace test_support
