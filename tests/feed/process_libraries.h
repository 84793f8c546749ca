#pragma once
// Linux: which shared libraries this process has mapped, from /proc/self/maps.

#include <fstream>
#include <string>

namespace test_support {

// Whether a file whose name begins with `prefix` ("libcurl.so") is mapped.
inline bool library_mapped(const std::string& prefix) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace test_support
