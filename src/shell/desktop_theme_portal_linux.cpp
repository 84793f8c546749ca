// The desktop's appearance from the XDG desktop portal on the session bus:
// org.freedesktop.portal.Settings, namespace org.freedesktop.appearance, keys
// color-scheme (1 prefer dark, 2 prefer light, 0 no preference) and contrast
// (1 higher contrast, as GNOME's accessibility switch sets it, 0 none). The
// watcher asks ReadOne for each, and Read where the portal predates ReadOne
// (before 1.17.1, as in Debian 12), then follows the SettingChanged signal. Everything runs
// on the watcher's own thread with sd-bus driven by poll(), which also
// watches a stop event, so neither a slow bus nor a portal that never
// answers can hold up the window or its closing. Anything but a clear 1 or 2
// (no bus, no portal, an error, a wrong type, no answer within 1 s) leaves
// the appearance unreported, and anything but a clear 1 leaves contrast off.
// Higher contrast is drawn in black and white (black_and_white_colors).

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include "core/helper_thread.h"
#include "shell/desktop_theme.h"

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance_namespace = "org.freedesktop.appearance";
constexpr const char* color_scheme_key = "color-scheme";
constexpr const char* contrast_key = "contrast";

// How long the first answer may take; the first frames are drawn dark
// meanwhile, and a later answer or change still switches the theme.
constexpr std::chrono::microseconds answer_limit = std::chrono::seconds(1);

Appearance appearance_of(std::uint32_t color_scheme) {
  switch (color_scheme) {
    case 1:
      return Appearance::dark;
    case 2:
      return Appearance::light;
    default:
      return Appearance::unreported;
  }
}

// Reads a uint32 wrapped in `variants` nested variants; none for any other
// shape.
std::optional<std::uint32_t> read_setting(sd_bus_message* message, int variants) {
  for (int i = 0; i < variants; ++i) {
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, i + 1 < variants ? "v" : "u") <= 0) {
      return std::nullopt;
    }
  }
  std::uint32_t value = 0;
  if (sd_bus_message_read_basic(message, SD_BUS_TYPE_UINT32, &value) <= 0) return std::nullopt;
  return value;
}

enum class Key { color_scheme, contrast };

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;

std::uint64_t monotonic_usec() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

class PortalTheme final : public DesktopTheme {
 public:
  explicit PortalTheme(std::function<void()> wake_loop)
      : wake(std::move(wake_loop)), stop_event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without its thread nothing asks the portal: the appearance stays
    // unreported and is drawn dark.
    if (stop_event < 0) return;
    if (auto started = start_helper_thread([this] { watch(); })) thread = std::move(*started);
  }

  ~PortalTheme() override {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      // An eventfd write of 8 bytes cannot be partial; it fails only if the
      // counter would overflow, and then the thread is woken anyway.
      [[maybe_unused]] const ssize_t written = ::write(stop_event, &one, sizeof one);
      thread.join();
    }
    if (stop_event >= 0) ::close(stop_event);
  }

  PortalTheme(const PortalTheme&) = delete;
  PortalTheme& operator=(const PortalTheme&) = delete;

  [[nodiscard]] Appearance current() const override { return answer.load(std::memory_order_acquire); }

  [[nodiscard]] std::optional<SystemColors> high_contrast() const override {
    if (!higher_contrast.load(std::memory_order_acquire)) return std::nullopt;
    return black_and_white_colors(current() == Appearance::light);
  }

 private:
  // What a reply answers: the key asked for, and the watcher it goes to.
  struct Question {
    PortalTheme* theme;
    Key key;
  };

  void watch() {
    sd_bus* raw_bus = nullptr;
    if (sd_bus_open_user(&raw_bus) < 0) return;  // no session bus: unreported
    bus = BusPtr(raw_bus);
    query_deadline = monotonic_usec() + static_cast<std::uint64_t>(answer_limit.count());

    // Subscribed before asking, so that a change between the answer and the
    // subscription cannot be missed. The slots float: the bus owns them.
    sd_bus_match_signal_async(bus.get(), nullptr, portal_name, portal_path, settings_interface, "SettingChanged",
                              &PortalTheme::on_setting_changed, nullptr, this);
    ask("ReadOne", color_scheme);
    ask("ReadOne", contrast);

    while (true) {
      const int processed = sd_bus_process(bus.get(), nullptr);
      if (processed < 0) break;  // the bus went away: keep the last answer
      if (processed > 0) continue;
      if (!wait_for_bus()) break;
    }
    bus.reset();
  }

  // Sleeps until the bus has something to process or its next timeout; false
  // when asked to stop or when waiting fails.
  bool wait_for_bus() {
    const int bus_fd = sd_bus_get_fd(bus.get());
    const int events = sd_bus_get_events(bus.get());
    if (bus_fd < 0 || events < 0) return false;
    std::uint64_t until = UINT64_MAX;
    int timeout_ms = -1;
    if (sd_bus_get_timeout(bus.get(), &until) >= 0 && until != UINT64_MAX) {
      const std::uint64_t now = monotonic_usec();
      timeout_ms = until <= now ? 0 : static_cast<int>((until - now + 999U) / 1000U);
    }
    pollfd fds[2] = {{bus_fd, static_cast<short>(events), 0}, {stop_event, POLLIN, 0}};
    while (::poll(fds, 2, timeout_ms) < 0) {
      if (errno != EINTR) return false;
    }
    return (fds[1].revents & POLLIN) == 0;
  }

  void ask(const char* method, Question& question) {
    const std::uint64_t now = monotonic_usec();
    if (now >= query_deadline) return;
    sd_bus_message* raw_call = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &raw_call, portal_name, portal_path, settings_interface, method) <
        0) {
      return;
    }
    sd_bus_message* const call = raw_call;
    const bool read_one = std::strcmp(method, "ReadOne") == 0;
    const char* key = question.key == Key::contrast ? contrast_key : color_scheme_key;
    if (sd_bus_message_append(call, "ss", appearance_namespace, key) >= 0) {
      sd_bus_call_async(bus.get(), nullptr, call, read_one ? &PortalTheme::on_read_one : &PortalTheme::on_read,
                        &question, query_deadline - now);
    }
    sd_bus_message_unref(call);
  }

  // A value of either key; an unreadable one counts as none given.
  void settle(Key key, std::optional<std::uint32_t> value) {
    bool changed = false;
    if (key == Key::color_scheme) {
      const Appearance appearance = value ? appearance_of(*value) : Appearance::unreported;
      changed = answer.exchange(appearance, std::memory_order_acq_rel) != appearance;
    } else {
      const bool higher = value == 1U;
      changed = higher_contrast.exchange(higher, std::memory_order_acq_rel) != higher;
    }
    if (changed) wake();
  }

  bool& change_seen(Key key) { return key == Key::contrast ? contrast_change_seen : color_scheme_change_seen; }

  // A reply that comes after a change signal is older news than the signal.
  static int on_read_one(sd_bus_message* reply, void* asked, sd_bus_error* /*error*/) {
    auto& question = *static_cast<Question*>(asked);
    PortalTheme& theme = *question.theme;
    if (theme.change_seen(question.key)) return 0;
    if (sd_bus_message_is_method_error(reply, SD_BUS_ERROR_UNKNOWN_METHOD) > 0) {
      theme.ask("Read", question);
    } else if (sd_bus_message_is_method_error(reply, nullptr) == 0) {
      theme.settle(question.key, read_setting(reply, 1));
    }
    return 0;
  }

  // Read wraps the value in one more variant than ReadOne.
  static int on_read(sd_bus_message* reply, void* asked, sd_bus_error* /*error*/) {
    auto& question = *static_cast<Question*>(asked);
    PortalTheme& theme = *question.theme;
    if (!theme.change_seen(question.key) && sd_bus_message_is_method_error(reply, nullptr) == 0) {
      theme.settle(question.key, read_setting(reply, 2));
    }
    return 0;
  }

  static int on_setting_changed(sd_bus_message* signal, void* self, sd_bus_error* /*error*/) {
    auto& theme = *static_cast<PortalTheme*>(self);
    const char* name_space = nullptr;
    const char* key_name = nullptr;
    if (sd_bus_message_read(signal, "ss", &name_space, &key_name) <= 0) return 0;
    if (std::strcmp(name_space, appearance_namespace) != 0) return 0;
    Key key = Key::color_scheme;
    if (std::strcmp(key_name, contrast_key) == 0) {
      key = Key::contrast;
    } else if (std::strcmp(key_name, color_scheme_key) != 0) {
      return 0;
    }
    theme.change_seen(key) = true;
    theme.settle(key, read_setting(signal, 1));
    return 0;
  }

  std::function<void()> wake;
  std::atomic<Appearance> answer{Appearance::unreported};
  std::atomic<bool> higher_contrast{false};
  int stop_event = -1;
  // Touched only by the watcher's thread.
  BusPtr bus;
  Question color_scheme{this, Key::color_scheme};
  Question contrast{this, Key::contrast};
  bool color_scheme_change_seen = false;
  bool contrast_change_seen = false;
  std::uint64_t query_deadline = 0;
  std::thread thread;
};

}  // namespace

std::unique_ptr<DesktopTheme> watch_desktop_theme(const std::function<void()>& wake) {
  return std::make_unique<PortalTheme>(wake);
}
