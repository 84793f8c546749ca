// A platform without a reported appearance: the shell draws the dark theme.

#include "shell/desktop_theme.h"

namespace {

class UnreportedTheme final : public DesktopTheme {
 public:
  [[nodiscard]] Appearance current() const override { return Appearance::unreported; }
};

}  // namespace

std::unique_ptr<DesktopTheme> watch_desktop_theme(const std::function<void()>& /*wake*/) {
  return std::make_unique<UnreportedTheme>();
}
