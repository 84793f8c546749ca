#pragma once
// The sheet server as a child process for the Windows build's tests, which
// run under Wine. The server is the same Python script as on Linux, a Unix
// program: Wine starts Unix programs from CreateProcess and hands them file
// handles as their standard output, but neither pipes nor a process handle
// that can end them. So a shell prints its process id and then becomes the
// server, both lines go to a temporary file that is read back, and /bin/kill
// ends it. Included by sheet_server_process.h.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

inline std::wstring widen(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Starts a Unix program under Wine; its standard output goes to `output`
// when that is not null.
inline bool start_unix_program(const std::string& command_line, HANDLE output) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  std::wstring command = widen(command_line);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, output != nullptr ? TRUE : FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

class SheetServer {
 public:
  // `certificate` names a pair NAME.pem/NAME.key of the test PKI; `flags` are
  // passed on to the script.
  explicit SheetServer(const std::string& certificate = "server",
                       const std::vector<std::string>& flags = {}) {
    std::string command = "/bin/sh -c \"echo PID $$; exec \\\"$0\\\" \\\"$@\\\"\"";
    for (const std::string& arg : sheet_server_command(certificate, flags)) command += " \"" + arg + "\"";

    wchar_t directory[MAX_PATH];
    wchar_t path[MAX_PATH];
    if (GetTempPathW(MAX_PATH, directory) == 0 || GetTempFileNameW(directory, L"srv", 0, path) == 0) {
      throw std::runtime_error("no temporary file for the sheet server's output");
    }
    output_path = path;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE output = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (output == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the sheet server's output");
    const bool started = start_unix_program(command, output);
    CloseHandle(output);
    if (!started) {
      DeleteFileW(path);
      throw std::runtime_error("cannot start the sheet server");
    }
    read_pid_and_port();
    if (port == 0) {
      stop();
      throw std::runtime_error("sheet server did not report its port");
    }
  }

  SheetServer(const SheetServer&) = delete;
  SheetServer& operator=(const SheetServer&) = delete;
  ~SheetServer() { stop(); }

  [[nodiscard]] std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port); }
  [[nodiscard]] std::string url(const std::string& path) const { return base_url() + path; }

  int port = 0;

 private:
  // Waits at most 15 s for "PID <n>" and "PORT <n>".
  void read_pid_and_port() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < give_up) {
      std::ifstream file(std::filesystem::path(output_path), std::ios::binary);
      std::string word;
      int number = 0;
      while (file >> word >> number) {
        if (word == "PID") unix_pid = number;
        if (word == "PORT") port = number;
      }
      if (port != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void stop() {
    if (unix_pid > 0) {
      start_unix_program("/bin/kill -TERM " + std::to_string(unix_pid), nullptr);
      unix_pid = 0;
    }
    if (!output_path.empty()) {
      DeleteFileW(output_path.c_str());
      output_path.clear();
    }
  }

  std::wstring output_path;
  int unix_pid = 0;
};

// A loopback port that nothing listens on (it was free a moment ago); 0 when
// none could be had.
inline int unused_loopback_port() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  const bool bound = fd != INVALID_SOCKET &&
                     bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (fd != INVALID_SOCKET) closesocket(fd);
  WSACleanup();
  return bound ? ntohs(address.sin_port) : 0;
}

// _putenv_s also sets the process environment that curl reads; an empty
// value removes the variable.
inline void set_environment(const std::string& name, const std::optional<std::string>& value) {
  _putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace test_support
