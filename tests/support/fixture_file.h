#pragma once
// Reading the tests' own files: fixtures in tests/data (TESSAVO_TEST_DATA) and
// the build's test certificates (TESSAVO_TEST_PKI). CTest sets both; a file
// that cannot be read throws, so the test fails naming it.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test_support {

inline std::string environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

inline std::string read_whole_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string fixture_path(std::string_view name) {
  return environment("TESSAVO_TEST_DATA") + "/" + std::string(name);
}

// The bytes of tests/data/NAME.
inline std::string read_fixture(std::string_view name) { return read_whole_file(fixture_path(name)); }

inline std::string pki_file(const std::string& name) { return environment("TESSAVO_TEST_PKI") + "/" + name; }

}  // namespace test_support
