// Where the platform has no accessibility service the program serves, the
// bridge takes pictures and hands back no requests.

#include "shell/accessibility.h"

namespace {

class NoAccessibility final : public AccessibilityBridge {
 public:
  void publish(const AccessibleBoard& /*board*/) override {}
  [[nodiscard]] std::vector<AccessibleRequest> take_requests() override { return {}; }
};

}  // namespace

// The seam takes `wake` by value for the adapters that keep it.
std::unique_ptr<AccessibilityBridge> start_accessibility(
    void* /*native_window*/, std::function<void()> /*wake*/) {  // NOLINT(performance-unnecessary-value-param)
  return std::make_unique<NoAccessibility>();
}
