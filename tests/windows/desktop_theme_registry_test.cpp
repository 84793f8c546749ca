// The app-mode watcher against the registry of the test's Wine prefix: what
// each state of AppsUseLightTheme reads as, and that changes made while it
// runs reach current() and the wake callback, also when the key only appears
// later.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "shell/desktop_theme.h"

namespace {

constexpr const wchar_t* personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* themes = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes";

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

// Polls until `appearance` is current or 10 s pass.
bool becomes(const DesktopTheme& theme, Appearance appearance) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (theme.current() != appearance) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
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
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, personalize, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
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
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"ColorPrevalence", REG_DWORD, &other, sizeof other),
            ERROR_SUCCESS);
  set_light_theme(1);  // rewritten, not changed
  // A change after those two proves the watcher saw and passed over them.
  set_light_theme(0);
  EXPECT_TRUE(becomes(*theme, Appearance::dark));
  EXPECT_EQ(wakes.load(), 1);
}

}  // namespace
