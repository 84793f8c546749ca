// Windows: a read-only view of the whole file through a file mapping, closed
// when the last copy of the bytes goes. The file is opened with delete
// sharing, so that the mapping does not stand in the way of a font update.

#include "shell/mapped_file.h"

#include <windows.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace {

struct View {
  const void* address;
  explicit View(const void* start) : address(start) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View() { UnmapViewOfFile(address); }
};

std::wstring widen(const std::string& path) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return wide;
}

}  // namespace

std::optional<FontBytes> map_whole_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FontBytes> bytes;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart == 0) {
    bytes = FontBytes{};  // an empty file cannot be mapped
  } else if (size.QuadPart > 0 && static_cast<unsigned long long>(size.QuadPart) <= SIZE_MAX) {
    if (HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      const auto length = static_cast<std::size_t>(size.QuadPart);
      if (const void* address = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
        auto view = std::make_shared<const View>(address);
        // Unlocking pages that were never locked takes them out of the
        // working set; they stay in the file cache for the next read.
        bytes = FontBytes(view, std::span(static_cast<const unsigned char*>(address), length),
                          [address, length] { VirtualUnlock(const_cast<void*>(address), length); });
      }
      // The view keeps the mapping alive.
      CloseHandle(mapping);
    }
  }
  CloseHandle(file);
  return bytes;
}
