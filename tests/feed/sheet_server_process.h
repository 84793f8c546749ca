#pragma once
// Runs tests/support/sheet_server.py as a child process for one test or test
// suite and hands out its port; the server ends with the object. The child
// process handling is per platform; the command line and the environment
// helpers are shared.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fixture_file.h"

namespace test_support {

// The server's command line: `certificate` names a pair NAME.pem/NAME.key of
// the test PKI; `flags` are passed on to the script.
inline std::vector<std::string> sheet_server_command(const std::string& certificate,
                                                     const std::vector<std::string>& flags) {
  std::vector<std::string> args = {environment("PYTHON3"),
                                   environment("TESSAVO_TEST_SUPPORT") + "/sheet_server.py",
                                   "--cert",
                                   pki_file(certificate + ".pem"),
                                   "--key",
                                   pki_file(certificate + ".key"),
                                   "--sheet",
                                   fixture_path("rate_sheet_19.csv")};
  args.insert(args.end(), flags.begin(), flags.end());
  return args;
}

}  // namespace test_support

#ifdef _WIN32
#include "feed/sheet_server_process_win32.h"
#else
#include "feed/sheet_server_process_posix.h"
#endif

namespace test_support {

// Sets (or, with no value, removes) an environment variable for a scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string variable, const std::optional<std::string>& value)
      : name(std::move(variable)) {
    if (const char* old = std::getenv(name.c_str())) previous = old;
    set_environment(name, value);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() { set_environment(name, previous); }

 private:
  std::string name;
  std::optional<std::string> previous;
};

}  // namespace test_support
