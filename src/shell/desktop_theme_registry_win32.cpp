// Windows' app mode: the DWORD AppsUseLightTheme under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize, 1 for
// light and 0 for dark; a missing value (or key) counts as dark, the mode a
// fresh account starts in. It is read once before the watcher returns and
// again on every change RegNotifyChangeKeyValue reports. The key need not
// exist yet, and creating it would be writing settings, so the watch is on
// the nearest key that does exist, with its whole subtree.

#include "shell/desktop_theme.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "core/helper_thread.h"

namespace {

constexpr const wchar_t* personalize_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* light_theme_value = L"AppsUseLightTheme";

Appearance read_app_mode() {
  DWORD light = 0;
  DWORD size = sizeof light;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, personalize_key, light_theme_value, RRF_RT_REG_DWORD, nullptr, &light, &size);
  if (status != ERROR_SUCCESS) return Appearance::dark;
  return light != 0 ? Appearance::light : Appearance::dark;
}

// The Personalize key or the closest ancestor of it that exists.
HKEY open_nearest_key() {
  std::wstring path = personalize_key;
  while (!path.empty()) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_NOTIFY | KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      return key;
    }
    const std::size_t slash = path.rfind(L'\\');
    path = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
  }
  return nullptr;
}

class RegistryTheme final : public DesktopTheme {
 public:
  explicit RegistryTheme(std::function<void()> wake_loop)
      : wake(std::move(wake_loop)), appearance(read_app_mode()) {
    stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    change_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Without its thread the mode read above stays, and changes go unseen.
    if (stop_event == nullptr || change_event == nullptr) return;
    if (auto started = start_helper_thread([this] { watch(); })) watcher = std::move(*started);
  }

  RegistryTheme(const RegistryTheme&) = delete;
  RegistryTheme& operator=(const RegistryTheme&) = delete;

  ~RegistryTheme() override {
    if (stop_event != nullptr) SetEvent(stop_event);
    if (watcher.joinable()) watcher.join();
    if (change_event != nullptr) CloseHandle(change_event);
    if (stop_event != nullptr) CloseHandle(stop_event);
  }

  [[nodiscard]] Appearance current() const override { return appearance.load(std::memory_order_acquire); }

 private:
  void watch() {
    constexpr DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
    for (;;) {
      // Reopened each round: the key watched may have been created or
      // deleted below or at it since.
      HKEY key = open_nearest_key();
      if (key == nullptr) return;
      const bool armed = RegNotifyChangeKeyValue(key, TRUE, filter, change_event, TRUE) == ERROR_SUCCESS;
      // A change between the last read and arming the notification would
      // otherwise go unseen until the next one.
      publish(read_app_mode());
      const HANDLE events[] = {stop_event, change_event};
      const DWORD woken = armed ? WaitForMultipleObjects(2, events, FALSE, INFINITE) : WAIT_OBJECT_0;
      RegCloseKey(key);
      if (woken != WAIT_OBJECT_0 + 1) return;
    }
  }

  void publish(Appearance now) {
    if (appearance.exchange(now, std::memory_order_acq_rel) != now && wake) wake();
  }

  std::function<void()> wake;
  std::atomic<Appearance> appearance;
  HANDLE stop_event = nullptr;
  HANDLE change_event = nullptr;
  std::thread watcher;
};

}  // namespace

std::unique_ptr<DesktopTheme> watch_desktop_theme(const std::function<void()>& wake) {
  return std::make_unique<RegistryTheme>(wake);
}
