// Windows' app mode: the DWORD AppsUseLightTheme under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize, 1 for
// light and 0 for dark; a missing value (or key) counts as dark, the mode a
// fresh account starts in. It is read once before the watcher returns and
// again on every change RegNotifyChangeKeyValue reports. The key need not
// exist yet, and creating it would be writing settings, so the watch is on
// the nearest key that does exist, with its whole subtree.
//
// High contrast is SPI_GETHIGHCONTRAST's HCF_HIGHCONTRASTON, or the setting
// as Windows keeps it, the Flags value (a decimal string) under
// HKCU\Control Panel\Accessibility\HighContrast, which Wine's
// SystemParametersInfo does not read; its colours are GetSysColor's. Both are read again when those keys or
// HKCU\Control Panel\Colors change, and when a hidden window of the watcher
// hears WM_SETTINGCHANGE or WM_SYSCOLORCHANGE, which is how Windows tells of
// a change it does not write down (SetSysColors, say).

#include <windows.h>

#include <array>
#include <atomic>
#include <cwchar>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/helper_thread.h"
#include "shell/desktop_theme.h"

namespace {

constexpr const wchar_t* personalize_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* light_theme_value = L"AppsUseLightTheme";
constexpr const wchar_t* high_contrast_key = L"Control Panel\\Accessibility\\HighContrast";
constexpr const wchar_t* colors_key = L"Control Panel\\Colors";
constexpr const wchar_t* watcher_class = L"TessavoThemeWatcher";

Appearance read_app_mode() {
  DWORD light = 0;
  DWORD size = sizeof light;
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, personalize_key, light_theme_value, RRF_RT_REG_DWORD,
                                      nullptr, &light, &size);
  if (status != ERROR_SUCCESS) return Appearance::dark;
  return light != 0 ? Appearance::light : Appearance::dark;
}

// The persisted setting: Windows writes Flags as a decimal string; a DWORD
// is taken too.
bool high_contrast_flag_set() {
  wchar_t text[16] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, high_contrast_key, L"Flags", RRF_RT_REG_SZ, nullptr, text, &size) ==
      ERROR_SUCCESS) {
    return (std::wcstoul(text, nullptr, 10) & HCF_HIGHCONTRASTON) != 0;
  }
  DWORD flags = 0;
  size = sizeof flags;
  return RegGetValueW(HKEY_CURRENT_USER, high_contrast_key, L"Flags", RRF_RT_REG_DWORD, nullptr, &flags,
                      &size) == ERROR_SUCCESS &&
         (flags & HCF_HIGHCONTRASTON) != 0;
}

Rgb system_color(int index) {
  const COLORREF color = GetSysColor(index);
  return Rgb{GetRValue(color), GetGValue(color), GetBValue(color)};
}

std::optional<SystemColors> read_high_contrast() {
  HIGHCONTRASTW setting{};
  setting.cbSize = sizeof setting;
  const bool on = (SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0) != FALSE &&
                   (setting.dwFlags & HCF_HIGHCONTRASTON) != 0) ||
                  high_contrast_flag_set();
  if (!on) return std::nullopt;
  return SystemColors{
      .window = system_color(COLOR_WINDOW),
      .window_text = system_color(COLOR_WINDOWTEXT),
      .button_face = system_color(COLOR_BTNFACE),
      .button_text = system_color(COLOR_BTNTEXT),
      .highlight = system_color(COLOR_HIGHLIGHT),
      .highlight_text = system_color(COLOR_HIGHLIGHTTEXT),
      .gray_text = system_color(COLOR_GRAYTEXT),
      .hot_light = system_color(COLOR_HOTLIGHT),
  };
}

// The key at `wanted` or the closest ancestor of it that exists.
HKEY open_nearest_key(const wchar_t* wanted) {
  std::wstring path = wanted;
  while (!path.empty()) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_NOTIFY | KEY_QUERY_VALUE, &key) ==
        ERROR_SUCCESS) {
      return key;
    }
    const std::size_t slash = path.rfind(L'\\');
    path = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
  }
  return nullptr;
}

// A hidden top-level window, since broadcasts pass over message-only ones.
// Its procedure does nothing of its own: any message ends the watcher's wait
// and the settings are read again.
LRESULT CALLBACK watcher_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// Registered by the thread that makes the watcher, before the watcher's own
// thread starts: the process's first window class sets up the built-in ones,
// and under Wine two threads doing that at once (the watcher's and GLFW's)
// can deadlock, leaving the program without a window.
bool register_watcher_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = watcher_window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = watcher_class;
  // A second watcher finds the class already there.
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND create_watcher_window() {
  return CreateWindowExW(WS_EX_TOOLWINDOW, watcher_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

class RegistryTheme final : public DesktopTheme {
 public:
  explicit RegistryTheme(std::function<void()> wake_loop)
      : wake(std::move(wake_loop)), appearance(read_app_mode()), contrast(read_high_contrast()) {
    stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool made = stop_event != nullptr;
    for (HANDLE& event : change_events) {
      event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      made = made && event != nullptr;
    }
    // Without its thread the settings read above stay, and changes go unseen.
    if (!made) return;
    // Without the class the watcher still follows the registry, but hears no
    // broadcast.
    class_registered = register_watcher_class();
    if (auto started = start_helper_thread([this] { watch(); })) watcher = std::move(*started);
  }

  RegistryTheme(const RegistryTheme&) = delete;
  RegistryTheme& operator=(const RegistryTheme&) = delete;

  ~RegistryTheme() override {
    if (stop_event != nullptr) SetEvent(stop_event);
    if (watcher.joinable()) watcher.join();
    for (HANDLE event : change_events) {
      if (event != nullptr) CloseHandle(event);
    }
    if (stop_event != nullptr) CloseHandle(stop_event);
  }

  [[nodiscard]] Appearance current() const override { return appearance.load(std::memory_order_acquire); }

  [[nodiscard]] std::optional<SystemColors> high_contrast() const override {
    const std::lock_guard lock(contrast_mutex);
    return contrast;
  }

 private:
  void watch() {
    const HWND window = class_registered ? create_watcher_window() : nullptr;
    constexpr DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
    const std::array<const wchar_t*, 3> watched = {personalize_key, high_contrast_key, colors_key};
    for (bool running = true; running;) {
      // Reopened each round: a key watched may have been created or
      // deleted below or at it since.
      std::array<HKEY, 3> keys{};
      bool armed = true;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = open_nearest_key(watched[i]);
        armed = armed && keys[i] != nullptr &&
                RegNotifyChangeKeyValue(keys[i], TRUE, filter, change_events[i], TRUE) == ERROR_SUCCESS;
      }
      // A change between the last read and arming the notifications would
      // otherwise go unseen until the next one.
      publish(read_app_mode(), read_high_contrast());
      const std::array<HANDLE, 4> events = {stop_event, change_events[0], change_events[1], change_events[2]};
      const DWORD woken = armed ? MsgWaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(),
                                                            FALSE, INFINITE, QS_ALLINPUT)
                                : WAIT_OBJECT_0;
      for (HKEY key : keys) {
        if (key != nullptr) RegCloseKey(key);
      }
      if (woken == WAIT_OBJECT_0 + events.size()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) DispatchMessageW(&message);
      }
      running = woken > WAIT_OBJECT_0 && woken <= WAIT_OBJECT_0 + events.size();
    }
    if (window != nullptr) DestroyWindow(window);
  }

  void publish(Appearance now, std::optional<SystemColors> colors) {
    bool changed = appearance.exchange(now, std::memory_order_acq_rel) != now;
    {
      const std::lock_guard lock(contrast_mutex);
      if (contrast != colors) {
        contrast = colors;
        changed = true;
      }
    }
    if (changed && wake) wake();
  }

  std::function<void()> wake;
  std::atomic<Appearance> appearance;
  mutable std::mutex contrast_mutex;
  std::optional<SystemColors> contrast;
  bool class_registered = false;
  HANDLE stop_event = nullptr;
  std::array<HANDLE, 3> change_events{};  // one per key watched
  std::thread watcher;
};

}  // namespace

std::unique_ptr<DesktopTheme> watch_desktop_theme(const std::function<void()>& wake) {
  return std::make_unique<RegistryTheme>(wake);
}
