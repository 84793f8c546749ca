#pragma once
// The desktop's light or dark appearance, as the platform reports it. A
// watcher asks once, as early as the shell can, and then follows changes on
// a thread of its own; the loop reads its latest answer each frame without
// waiting. Each platform answers in a file of its own, which the build picks
// (desktop_theme_portal_linux.cpp asks the XDG desktop portal); where a
// platform has no answer the appearance stays unreported, which the shell
// draws dark. High contrast is asked for and followed the same way, where
// the platform has it: Windows' setting with its system colours
// (desktop_theme_registry_win32.cpp), the portal's contrast key in black and
// white.

#include <functional>
#include <memory>
#include <optional>

#include "core/palette.h"

enum class Appearance { dark, light, unreported };

class DesktopTheme {
 public:
  virtual ~DesktopTheme() = default;

  // The latest answer; unreported until the platform gave one. Never blocks.
  [[nodiscard]] virtual Appearance current() const = 0;

  // The system's colours while the desktop asks for high contrast; none
  // while it does not, or where the platform has no such setting. Never
  // blocks; a change to it wakes the loop as current()'s does.
  [[nodiscard]] virtual std::optional<SystemColors> high_contrast() const { return std::nullopt; }
};

// Starts watching. `wake` is called from the watcher's thread after current()
// changed, so that a sleeping loop looks again; it must be safe to call from
// any thread. Destroying the watcher stops its thread promptly, even when
// the platform never answered, and no `wake` runs after that.
[[nodiscard]] std::unique_ptr<DesktopTheme> watch_desktop_theme(const std::function<void()>& wake);
