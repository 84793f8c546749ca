// Wayland or X11, chosen before GLFW starts.
//
// GLFW 3.4 left to choose by itself tries Wayland first and asks libwayland
// to connect, which prints "error: XDG_RUNTIME_DIR is invalid" on a plain X
// session; so X11 is asked for by name unless a compositor is offered. An
// offered compositor is looked at first over a connection of our own:
// - one without a seat makes glfwInit crash (it asks the missing seat for its
//   version), so then X11 where there is one, else an error;
// - one that draws no decorations (no xdg-decoration) needs libdecor and a
//   plugin of it, without which GLFW's window has no title and no close
//   control; then X11 (Xwayland) where there is one, else Wayland anyway.
// libwayland-client is loaded here only when a compositor is offered, as GLFW
// does: linked in, every X11 start mapped it before `main`, and every later
// library load's symbol lookups passed over it.

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <wayland-client-core.h>
// For the listener's type and the request's opcode only: its inline
// requests would link libwayland-client's symbols.
#include <wayland-client-protocol.h>

#include "shell/library_symbols.h"
#include "shell/platform.h"
#include "shell/window_system.h"
#define GLFW_EXPOSE_NATIVE_WAYLAND
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace {

// The few calls of libwayland-client used here, from a handle of our own
// that stays open (GLFW opens the same library again, which then costs
// nothing); none when the library cannot be loaded.
struct WaylandClient {
  wl_display* (*display_connect)(const char*);
  void (*display_disconnect)(wl_display*);
  int (*display_roundtrip)(wl_display*);
  int (*display_get_error)(wl_display*);
  wl_proxy* (*proxy_marshal_flags)(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t,
                                   std::uint32_t, ...);
  std::uint32_t (*proxy_get_version)(wl_proxy*);
  int (*proxy_add_listener)(wl_proxy*, void (**)(void), void*);
  void (*proxy_destroy)(wl_proxy*);
  const wl_interface* registry_interface;
};

const WaylandClient* load_wayland_client() {
  void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static WaylandClient client{};
  const bool complete = look_up(library, "wl_display_connect", client.display_connect) &&
                        look_up(library, "wl_display_disconnect", client.display_disconnect) &&
                        look_up(library, "wl_display_roundtrip", client.display_roundtrip) &&
                        look_up(library, "wl_display_get_error", client.display_get_error) &&
                        look_up(library, "wl_proxy_marshal_flags", client.proxy_marshal_flags) &&
                        look_up(library, "wl_proxy_get_version", client.proxy_get_version) &&
                        look_up(library, "wl_proxy_add_listener", client.proxy_add_listener) &&
                        look_up(library, "wl_proxy_destroy", client.proxy_destroy) &&
                        look_up(library, "wl_registry_interface", client.registry_interface);
  return complete ? &client : nullptr;
}

const WaylandClient* wayland_client() {
  static const WaylandClient* const client = load_wayland_client();
  return client;
}

bool set_in_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

struct CompositorOffer {
  bool seat = false;
  bool server_decorations = false;
};

void note_global(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
                 std::uint32_t /*version*/) {
  auto& offer = *static_cast<CompositorOffer*>(data);
  const std::string_view name(interface != nullptr ? interface : "");
  if (name == "wl_seat") offer.seat = true;
  if (name == "zxdg_decoration_manager_v1") offer.server_decorations = true;
}

void ignore_global_removal(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener registry_listener{note_global, ignore_global_removal};

// What the compositor offers; none when it cannot be reached. A socket
// named relative to a runtime directory that is not set is not tried:
// libwayland would print an error of its own for it.
std::optional<CompositorOffer> probe_compositor() {
  if (const char* socket = std::getenv("WAYLAND_DISPLAY");
      socket[0] != '/' && !set_in_environment("XDG_RUNTIME_DIR")) {
    return std::nullopt;
  }
  const WaylandClient* const wayland = wayland_client();
  if (wayland == nullptr) return std::nullopt;
  wl_display* display = wayland->display_connect(nullptr);
  if (display == nullptr) return std::nullopt;
  CompositorOffer offer;
  // wl_display_get_registry and wl_registry_add_listener, spelt out.
  auto* const display_proxy = reinterpret_cast<wl_proxy*>(display);
  wl_proxy* registry =
      wayland->proxy_marshal_flags(display_proxy, WL_DISPLAY_GET_REGISTRY, wayland->registry_interface,
                                   wayland->proxy_get_version(display_proxy), 0, nullptr);
  bool answered = false;
  if (registry != nullptr) {
    // The listener is a table of function pointers, as libwayland takes it.
    auto** const handlers =
        reinterpret_cast<void (**)(void)>(const_cast<wl_registry_listener*>(&registry_listener));
    answered = wayland->proxy_add_listener(registry, handlers, &offer) == 0 &&
               wayland->display_roundtrip(display) >= 0;
    wayland->proxy_destroy(registry);
  }
  wayland->display_disconnect(display);
  if (!answered) return std::nullopt;
  return offer;
}

// libdecor, and a plugin of it that draws: without one its fallback draws
// no title bar. GLFW opens the library again by the same name, which then
// costs nothing, so the handle is kept.
bool decorations_drawable() {
  if (dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_LOCAL) == nullptr) return false;
  const char* dir = std::getenv("LIBDECOR_PLUGIN_DIR");
  if (dir == nullptr || *dir == '\0') dir = TESSAVO_LIBDECOR_PLUGIN_DIR;
  DIR* plugins = opendir(dir);
  if (plugins == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(plugins)) {
    const std::string_view name(entry->d_name);
    if (name.starts_with("libdecor-") && name.ends_with(".so")) {
      found = true;
      break;
    }
  }
  closedir(plugins);
  return found;
}

}  // namespace

std::optional<std::string> choose_window_system() {
  const bool x_display = set_in_environment("DISPLAY");
  int platform = GLFW_PLATFORM_X11;
  if (set_in_environment("WAYLAND_DISPLAY")) {
    const std::optional<CompositorOffer> offer = probe_compositor();
    if (!offer) {
      // GLFW tells what is wrong with the compositor where there is no X.
      if (!x_display) platform = GLFW_PLATFORM_WAYLAND;
    } else if (!offer->seat) {
      if (!x_display) return "The Wayland compositor offers no seat, so no keyboard or pointer";
    } else if (offer->server_decorations || decorations_drawable() || !x_display) {
      platform = GLFW_PLATFORM_WAYLAND;
    }
  }
  if (platform == GLFW_PLATFORM_X11) end_on_lost_display();
  glfwInitHint(GLFW_PLATFORM, platform);
  return std::nullopt;
}

void end_if_window_system_lost() {
  if (glfwGetPlatform() != GLFW_PLATFORM_WAYLAND) return;
  const WaylandClient* const wayland = wayland_client();
  wl_display* display = glfwGetWaylandDisplay();
  if (wayland == nullptr || display == nullptr || wayland->display_get_error(display) == 0) return;
  std::string line = "Error: The connection to the Wayland compositor";
  if (const char* name = std::getenv("WAYLAND_DISPLAY"); name != nullptr && *name != '\0') {
    line += ' ';
    line += name;
  }
  report_fatal_error(line + " was lost");
  ::_exit(1);
}
