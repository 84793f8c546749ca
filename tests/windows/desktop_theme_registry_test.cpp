// The app-mode watcher against the registry of the test's Wine prefix: what
// each state of AppsUseLightTheme reads as, and that changes made while it
// runs reach current() and the wake callback, also when the key only appears
// later. The same for high contrast: the HighContrast Flags value as Windows
// writes it, and the system colours it then reports, also when they change.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell/desktop_theme.h"

namespace {

constexpr const wchar_t* personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* themes = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes";
constexpr const wchar_t* high_contrast = L"Control Panel\\Accessibility\\HighContrast";

void set_light_theme(std::optional<DWORD> value) {
  if (value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, &*value,
                              sizeof *value),
              ERROR_SUCCESS);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
  }
}

void delete_personalize_key() { RegDeleteTreeW(HKEY_CURRENT_USER, personalize); }

// Polls until `done` or 10 s pass.
bool eventually(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool becomes(const DesktopTheme& theme, Appearance appearance) {
  return eventually([&] { return theme.current() == appearance; });
}

class RegistryTheme : public ::testing::Test {
 protected:
  // The prefix is shared with the window test (a resource lock keeps them
  // apart); leave it as a fresh prefix has it.
  void TearDown() override { delete_personalize_key(); }
};

TEST_F(RegistryTheme, ReadsTheAppModeAtStart) {
  const struct {
    std::optional<DWORD> value;
    bool key_exists;
    Appearance expected;
  } cases[] = {
      {0, true, Appearance::dark},
      {1, true, Appearance::light},
      {std::nullopt, true, Appearance::dark},
      {std::nullopt, false, Appearance::dark},
  };
  for (const auto& c : cases) {
    delete_personalize_key();
    if (c.key_exists) {
      HKEY key = nullptr;
      ASSERT_EQ(
          RegCreateKeyExW(HKEY_CURRENT_USER, personalize, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
          ERROR_SUCCESS);
      RegCloseKey(key);
      set_light_theme(c.value);
    }
    EXPECT_EQ(watch_desktop_theme([] {})->current(), c.expected)
        << "value " << (c.value ? std::to_string(*c.value) : "missing") << ", key " << c.key_exists;
  }
}

TEST_F(RegistryTheme, FollowsChangesAndWakesTheLoop) {
  set_light_theme(0);
  std::atomic<int> wakes{0};
  const auto theme = watch_desktop_theme([&] { ++wakes; });
  ASSERT_EQ(theme->current(), Appearance::dark);

  set_light_theme(1);
  EXPECT_TRUE(becomes(*theme, Appearance::light));
  EXPECT_GE(wakes.load(), 1);

  const int before = wakes.load();
  set_light_theme(std::nullopt);
  EXPECT_TRUE(becomes(*theme, Appearance::dark));
  EXPECT_GT(wakes.load(), before);
}

TEST_F(RegistryTheme, SeesTheKeyCreatedAfterStart) {
  delete_personalize_key();
  HKEY parent = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, themes, 0, nullptr, 0, KEY_WRITE, nullptr, &parent, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(parent);
  const auto theme = watch_desktop_theme([] {});
  ASSERT_EQ(theme->current(), Appearance::dark);
  set_light_theme(1);
  EXPECT_TRUE(becomes(*theme, Appearance::light));
}

TEST_F(RegistryTheme, UnrelatedChangesDoNotWake) {
  set_light_theme(1);
  std::atomic<int> wakes{0};
  const auto theme = watch_desktop_theme([&] { ++wakes; });
  const DWORD other = 7;
  ASSERT_EQ(
      RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"ColorPrevalence", REG_DWORD, &other, sizeof other),
      ERROR_SUCCESS);
  set_light_theme(1);  // rewritten, not changed
  // A change after those two proves the watcher saw and passed over them.
  set_light_theme(0);
  EXPECT_TRUE(becomes(*theme, Appearance::dark));
  EXPECT_EQ(wakes.load(), 1);
}

}  // namespace

namespace {

// Windows writes the flags as a decimal string: 126 is "available, off",
// 127 the same with HCF_HIGHCONTRASTON.
void set_high_contrast_flags(const std::optional<std::wstring>& flags) {
  if (!flags) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, high_contrast, L"Flags");
    return;
  }
  const auto bytes = static_cast<DWORD>((flags->size() + 1) * sizeof(wchar_t));
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, high_contrast, L"Flags", REG_SZ, flags->c_str(), bytes),
            ERROR_SUCCESS);
}

Rgb system_color(int index) {
  const COLORREF color = GetSysColor(index);
  return Rgb{GetRValue(color), GetGValue(color), GetBValue(color)};
}

class HighContrastSetting : public ::testing::Test {
 protected:
  void TearDown() override { set_high_contrast_flags(std::nullopt); }
};

TEST_F(HighContrastSetting, ReadsTheFlagsAtStartWithTheSystemColours) {
  const struct {
    std::optional<std::wstring> flags;
    bool on;
  } cases[] = {{L"127", true}, {L"126", false}, {L"1", true}, {std::nullopt, false}};
  for (const auto& c : cases) {
    set_high_contrast_flags(c.flags);
    const auto contrast = watch_desktop_theme([] {})->high_contrast();
    EXPECT_EQ(contrast.has_value(), c.on)
        << (c.flags ? std::string(c.flags->begin(), c.flags->end()) : "missing");
    if (!contrast) continue;
    EXPECT_EQ(contrast->window, system_color(COLOR_WINDOW));
    EXPECT_EQ(contrast->window_text, system_color(COLOR_WINDOWTEXT));
    EXPECT_EQ(contrast->button_text, system_color(COLOR_BTNTEXT));
    EXPECT_EQ(contrast->highlight, system_color(COLOR_HIGHLIGHT));
    EXPECT_EQ(contrast->gray_text, system_color(COLOR_GRAYTEXT));
  }
}

TEST_F(HighContrastSetting, FollowsTheSettingAndWakesTheLoop) {
  set_high_contrast_flags(L"126");
  std::atomic<int> wakes{0};
  const auto theme = watch_desktop_theme([&] { ++wakes; });
  ASSERT_FALSE(theme->high_contrast());

  set_high_contrast_flags(L"127");
  EXPECT_TRUE(eventually([&] { return theme->high_contrast().has_value(); }));
  EXPECT_GE(wakes.load(), 1);

  const int before = wakes.load();
  set_high_contrast_flags(L"126");
  EXPECT_TRUE(eventually([&] { return !theme->high_contrast().has_value(); }));
  EXPECT_GT(wakes.load(), before);
}

// SetSysColors writes nothing down; Windows tells top-level windows with
// WM_SYSCOLORCHANGE, which the watcher's hidden window hears.
TEST_F(HighContrastSetting, SystemColourChangesReachTheColours) {
  set_high_contrast_flags(L"127");
  const auto theme = watch_desktop_theme([] {});
  ASSERT_TRUE(theme->high_contrast());

  const int indices[] = {COLOR_WINDOW, COLOR_WINDOWTEXT};
  const COLORREF saved[] = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)};
  // Twice: the first change may come before the watcher's first reading,
  // the second comes after the first was seen.
  const COLORREF schemes[][2] = {{RGB(0, 0, 0), RGB(255, 255, 0)}, {RGB(0, 0, 64), RGB(0, 255, 255)}};
  bool seen = true;
  for (const auto& scheme : schemes) {
    ASSERT_NE(SetSysColors(2, indices, scheme), FALSE);
    const Rgb window{GetRValue(scheme[0]), GetGValue(scheme[0]), GetBValue(scheme[0])};
    const Rgb text{GetRValue(scheme[1]), GetGValue(scheme[1]), GetBValue(scheme[1])};
    seen = seen && eventually([&] {
             const auto contrast = theme->high_contrast();
             return contrast && contrast->window == window && contrast->window_text == text;
           });
  }
  SetSysColors(2, indices, saved);
  EXPECT_TRUE(seen) << "the new system colours did not reach the watcher";
}

}  // namespace
