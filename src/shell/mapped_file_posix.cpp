// POSIX: mmap of the whole file, unmapped when the last copy of the bytes goes.

#include "shell/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <span>

namespace {

struct Mapping {
  void* address;
  std::size_t length;
  Mapping(void* start, std::size_t size) : address(start), length(size) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { munmap(address, length); }
};

}  // namespace

std::optional<FontBytes> map_whole_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<FontBytes> bytes;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const auto length = static_cast<std::size_t>(status.st_size);
    if (length == 0) {
      bytes = FontBytes{};
    } else if (void* address = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0); address != MAP_FAILED) {
      auto mapping = std::make_shared<const Mapping>(address, length);
      // A private, unwritten file mapping: dropping its pages loses nothing.
      bytes = FontBytes(mapping, std::span(static_cast<const unsigned char*>(address), length),
                        [address, length] { madvise(address, length, MADV_DONTNEED); });
    }
  }
  // The mapping outlives the descriptor.
  close(fd);
  return bytes;
}
