// Screen readers on Linux (Orca, and any other AT-SPI2 client) read and
// drive the board over the accessibility bus, a D-Bus bus of its own whose
// address the session bus's org.a11y.Bus service gives. The bridge connects
// to it, serves the latest picture of the board as AT-SPI2 objects and embeds
// their root in the registry's desktop with org.a11y.atspi.Socket.Embed.
//
// Objects: the application root (Accessible, Application) at
// /org/a11y/atspi/accessible/root, and each node of the picture at
// /org/a11y/atspi/accessible/<id> with Accessible and Component, Text on the
// nodes that show text, EditableText on the amount fields and Action on the
// buttons; /org/a11y/atspi/cache answers Cache.GetItems. Offsets are counted
// in characters, extents in screen pixels from the picture's screen origin
// and scale. Events (Event.Object StateChanged, PropertyChange, TextChanged,
// ChildrenChanged, BoundsChanged; Event.Window Activate/Deactivate;
// Event.Focus) come from comparing each newly published picture with the
// last. Controls are described by the labels that show their outcome
// (core/accessible_relations.h), as Description and DESCRIBED_BY.
// Embed waits for the registry as long as it takes (a registry paused at
// login answers in the end), is sent again when a registry announces itself
// (its Socket.Available signal, or the bus naming a new owner of
// org.a11y.atspi.Registry), and after an error reply is tried again a few
// times with a growing pause, which ends after about two minutes so that
// nothing wakes while no registry exists. active() is true once a registry
// holds the application: clients may read without listening to any event,
// so whether one listens is not asked.
//
// Threads: everything on the bus happens on the bridge's own thread, with
// sd-bus driven by poll(), which also watches a stop event and a "new
// picture" event. The UI thread only swaps in a new picture under a mutex and
// takes the queued requests, so it never waits on the bus. Getting onto the
// accessibility bus has a short time limit, so no bus, a missing
// accessibility bus or one that never answers leaves a bridge that serves
// nothing; no call is ever waited for, so closing only has to wake the
// thread. The thread sleeps until a client
// calls or a picture changes: no timer runs while nothing happens. The stop
// is looked at before each message too, so that a client that keeps the bus
// busy cannot hold the close.

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/accessible_board.h"
#include "core/accessible_relations.h"
#include "core/character_offsets.h"
#include "core/helper_thread.h"
#include "core/pasted_text.h"
#include "core/unicode.h"
#include "shell/accessibility.h"

namespace {

constexpr const char* accessible_prefix = "/org/a11y/atspi/accessible";
constexpr const char* root_path = "/org/a11y/atspi/accessible/root";
constexpr const char* null_path = "/org/a11y/atspi/null";
constexpr const char* cache_path = "/org/a11y/atspi/cache";
constexpr const char* registry_name = "org.a11y.atspi.Registry";
// Only the registry's own changes of owner, not every client's coming and going.
constexpr const char* registry_owner_rule =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.a11y.atspi.Registry'";

constexpr const char* accessible_interface = "org.a11y.atspi.Accessible";
constexpr const char* application_interface = "org.a11y.atspi.Application";
constexpr const char* component_interface = "org.a11y.atspi.Component";
constexpr const char* text_interface = "org.a11y.atspi.Text";
constexpr const char* editable_text_interface = "org.a11y.atspi.EditableText";
constexpr const char* action_interface = "org.a11y.atspi.Action";
constexpr const char* cache_interface = "org.a11y.atspi.Cache";
constexpr const char* object_event_interface = "org.a11y.atspi.Event.Object";
constexpr const char* window_event_interface = "org.a11y.atspi.Event.Window";
constexpr const char* focus_event_interface = "org.a11y.atspi.Event.Focus";

constexpr const char* application_name = "Tessavo";
constexpr const char* locale_name = "zh_TW";
constexpr const char* version = TESSAVO_VERSION;
constexpr const char* atspi_version = "2.1";
constexpr const char* no_text = "";

// How long the session bus may take to give the accessibility bus's address
// and the accessibility bus to let us in. Until then, and for good if either
// fails, nobody is served.
constexpr std::uint64_t answer_limit_usec = 2'000'000;

// The pauses before Embed is sent again after an error reply: 1 s, doubling,
// seven tries in all.
constexpr std::uint64_t first_embed_retry_usec = 1'000'000;
constexpr int embed_tries = 7;

// Requests the UI thread has not taken yet beyond this many are refused: a
// loop that stopped taking them must not make the bridge grow.
constexpr std::size_t request_limit = 64;

// AT-SPI's numbers (AtspiRole, AtspiStateType, AtspiCoordType, AtspiLayer,
// AtspiTextBoundaryType, AtspiTextGranularity).
enum : std::uint32_t {
  role_frame = 23,
  role_label = 29,
  role_push_button = 43,
  role_status_bar = 54,
  role_application = 75,
  role_entry = 79,
  role_heading = 83,
};
enum : std::uint32_t {
  state_active = 1,
  state_editable = 7,
  state_enabled = 8,
  state_focusable = 11,
  state_focused = 12,
  state_sensitive = 24,
  state_showing = 25,
  state_single_line = 26,
  state_visible = 30,
  state_invalid_entry = 36,
  state_read_only = 43,
};
enum : std::uint32_t { coords_screen = 0, coords_window = 1, coords_parent = 2 };
enum : std::uint32_t { layer_widget = 3, layer_window = 7 };
enum : std::uint32_t {
  boundary_char = 0,
  boundary_word_start = 1,
  boundary_word_end = 2,
};
enum : std::uint32_t { granularity_char = 0, granularity_word = 1 };

// ---- The picture as AT-SPI sees it

bool same_node(const AccessibleNode& a, const AccessibleNode& b) {
  const AccessibleStates& s = a.states;
  const AccessibleStates& t = b.states;
  return a.id == b.id && a.parent == b.parent && a.role == b.role && a.name == b.name && a.text == b.text &&
         s.focused == t.focused && s.enabled == t.enabled && s.focusable == t.focusable &&
         s.editable == t.editable && s.read_only == t.read_only && s.invalid == t.invalid &&
         a.bounds == b.bounds;
}

bool same_picture(const AccessibleBoard& a, const AccessibleBoard& b) {
  return a.window_active == b.window_active && a.points_to_pixels == b.points_to_pixels &&
         a.screen_x == b.screen_x && a.screen_y == b.screen_y &&
         std::equal(a.nodes.begin(), a.nodes.end(), b.nodes.begin(), b.nodes.end(), same_node);
}

std::uint32_t atspi_role(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::window:
      return role_frame;
    case AccessibleRole::heading:
      return role_heading;
    case AccessibleRole::label:
      return role_label;
    case AccessibleRole::text_field:
      return role_entry;
    case AccessibleRole::button:
      return role_push_button;
    case AccessibleRole::status:
      return role_status_bar;
  }
  return role_label;
}

// The English names libatspi gives the roles; screen readers translate them.
const char* role_name(std::uint32_t role) {
  switch (role) {
    case role_frame:
      return "frame";
    case role_heading:
      return "heading";
    case role_entry:
      return "entry";
    case role_push_button:
      return "push button";
    case role_status_bar:
      return "status bar";
    case role_application:
      return "application";
    default:
      return "label";
  }
}

bool has_text(AccessibleRole role) {
  return role != AccessibleRole::window && role != AccessibleRole::button;
}

// What the Text interface reads: a field's contents; for labels what they
// show, which their name holds when the picture gives no separate text.
const std::string& shown_text(const AccessibleNode& node) {
  if (node.role == AccessibleRole::text_field || !node.text.empty()) return node.text;
  return node.name;
}

std::string description_of(const AccessibleBoard& board, AccessibleId id) {
  const AccessibleNode* source = describing_node(board, id);
  return source != nullptr ? source->name : std::string();
}

const AccessibleNode* focused_node(const AccessibleBoard& board) {
  for (const AccessibleNode& node : board.nodes) {
    if (node.states.focused) return &node;
  }
  return nullptr;
}

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  [[nodiscard]] bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

int to_pixels(float points, float scale) { return static_cast<int>(std::lround(points * scale)); }

// `node`'s rectangle in the coordinates a client asked for: the screen, the
// window's client area, or the parent's rectangle.
PixelRect extents_of(const AccessibleBoard& board, const AccessibleNode& node, std::uint32_t coords) {
  const float scale = board.points_to_pixels;
  PixelRect rect{to_pixels(node.bounds.x, scale), to_pixels(node.bounds.y, scale),
                 to_pixels(node.bounds.width, scale), to_pixels(node.bounds.height, scale)};
  if (coords == coords_screen) {
    rect.x += board.screen_x;
    rect.y += board.screen_y;
  } else if (coords == coords_parent) {
    if (const AccessibleNode* parent = find_node(board, node.parent); parent != nullptr) {
      rect.x -= to_pixels(parent->bounds.x, scale);
      rect.y -= to_pixels(parent->bounds.y, scale);
    }
  }
  return rect;
}

// A character's box, taking the characters as sharing the node's width
// evenly: the picture holds no glyph positions, and this keeps a reader's
// highlight on the right node and roughly on the character.
PixelRect character_extents(const PixelRect& box, std::size_t count, std::size_t first, std::size_t end) {
  if (count == 0) return PixelRect{box.x, box.y, 0, box.height};
  const double step = static_cast<double>(box.width) / static_cast<double>(count);
  const int left = box.x + static_cast<int>(std::lround(step * static_cast<double>(first)));
  const int right = box.x + static_cast<int>(std::lround(step * static_cast<double>(end)));
  return PixelRect{left, box.y, right - left, box.height};
}

std::string path_of(AccessibleId id) { return std::string(accessible_prefix) + "/" + std::to_string(id); }

// ---- sd-bus plumbing

struct BusDeleter {
  // Closing without flushing: a bus that takes nothing must not hold us.
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;

struct MessageDeleter {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

// Answers `call` with a reply that `fill` writes; an error from `fill` is
// returned and nothing is sent.
template <typename Fill>
int reply_with(sd_bus_message* call, const Fill& fill) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_return(call, &raw);
  if (r < 0) return r;
  const MessagePtr reply(raw);
  if ((r = fill(reply.get())) < 0) return r;
  return sd_bus_send(nullptr, reply.get(), nullptr);
}

// Sends a signal that `fill` writes; one that cannot be written is dropped.
template <typename Fill>
void send_signal(sd_bus* bus, const char* path, const char* interface, const char* member, const Fill& fill) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_signal(bus, &raw, path, interface, member) < 0) return;
  const MessagePtr signal(raw);
  if (fill(signal.get()) >= 0) sd_bus_send(bus, signal.get(), nullptr);
}

// Appends an array of `contents` with one element for each of `items`.
template <typename Items, typename Append>
int append_array(sd_bus_message* message, const char* contents, const Items& items, const Append& append) {
  int r = sd_bus_message_open_container(message, 'a', contents);
  if (r < 0) return r;
  for (const auto& item : items) {
    if ((r = append(message, item)) < 0) return r;
  }
  return sd_bus_message_close_container(message);
}

int append_string(sd_bus_message* message, const char* text) {
  return sd_bus_message_append(message, "s", text);
}

std::uint64_t monotonic_usec() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000U +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

void signal_event(int event_fd) {
  const std::uint64_t one = 1;
  // An 8-byte eventfd write is never partial; it fails only when the counter
  // would overflow, and then the reader is woken anyway.
  [[maybe_unused]] const ssize_t written = ::write(event_fd, &one, sizeof one);
}

void drain_event(int event_fd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(event_fd, &count, sizeof count);
}

// What the UI thread and the bus thread share, under `mutex`.
struct Handoff {
  std::mutex mutex;
  std::shared_ptr<const AccessibleBoard> latest;
  std::uint64_t taken_before_latest = 0;  // requests the UI thread had taken when it published `latest`
  std::vector<AccessibleRequest> requests;
  std::uint64_t queued = 0;  // requests ever queued; the last one's serial
};

class Server;

// What a path names, handed to sd-bus's callbacks as their userdata. Id 0 is
// the application root.
struct BusObject {
  Server* server = nullptr;
  AccessibleId id = 0;
  std::string path;
};

// An edit a client asked for that the UI thread has not shown yet: a second
// edit before the next picture applies to this text, not the shown one.
struct PendingText {
  AccessibleId node = 0;
  std::string text;
  std::uint64_t serial = 0;
};

// The bus thread's side: everything here is touched by that thread only,
// except through `handoff`.
class Server {
 public:
  Server(Handoff& shared, std::function<void()> wake_loop, std::atomic<bool>& is_active,
         const std::atomic<bool>& is_stopping, int stop, int picture)
      : handoff(shared),
        wake(std::move(wake_loop)),
        active(is_active),
        stopping(is_stopping),
        stop_event(stop),
        picture_event(picture) {
    rebuild_objects();
  }

  void run();

  // ---- Lookups for the callbacks
  [[nodiscard]] const AccessibleBoard& board() const { return current ? *current : empty_board; }
  [[nodiscard]] const AccessibleNode* node(AccessibleId id) const {
    return id == 0 ? nullptr : find_node(board(), id);
  }
  [[nodiscard]] BusObject* object_at(const char* path);
  [[nodiscard]] std::vector<AccessibleId> children_of(AccessibleId parent) const;
  [[nodiscard]] int index_in_parent(AccessibleId id) const;
  [[nodiscard]] std::string object_path(AccessibleId id) const { return id == 0 ? root_path : path_of(id); }
  int append_reference(sd_bus_message* message, AccessibleId id) const {
    return sd_bus_message_append(message, "(so)", unique_name.c_str(), object_path(id).c_str());
  }
  int append_parent(sd_bus_message* message, AccessibleId id) const;
  [[nodiscard]] std::vector<const char*> interfaces_of(AccessibleId id) const;
  [[nodiscard]] std::array<std::uint32_t, 2> states_of(AccessibleId id) const;

  // The text an edit of `id` starts from.
  [[nodiscard]] std::string editing_text(AccessibleId id) const;
  // Queues a request for the UI thread and wakes it; false when refused.
  bool request(AccessibleRequest request);

  std::int32_t application_id = 0;

 private:
  void ask_address();
  void connect(const std::string& address);
  void embed();
  void loop();
  bool wait();
  void take_picture();
  void rebuild_objects();
  void announce(const AccessibleBoard& before, const AccessibleBoard& after);
  void emit(AccessibleId id, const char* interface, const char* member, const char* detail, int detail1,
            int detail2, const char* data_type, const std::function<int(sd_bus_message*)>& append_data);
  void emit_state(AccessibleId id, const char* state, bool now);
  void emit_text_change(const AccessibleNode& before, const AccessibleNode& after);
  void emit_structure(const AccessibleBoard& before, const AccessibleBoard& after);
  int append_cache_item(sd_bus_message* message, AccessibleId id) const;
  static int on_address(sd_bus_message* reply, void* self, sd_bus_error* error);
  static int on_embedded(sd_bus_message* reply, void* self, sd_bus_error* error);
  static int on_registry_available(sd_bus_message* signal, void* self, sd_bus_error* error);
  static int on_registry_owner(sd_bus_message* signal, void* self, sd_bus_error* error);
  static int get_items(sd_bus_message* call, void* self, sd_bus_error* error);

  Handoff& handoff;
  std::function<void()> wake;
  std::atomic<bool>& active;
  const std::atomic<bool>& stopping;
  int stop_event;
  int picture_event;

  BusPtr session;
  BusPtr bus;  // the accessibility bus
  std::optional<std::string> bus_address;
  bool session_done = false;
  bool embed_sent = false;
  sd_bus_slot* embedding = nullptr;  // the Embed call waiting for its answer
  std::uint64_t embed_retry_at = UINT64_MAX;
  int embed_failures = 0;
  bool failed = false;
  std::uint64_t deadline = 0;
  std::string unique_name;
  std::string desktop_name;
  std::string desktop_path;

  std::shared_ptr<const AccessibleBoard> received;  // as published
  std::shared_ptr<const AccessibleBoard> current;   // as served: bus_picture(*received)
  AccessibleBoard empty_board;
  std::vector<BusObject> objects;
  std::vector<PendingText> pending;
};

// ---- Accessible

BusObject& object_of(void* userdata) { return *static_cast<BusObject*>(userdata); }

// sd-bus's callbacks, for handlers that take the object a path names and the
// message: the property's reply to fill, or the call to answer.
using Handler = int (*)(const BusObject& object, sd_bus_message* message);

template <Handler get>
int property(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/, const char* /*property*/,
             sd_bus_message* reply, void* userdata, sd_bus_error* /*error*/) {
  return get(object_of(userdata), reply);
}

template <Handler answer>
int method(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
  return answer(object_of(userdata), call);
}

// A property whose text never changes.
template <const char* const& text>
int get_fixed_text(const BusObject& /*object*/, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "s", text);
}

int get_name(const BusObject& object, sd_bus_message* reply) {
  const AccessibleNode* node = object.server->node(object.id);
  return sd_bus_message_append(reply, "s", node != nullptr ? node->name.c_str() : application_name);
}

int get_description(const BusObject& object, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "s", description_of(object.server->board(), object.id).c_str());
}

int get_parent(const BusObject& object, sd_bus_message* reply) {
  return object.server->append_parent(reply, object.id);
}

int get_child_count(const BusObject& object, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "i",
                               static_cast<std::int32_t>(object.server->children_of(object.id).size()));
}

int get_accessible_id(const BusObject& object, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "s", object.id == 0 ? "root" : std::to_string(object.id).c_str());
}

int reply_with_reference(sd_bus_message* call, const Server& server, std::optional<AccessibleId> id) {
  return reply_with(call, [&](sd_bus_message* reply) {
    return id ? server.append_reference(reply, *id) : sd_bus_message_append(reply, "(so)", "", null_path);
  });
}

int get_child_at_index(const BusObject& object, sd_bus_message* call) {
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  const std::vector<AccessibleId> children = object.server->children_of(object.id);
  if (index < 0 || static_cast<std::size_t>(index) >= children.size()) {
    return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "No child at index %d", index);
  }
  return reply_with_reference(call, *object.server, children[static_cast<std::size_t>(index)]);
}

int get_children(const BusObject& object, sd_bus_message* call) {
  const Server& server = *object.server;
  return reply_with(call, [&](sd_bus_message* reply) {
    return append_array(
        reply, "(so)", server.children_of(object.id),
        [&](sd_bus_message* m, AccessibleId child) { return server.append_reference(m, child); });
  });
}

int get_index_in_parent(const BusObject& object, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "i", object.server->index_in_parent(object.id));
}

// AtspiRelationType: DESCRIPTION_FOR and DESCRIBED_BY.
constexpr std::uint32_t relation_description_for = 17;
constexpr std::uint32_t relation_described_by = 18;

int get_relation_set(const BusObject& object, sd_bus_message* call) {
  const Server& server = *object.server;
  std::vector<std::pair<std::uint32_t, AccessibleId>> relations;
  if (const AccessibleNode* source = describing_node(server.board(), object.id); source != nullptr) {
    relations.emplace_back(relation_described_by, source->id);
  }
  for (const AccessibleNode& other : server.board().nodes) {
    const AccessibleNode* source = describing_node(server.board(), other.id);
    if (source != nullptr && source->id == object.id)
      relations.emplace_back(relation_description_for, other.id);
  }
  const auto append_relation = [&server](sd_bus_message* m, const auto& relation) {
    const auto& [type, target] = relation;
    int r = 0;
    if ((r = sd_bus_message_open_container(m, 'r', "ua(so)")) < 0 ||
        (r = sd_bus_message_append(m, "u", type)) < 0 ||
        (r = sd_bus_message_open_container(m, 'a', "(so)")) < 0 ||
        (r = server.append_reference(m, target)) < 0 || (r = sd_bus_message_close_container(m)) < 0) {
      return r;
    }
    return sd_bus_message_close_container(m);
  };
  return reply_with(call, [&](sd_bus_message* reply) {
    return append_array(reply, "(ua(so))", relations, append_relation);
  });
}

std::uint32_t role_of(const BusObject& object) {
  const AccessibleNode* node = object.server->node(object.id);
  return node != nullptr ? atspi_role(node->role) : role_application;
}

int get_role(const BusObject& object, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "u", role_of(object));
}

int get_role_name(const BusObject& object, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "s", role_name(role_of(object)));
}

int get_state(const BusObject& object, sd_bus_message* call) {
  const std::array<std::uint32_t, 2> states = object.server->states_of(object.id);
  return sd_bus_reply_method_return(call, "au", 2, states[0], states[1]);
}

int get_attributes(const BusObject& object, sd_bus_message* call) {
  const AccessibleNode* node = object.server->node(object.id);
  if (node != nullptr && node->role == AccessibleRole::heading) {
    return sd_bus_reply_method_return(call, "a{ss}", 1, "level", "1");
  }
  if (node != nullptr && node->role == AccessibleRole::status) {
    // A live region: changes are spoken as they come, at once for an error.
    const char* politeness = node->states.invalid ? "assertive" : "polite";
    return sd_bus_reply_method_return(call, "a{ss}", 2, "live", politeness, "container-live", politeness);
  }
  return sd_bus_reply_method_return(call, "a{ss}", 0);
}

int get_application(const BusObject& object, sd_bus_message* call) {
  return reply_with_reference(call, *object.server, AccessibleId{0});
}

int get_interfaces(const BusObject& object, sd_bus_message* call) {
  return reply_with(call, [&object](sd_bus_message* reply) {
    return append_array(reply, "s", object.server->interfaces_of(object.id), append_string);
  });
}

const sd_bus_vtable accessible_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Name", "s", property<get_name>, 0, 0),
    SD_BUS_PROPERTY("Description", "s", property<get_description>, 0, 0),
    SD_BUS_PROPERTY("Parent", "(so)", property<get_parent>, 0, 0),
    SD_BUS_PROPERTY("ChildCount", "i", property<get_child_count>, 0, 0),
    SD_BUS_PROPERTY("Locale", "s", property<get_fixed_text<locale_name>>, 0, 0),
    SD_BUS_PROPERTY("AccessibleId", "s", property<get_accessible_id>, 0, 0),
    SD_BUS_PROPERTY("HelpText", "s", property<get_fixed_text<no_text>>, 0, 0),
    SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", method<get_child_at_index>, 0),
    SD_BUS_METHOD("GetChildren", "", "a(so)", method<get_children>, 0),
    SD_BUS_METHOD("GetIndexInParent", "", "i", method<get_index_in_parent>, 0),
    SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", method<get_relation_set>, 0),
    SD_BUS_METHOD("GetRole", "", "u", method<get_role>, 0),
    SD_BUS_METHOD("GetRoleName", "", "s", method<get_role_name>, 0),
    SD_BUS_METHOD("GetLocalizedRoleName", "", "s", method<get_role_name>, 0),
    SD_BUS_METHOD("GetState", "", "au", method<get_state>, 0),
    SD_BUS_METHOD("GetAttributes", "", "a{ss}", method<get_attributes>, 0),
    SD_BUS_METHOD("GetApplication", "", "(so)", method<get_application>, 0),
    SD_BUS_METHOD("GetInterfaces", "", "as", method<get_interfaces>, 0),
    SD_BUS_VTABLE_END,
};

// ---- Application

int get_id(const BusObject& object, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "i", object.server->application_id);
}

// The registry numbers each application it embeds.
int set_id(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/, const char* /*property*/,
           sd_bus_message* value, void* userdata, sd_bus_error* /*error*/) {
  return sd_bus_message_read(value, "i", &object_of(userdata).server->application_id);
}

int get_application_locale(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "s", locale_name);
}

// No peer-to-peer connection is offered: clients stay on the bus.
int get_application_bus_address(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "s", "");
}

const sd_bus_vtable application_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ToolkitName", "s", property<get_fixed_text<application_name>>, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", property<get_fixed_text<version>>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", property<get_fixed_text<atspi_version>>, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", property<get_id>, set_id, 0, 0),
    SD_BUS_METHOD("GetLocale", "u", "s", method<get_application_locale>, 0),
    SD_BUS_METHOD("GetApplicationBusAddress", "", "s", method<get_application_bus_address>, 0),
    SD_BUS_VTABLE_END,
};

// ---- Component

std::optional<PixelRect> extents_of(const BusObject& object, std::uint32_t coords) {
  const AccessibleNode* node = object.server->node(object.id);
  if (node == nullptr) return std::nullopt;
  return extents_of(object.server->board(), *node, coords);
}

int contains(const BusObject& object, sd_bus_message* call) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iiu", &x, &y, &coords); r < 0) return r;
  const auto rect = extents_of(object, coords);
  return sd_bus_reply_method_return(call, "b", rect && rect->contains(x, y) ? 1 : 0);
}

// The deepest node under the point among `object`'s descendants, the last in
// reading order where several overlap.
int get_accessible_at_point(const BusObject& object, sd_bus_message* call) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iiu", &x, &y, &coords); r < 0) return r;
  const Server& server = *object.server;
  std::optional<AccessibleId> hit;
  std::vector<AccessibleId> level = server.children_of(object.id);
  while (!level.empty()) {
    std::optional<AccessibleId> found;
    for (const AccessibleId child : level) {
      const AccessibleNode* node = server.node(child);
      if (node != nullptr && extents_of(server.board(), *node, coords).contains(x, y)) found = child;
    }
    if (!found) break;
    hit = found;
    level = server.children_of(*found);
  }
  return reply_with_reference(call, server, hit);
}

int get_extents(const BusObject& object, sd_bus_message* call) {
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "u", &coords); r < 0) return r;
  const PixelRect rect = extents_of(object, coords).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "(iiii)", rect.x, rect.y, rect.width, rect.height);
}

int get_position(const BusObject& object, sd_bus_message* call) {
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "u", &coords); r < 0) return r;
  const PixelRect rect = extents_of(object, coords).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "ii", rect.x, rect.y);
}

int get_size(const BusObject& object, sd_bus_message* call) {
  const PixelRect rect = extents_of(object, coords_window).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "ii", rect.width, rect.height);
}

int get_layer(const BusObject& object, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "u", role_of(object) == role_frame ? layer_window : layer_widget);
}

int get_mdi_z_order(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "n", static_cast<std::int16_t>(0));
}

int grab_focus(const BusObject& object, sd_bus_message* call) {
  const AccessibleNode* node = object.server->node(object.id);
  bool done = false;
  if (node != nullptr && node->states.focusable && node->states.enabled) {
    done = object.server->request(AccessibleRequest{AccessibleRequest::Kind::focus, object.id, {}});
  }
  return sd_bus_reply_method_return(call, "b", done ? 1 : 0);
}

int get_alpha(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "d", 1.0);
}

// The board is laid out by the program: moving, resizing and scrolling
// requests are declined.
int decline(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "b", 0);
}

const sd_bus_vtable component_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Contains", "iiu", "b", method<contains>, 0),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", method<get_accessible_at_point>, 0),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", method<get_extents>, 0),
    SD_BUS_METHOD("GetPosition", "u", "ii", method<get_position>, 0),
    SD_BUS_METHOD("GetSize", "", "ii", method<get_size>, 0),
    SD_BUS_METHOD("GetLayer", "", "u", method<get_layer>, 0),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", method<get_mdi_z_order>, 0),
    SD_BUS_METHOD("GrabFocus", "", "b", method<grab_focus>, 0),
    SD_BUS_METHOD("GetAlpha", "", "d", method<get_alpha>, 0),
    SD_BUS_METHOD("SetExtents", "iiiiu", "b", method<decline>, 0),
    SD_BUS_METHOD("SetPosition", "iiu", "b", method<decline>, 0),
    SD_BUS_METHOD("SetSize", "ii", "b", method<decline>, 0),
    SD_BUS_METHOD("ScrollTo", "u", "b", method<decline>, 0),
    SD_BUS_METHOD("ScrollToPoint", "uii", "b", method<decline>, 0),
    SD_BUS_VTABLE_END,
};

// ---- Text

std::string_view text_of(const BusObject& object) {
  const AccessibleNode* node = object.server->node(object.id);
  return node != nullptr ? std::string_view(shown_text(*node)) : std::string_view();
}

// Clients pass -1 for "to the end"; other negative offsets count as 0.
std::size_t offset_from(std::int32_t offset, std::size_t count) {
  if (offset < 0) return offset == -1 ? count : 0;
  return std::min(static_cast<std::size_t>(offset), count);
}

int get_character_count(const BusObject& object, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(character_count(text_of(object))));
}

// The picture holds no caret: a field's caret is taken to be at its end,
// where typing leaves it.
int get_caret_offset(const BusObject& object, sd_bus_message* reply) {
  const AccessibleNode* node = object.server->node(object.id);
  const bool field = node != nullptr && node->role == AccessibleRole::text_field;
  return sd_bus_message_append(reply, "i",
                               field ? static_cast<std::int32_t>(character_count(node->text)) : 0);
}

int get_text(const BusObject& object, sd_bus_message* call) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  if (const int r = sd_bus_message_read(call, "ii", &start, &end); r < 0) return r;
  const std::string_view text = text_of(object);
  const std::size_t count = character_count(text);
  const std::string slice(character_slice(text, offset_from(start, count), offset_from(end, count)));
  return sd_bus_reply_method_return(call, "s", slice.c_str());
}

int reply_range(sd_bus_message* call, std::string_view text, std::optional<CharacterRange> range) {
  if (!range) return sd_bus_reply_method_return(call, "sii", "", 0, 0);
  const std::string slice(character_slice(text, range->start, range->end));
  return sd_bus_reply_method_return(call, "sii", slice.c_str(), static_cast<std::int32_t>(range->start),
                                    static_cast<std::int32_t>(range->end));
}

// The text is one line, one sentence and one paragraph; words are runs
// without white space, and a word-start range runs on to the next word's
// start, a word-end range back from the previous word's end.
std::optional<CharacterRange> boundary_range(std::string_view text, std::size_t offset,
                                             std::uint32_t boundary) {
  const std::size_t count = character_count(text);
  switch (boundary) {
    case boundary_char:
      if (offset >= count) return std::nullopt;
      return CharacterRange{offset, offset + 1};
    case boundary_word_start: {
      auto word = word_at(text, offset);
      if (!word) return std::nullopt;
      if (word->start > offset) {
        // On white space: the range belongs to the word before, if any.
        const auto before = word_before(text, offset);
        if (!before) return CharacterRange{0, word->start};
        return CharacterRange{before->start, word->start};
      }
      const auto next = word_at(text, word->end);
      return CharacterRange{word->start, next ? next->start : count};
    }
    case boundary_word_end: {
      auto before = word_before(text, offset);
      auto word = word_at(text, offset);
      if (word && word->start <= offset) {
        const auto previous = word_before(text, word->start);
        return CharacterRange{previous ? previous->end : 0, word->end};
      }
      if (!word) return before ? std::optional(CharacterRange{before->end, count}) : std::nullopt;
      return CharacterRange{before ? before->end : 0, word->end};
    }
    default:
      return CharacterRange{0, count};
  }
}

int text_at_offset(const BusObject& object, sd_bus_message* call, int direction) {
  std::int32_t offset = 0;
  std::uint32_t boundary = 0;
  if (const int r = sd_bus_message_read(call, "iu", &offset, &boundary); r < 0) return r;
  const std::string_view text = text_of(object);
  const std::size_t count = character_count(text);
  const std::size_t at = offset_from(offset, count);
  std::optional<CharacterRange> range = boundary_range(text, at, boundary);
  if (direction < 0) {
    const std::size_t start = range ? range->start : at;
    range = start == 0 ? std::nullopt : boundary_range(text, start - 1, boundary);
  } else if (direction > 0) {
    range = range && range->end < count ? boundary_range(text, range->end, boundary) : std::nullopt;
  }
  return reply_range(call, text, range);
}

int get_text_before_offset(const BusObject& object, sd_bus_message* call) {
  return text_at_offset(object, call, -1);
}
int get_text_at_offset(const BusObject& object, sd_bus_message* call) {
  return text_at_offset(object, call, 0);
}
int get_text_after_offset(const BusObject& object, sd_bus_message* call) {
  return text_at_offset(object, call, 1);
}

int get_string_at_offset(const BusObject& object, sd_bus_message* call) {
  std::int32_t offset = 0;
  std::uint32_t granularity = 0;
  if (const int r = sd_bus_message_read(call, "iu", &offset, &granularity); r < 0) return r;
  const std::string_view text = text_of(object);
  const std::size_t count = character_count(text);
  const std::size_t at = offset_from(offset, count);
  std::optional<CharacterRange> range;
  if (granularity == granularity_char) {
    if (at < count) range = CharacterRange{at, at + 1};
  } else if (granularity == granularity_word) {
    range = word_at(text, at);
  } else {
    range = CharacterRange{0, count};
  }
  return reply_range(call, text, range);
}

int get_character_at_offset(const BusObject& object, sd_bus_message* call) {
  std::int32_t offset = 0;
  if (const int r = sd_bus_message_read(call, "i", &offset); r < 0) return r;
  const auto c = offset < 0 ? std::nullopt : character_at(text_of(object), static_cast<std::size_t>(offset));
  return sd_bus_reply_method_return(call, "i", c ? static_cast<std::int32_t>(*c) : 0);
}

// The board's text carries no attributes of its own.
int get_attribute_value(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "s", "");
}

int get_text_attributes(const BusObject& object, sd_bus_message* call) {
  const std::int32_t count = static_cast<std::int32_t>(character_count(text_of(object)));
  return sd_bus_reply_method_return(call, "a{ss}ii", 0, 0, count);
}

int get_default_attributes(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "a{ss}", 0);
}

// The box of characters [first, end) of `object`'s text, each offset a
// client's, clamped to the text; an inverted range is empty at its start.
// `end` none is the character after `first`, counted past the clamp so that
// no client's offset is ever added to.
std::optional<PixelRect> range_extents(const BusObject& object, std::int32_t start,
                                       std::optional<std::int32_t> end, std::uint32_t coords) {
  const auto box = extents_of(object, coords);
  if (!box) return std::nullopt;
  const std::size_t count = character_count(text_of(object));
  const std::size_t first = offset_from(start, count);
  const std::size_t last = end ? std::max(first, offset_from(*end, count)) : std::min(first + 1, count);
  return character_extents(*box, count, first, last);
}

int get_character_extents(const BusObject& object, sd_bus_message* call) {
  std::int32_t offset = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iu", &offset, &coords); r < 0) return r;
  const PixelRect rect = range_extents(object, offset, std::nullopt, coords).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "iiii", rect.x, rect.y, rect.width, rect.height);
}

int get_range_extents(const BusObject& object, sd_bus_message* call) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iiu", &start, &end, &coords); r < 0) return r;
  const PixelRect rect = range_extents(object, start, end, coords).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "iiii", rect.x, rect.y, rect.width, rect.height);
}

int get_offset_at_point(const BusObject& object, sd_bus_message* call) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iiu", &x, &y, &coords); r < 0) return r;
  const auto box = extents_of(object, coords);
  const std::size_t count = character_count(text_of(object));
  std::int32_t offset = -1;
  if (box && box->contains(x, y) && count > 0) {
    const double step = static_cast<double>(box->width) / static_cast<double>(count);
    offset = static_cast<std::int32_t>(
        std::min<double>(static_cast<double>(x - box->x) / step, static_cast<double>(count - 1)));
  }
  return sd_bus_reply_method_return(call, "i", offset);
}

int get_n_selections(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "i", 0);
}

int get_selection(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "ii", 0, 0);
}

int get_bounded_ranges(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "a(iisv)", 0);
}

const sd_bus_vtable text_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("CharacterCount", "i", property<get_character_count>, 0, 0),
    SD_BUS_PROPERTY("CaretOffset", "i", property<get_caret_offset>, 0, 0),
    SD_BUS_METHOD("GetStringAtOffset", "iu", "sii", method<get_string_at_offset>, 0),
    SD_BUS_METHOD("GetText", "ii", "s", method<get_text>, 0),
    SD_BUS_METHOD("SetCaretOffset", "i", "b", method<decline>, 0),
    SD_BUS_METHOD("GetTextBeforeOffset", "iu", "sii", method<get_text_before_offset>, 0),
    SD_BUS_METHOD("GetTextAtOffset", "iu", "sii", method<get_text_at_offset>, 0),
    SD_BUS_METHOD("GetTextAfterOffset", "iu", "sii", method<get_text_after_offset>, 0),
    SD_BUS_METHOD("GetCharacterAtOffset", "i", "i", method<get_character_at_offset>, 0),
    SD_BUS_METHOD("GetAttributeValue", "is", "s", method<get_attribute_value>, 0),
    SD_BUS_METHOD("GetAttributes", "i", "a{ss}ii", method<get_text_attributes>, 0),
    SD_BUS_METHOD("GetDefaultAttributes", "", "a{ss}", method<get_default_attributes>, 0),
    SD_BUS_METHOD("GetCharacterExtents", "iu", "iiii", method<get_character_extents>, 0),
    SD_BUS_METHOD("GetOffsetAtPoint", "iiu", "i", method<get_offset_at_point>, 0),
    SD_BUS_METHOD("GetNSelections", "", "i", method<get_n_selections>, 0),
    SD_BUS_METHOD("GetSelection", "i", "ii", method<get_selection>, 0),
    SD_BUS_METHOD("AddSelection", "ii", "b", method<decline>, 0),
    SD_BUS_METHOD("RemoveSelection", "i", "b", method<decline>, 0),
    SD_BUS_METHOD("SetSelection", "iii", "b", method<decline>, 0),
    SD_BUS_METHOD("GetRangeExtents", "iiu", "iiii", method<get_range_extents>, 0),
    SD_BUS_METHOD("GetBoundedRanges", "iiiiuuu", "a(iisv)", method<get_bounded_ranges>, 0),
    SD_BUS_METHOD("GetAttributeRun", "ib", "a{ss}ii", method<get_text_attributes>, 0),
    SD_BUS_METHOD("GetDefaultAttributeSet", "", "a{ss}", method<get_default_attributes>, 0),
    SD_BUS_METHOD("ScrollSubstringTo", "iiu", "b", method<decline>, 0),
    SD_BUS_METHOD("ScrollSubstringToPoint", "iiuii", "b", method<decline>, 0),
    SD_BUS_VTABLE_END,
};

// ---- EditableText: every edit becomes the field's whole new text, which the
// UI thread sets; the text is what pasting it would leave in the field, so
// that an edit can bring no control character a paste would not.

int edit_to(sd_bus_message* call, const BusObject& object, std::string_view text) {
  const bool done = object.server->request(
      AccessibleRequest{AccessibleRequest::Kind::set_text, object.id, single_line_paste(text)});
  return sd_bus_reply_method_return(call, "b", done ? 1 : 0);
}

bool editable(const BusObject& object) {
  const AccessibleNode* node = object.server->node(object.id);
  return node != nullptr && node->states.enabled && !node->states.read_only;
}

int set_text_contents(const BusObject& object, sd_bus_message* call) {
  const char* text = nullptr;
  if (const int r = sd_bus_message_read(call, "s", &text); r < 0) return r;
  if (!editable(object)) return sd_bus_reply_method_return(call, "b", 0);
  return edit_to(call, object, text);
}

// `length` is in bytes, as in ATK; a negative or too long one takes the whole
// text, and a cut inside a character keeps that character out.
int insert_text(const BusObject& object, sd_bus_message* call) {
  std::int32_t position = 0;
  const char* text = nullptr;
  std::int32_t length = 0;
  if (const int r = sd_bus_message_read(call, "isi", &position, &text, &length); r < 0) return r;
  if (!editable(object)) return sd_bus_reply_method_return(call, "b", 0);
  std::string_view insert(text);
  if (length >= 0 && static_cast<std::size_t>(length) < insert.size()) {
    std::size_t cut = static_cast<std::size_t>(length);
    while (cut > 0 && (static_cast<unsigned char>(insert[cut]) & 0xC0U) == 0x80U) --cut;
    insert = insert.substr(0, cut);
  }
  const std::string base = object.server->editing_text(object.id);
  const std::size_t at = offset_from(position, character_count(base));
  return edit_to(call, object, replace_characters(base, at, 0, insert));
}

int delete_text(const BusObject& object, sd_bus_message* call) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  if (const int r = sd_bus_message_read(call, "ii", &start, &end); r < 0) return r;
  if (!editable(object)) return sd_bus_reply_method_return(call, "b", 0);
  const std::string base = object.server->editing_text(object.id);
  const std::size_t count = character_count(base);
  const std::size_t from = offset_from(start, count);
  const std::size_t to = std::max(from, offset_from(end, count));
  return edit_to(call, object, replace_characters(base, from, to - from, ""));
}

// The clipboard belongs to the UI thread and the copy buttons; a reader's
// copy, cut and paste of field text are declined.
int copy_text(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable editable_text_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("SetTextContents", "s", "b", method<set_text_contents>, 0),
    SD_BUS_METHOD("InsertText", "isi", "b", method<insert_text>, 0),
    SD_BUS_METHOD("CopyText", "ii", "", method<copy_text>, 0),
    SD_BUS_METHOD("CutText", "ii", "b", method<decline>, 0),
    SD_BUS_METHOD("DeleteText", "ii", "b", method<delete_text>, 0),
    SD_BUS_METHOD("PasteText", "i", "b", method<decline>, 0),
    SD_BUS_VTABLE_END,
};

// ---- Action: a button's one action, "click", presses it in the next frame.

constexpr const char* click_action = "click";

int get_n_actions(const BusObject& /*object*/, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "i", 1);
}

int action_text(sd_bus_message* call, const char* first) {
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  return sd_bus_reply_method_return(call, "s", index == 0 ? first : "");
}

int get_action_name(const BusObject& /*object*/, sd_bus_message* call) {
  return action_text(call, click_action);
}
int get_action_empty(const BusObject& /*object*/, sd_bus_message* call) { return action_text(call, ""); }

int get_actions(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "a(sss)", 1, click_action, "", "");
}

int do_action(const BusObject& object, sd_bus_message* call) {
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  const AccessibleNode* node = object.server->node(object.id);
  bool done = false;
  if (index == 0 && node != nullptr && node->states.enabled) {
    done = object.server->request(AccessibleRequest{AccessibleRequest::Kind::press, object.id, {}});
  }
  return sd_bus_reply_method_return(call, "b", done ? 1 : 0);
}

const sd_bus_vtable action_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("NActions", "i", property<get_n_actions>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetDescription", "i", "s", method<get_action_empty>, 0),
    SD_BUS_METHOD("GetName", "i", "s", method<get_action_name>, 0),
    SD_BUS_METHOD("GetLocalizedName", "i", "s", method<get_action_name>, 0),
    SD_BUS_METHOD("GetKeyBinding", "i", "s", method<get_action_empty>, 0),
    SD_BUS_METHOD("GetActions", "", "a(sss)", method<get_actions>, 0),
    SD_BUS_METHOD("DoAction", "i", "b", method<do_action>, 0),
    SD_BUS_VTABLE_END,
};

// ---- Which path serves which interface

template <bool (*serves)(const Server&, AccessibleId)>
int find_object(sd_bus* /*bus*/, const char* path, const char* /*interface*/, void* userdata, void** found,
                sd_bus_error* /*error*/) {
  auto& server = *static_cast<Server*>(userdata);
  BusObject* object = server.object_at(path);
  if (object == nullptr || !serves(server, object->id)) return 0;
  *found = object;
  return 1;
}

bool serves_accessible(const Server& /*server*/, AccessibleId /*id*/) { return true; }
bool serves_application(const Server& /*server*/, AccessibleId id) { return id == 0; }
bool serves_component(const Server& /*server*/, AccessibleId id) { return id != 0; }
bool serves_text(const Server& server, AccessibleId id) {
  const AccessibleNode* node = server.node(id);
  return node != nullptr && has_text(node->role);
}
bool serves_editable_text(const Server& server, AccessibleId id) {
  const AccessibleNode* node = server.node(id);
  return node != nullptr && node->role == AccessibleRole::text_field;
}
bool serves_action(const Server& server, AccessibleId id) {
  const AccessibleNode* node = server.node(id);
  return node != nullptr && node->role == AccessibleRole::button;
}

// ---- Server

BusObject* Server::object_at(const char* path) {
  const std::string_view prefix(accessible_prefix);
  std::string_view rest(path);
  if (rest.substr(0, prefix.size()) != prefix || rest.size() <= prefix.size() + 1 ||
      rest[prefix.size()] != '/') {
    return nullptr;
  }
  rest.remove_prefix(prefix.size() + 1);
  AccessibleId id = 0;
  if (rest != "root") {
    for (const char c : rest) {
      if (c < '0' || c > '9' || id > 100'000'000U) return nullptr;
      id = id * 10U + static_cast<AccessibleId>(c - '0');
    }
    if (id == 0) return nullptr;
  }
  for (BusObject& object : objects) {
    if (object.id == id) return &object;
  }
  return nullptr;
}

std::vector<AccessibleId> Server::children_of(AccessibleId parent) const {
  std::vector<AccessibleId> children;
  for (const AccessibleNode& node : board().nodes) {
    if (node.id != 0 && node.parent == parent && node.id != parent) children.push_back(node.id);
  }
  return children;
}

int Server::index_in_parent(AccessibleId id) const {
  const AccessibleNode* found = node(id);
  if (found == nullptr) return -1;
  const std::vector<AccessibleId> siblings = children_of(found->parent);
  const auto at = std::find(siblings.begin(), siblings.end(), id);
  return at == siblings.end() ? -1 : static_cast<int>(at - siblings.begin());
}

int Server::append_parent(sd_bus_message* message, AccessibleId id) const {
  if (id == 0) {
    if (desktop_path.empty()) return sd_bus_message_append(message, "(so)", "", null_path);
    return sd_bus_message_append(message, "(so)", desktop_name.c_str(), desktop_path.c_str());
  }
  const AccessibleNode* found = node(id);
  return append_reference(message, found != nullptr ? found->parent : 0);
}

std::vector<const char*> Server::interfaces_of(AccessibleId id) const {
  std::vector<const char*> names{accessible_interface};
  if (serves_application(*this, id)) names.push_back(application_interface);
  if (serves_component(*this, id)) names.push_back(component_interface);
  if (serves_text(*this, id)) names.push_back(text_interface);
  if (serves_editable_text(*this, id)) names.push_back(editable_text_interface);
  if (serves_action(*this, id)) names.push_back(action_interface);
  return names;
}

std::array<std::uint32_t, 2> Server::states_of(AccessibleId id) const {
  std::array<std::uint32_t, 2> bits{};
  const auto set = [&bits](std::uint32_t state) { bits[state / 32U] |= 1U << (state % 32U); };
  const AccessibleNode* found = node(id);
  if (found == nullptr) return bits;
  const AccessibleStates& states = found->states;
  set(state_showing);
  set(state_visible);
  if (states.enabled) {
    set(state_enabled);
    set(state_sensitive);
  }
  if (states.focusable) set(state_focusable);
  if (states.focused) set(state_focused);
  if (states.editable) set(state_editable);
  if (states.read_only) set(state_read_only);
  if (states.invalid) set(state_invalid_entry);
  if (found->role == AccessibleRole::text_field) set(state_single_line);
  if (found->role == AccessibleRole::window && board().window_active) set(state_active);
  return bits;
}

std::string Server::editing_text(AccessibleId id) const {
  for (const PendingText& edit : pending) {
    if (edit.node == id) return edit.text;
  }
  const AccessibleNode* found = node(id);
  return found != nullptr ? found->text : std::string();
}

bool Server::request(AccessibleRequest request) {
  std::uint64_t serial = 0;
  {
    const std::lock_guard lock(handoff.mutex);
    if (handoff.requests.size() >= request_limit) return false;
    handoff.requests.push_back(request);
    serial = ++handoff.queued;
  }
  if (request.kind == AccessibleRequest::Kind::set_text) {
    std::erase_if(pending, [&request](const PendingText& edit) { return edit.node == request.node; });
    pending.push_back(PendingText{request.node, std::move(request.text), serial});
  }
  wake();
  return true;
}

void Server::rebuild_objects() {
  objects.clear();
  objects.reserve(board().nodes.size() + 1);
  objects.push_back(BusObject{this, 0, root_path});
  for (const AccessibleNode& found : board().nodes) {
    if (found.id != 0) objects.push_back(BusObject{this, found.id, path_of(found.id)});
  }
}

void Server::run() {
  sd_bus* raw = nullptr;
  if (sd_bus_open_user(&raw) < 0) return;  // no session bus: nobody to serve
  session = BusPtr(raw);
  deadline = monotonic_usec() + answer_limit_usec;
  ask_address();
  loop();
  // A slot of our own holds the bus; the bus is closed only once it goes.
  embedding = sd_bus_slot_unref(embedding);
  active.store(false, std::memory_order_release);
  bus.reset();
  session.reset();
}

void Server::ask_address() {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(session.get(), &raw, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                     "GetAddress") < 0) {
    failed = true;
    return;
  }
  const MessagePtr call(raw);
  if (sd_bus_call_async(session.get(), nullptr, call.get(), &Server::on_address, this, answer_limit_usec) <
      0) {
    failed = true;
  }
}

int Server::on_address(sd_bus_message* reply, void* self, sd_bus_error* /*error*/) {
  auto& server = *static_cast<Server*>(self);
  server.session_done = true;
  const char* address = nullptr;
  if (sd_bus_message_is_method_error(reply, nullptr) != 0 || sd_bus_message_read(reply, "s", &address) <= 0 ||
      address == nullptr || *address == '\0') {
    server.failed = true;
    return 0;
  }
  server.bus_address = address;
  return 0;
}

void Server::connect(const std::string& address) {
  sd_bus* raw = nullptr;
  if (sd_bus_new(&raw) < 0) {
    failed = true;
    return;
  }
  bus = BusPtr(raw);
  const auto vtable = [this](const char* interface, const sd_bus_vtable* table, sd_bus_object_find_t find) {
    return sd_bus_add_fallback_vtable(bus.get(), nullptr, accessible_prefix, interface, table, find, this) >=
           0;
  };
  deadline = monotonic_usec() + answer_limit_usec;
  if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
      sd_bus_set_method_call_timeout(raw, answer_limit_usec) < 0 || sd_bus_start(raw) < 0 ||
      !vtable(accessible_interface, accessible_vtable, find_object<serves_accessible>) ||
      !vtable(application_interface, application_vtable, find_object<serves_application>) ||
      !vtable(component_interface, component_vtable, find_object<serves_component>) ||
      !vtable(text_interface, text_vtable, find_object<serves_text>) ||
      !vtable(editable_text_interface, editable_text_vtable, find_object<serves_editable_text>) ||
      !vtable(action_interface, action_vtable, find_object<serves_action>)) {
    failed = true;
    return;
  }
  static const sd_bus_vtable cache_vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", &Server::get_items, 0),
      SD_BUS_SIGNAL("AddAccessible", "((so)(so)(so)iiassusau)", 0),
      SD_BUS_SIGNAL("RemoveAccessible", "(so)", 0),
      SD_BUS_VTABLE_END,
  };
  // A registry announces itself when it starts; one that started anew, after
  // the last one went away, knows no application until we embed again.
  if (sd_bus_add_object_vtable(bus.get(), nullptr, cache_path, cache_interface, cache_vtable, this) < 0 ||
      sd_bus_match_signal_async(bus.get(), nullptr, nullptr, root_path, "org.a11y.atspi.Socket", "Available",
                                &Server::on_registry_available, nullptr, this) < 0 ||
      sd_bus_add_match_async(bus.get(), nullptr, registry_owner_rule, &Server::on_registry_owner, nullptr,
                             this) < 0) {
    failed = true;
  }
}

// A registry that starts anew knows no application until we embed again;
// one still waiting for an Embed call takes that one.
int Server::on_registry_available(sd_bus_message* /*signal*/, void* self, sd_bus_error* /*error*/) {
  auto& server = *static_cast<Server*>(self);
  if (server.embed_sent && server.embedding == nullptr) {
    server.embed_failures = 0;
    server.embed();
  }
  return 0;
}

int Server::on_registry_owner(sd_bus_message* signal, void* self, sd_bus_error* error) {
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  if (sd_bus_message_read(signal, "sss", &name, &old_owner, &new_owner) < 0 || new_owner == nullptr ||
      *new_owner == '\0') {
    return 0;
  }
  return on_registry_available(signal, self, error);
}

// Sent once the bus has let us in, as only then is our unique name known.
// The call has no time limit: waiting costs nothing, and a registry that is
// slow to answer still embeds us when it does.
void Server::embed() {
  embed_sent = true;
  embed_retry_at = UINT64_MAX;
  const char* name = nullptr;
  sd_bus_message* raw = nullptr;
  if (sd_bus_get_unique_name(bus.get(), &name) < 0 ||
      sd_bus_message_new_method_call(bus.get(), &raw, registry_name, root_path, "org.a11y.atspi.Socket",
                                     "Embed") < 0) {
    failed = true;
    return;
  }
  unique_name = name;
  const MessagePtr call(raw);
  if (sd_bus_message_append(call.get(), "(so)", name, root_path) < 0 ||
      sd_bus_call_async(bus.get(), &embedding, call.get(), &Server::on_embedded, this, UINT64_MAX) < 0) {
    embedding = nullptr;
    failed = true;
  }
}

int Server::on_embedded(sd_bus_message* reply, void* self, sd_bus_error* /*error*/) {
  auto& server = *static_cast<Server*>(self);
  server.embedding = sd_bus_slot_unref(server.embedding);
  const char* name = nullptr;
  const char* path = nullptr;
  if (sd_bus_message_is_method_error(reply, nullptr) != 0 ||
      sd_bus_message_read(reply, "(so)", &name, &path) <= 0) {
    // No registry, or one that went away before answering: try again after
    // a pause, a few times; a registry that starts later announces itself.
    // An embedded connection keeps serving those who already know us.
    if (server.embed_failures < embed_tries - 1) {
      server.embed_retry_at = monotonic_usec() + (first_embed_retry_usec << server.embed_failures);
      ++server.embed_failures;
    }
    return 0;
  }
  server.embed_failures = 0;
  server.desktop_name = name;
  server.desktop_path = path;
  server.active.store(true, std::memory_order_release);
  // The loop may have skipped describing the board while nobody listened.
  server.wake();
  return 0;
}

void Server::loop() {
  while (!failed && !stopping.load(std::memory_order_acquire)) {
    bool busy = false;
    if (session) {
      const int r = sd_bus_process(session.get(), nullptr);
      if (r < 0 && !session_done) failed = true;
      busy = r > 0;
      if (r < 0 || session_done) session.reset();
    }
    if (bus_address) {
      connect(*bus_address);
      bus_address.reset();
      continue;
    }
    if (bus) {
      const int r = sd_bus_process(bus.get(), nullptr);
      if (r < 0) return;  // the accessibility bus went away
      busy = busy || r > 0;
      if (!embed_sent && sd_bus_is_ready(bus.get()) > 0) embed();
      if (embed_retry_at != UINT64_MAX && monotonic_usec() >= embed_retry_at) embed();
    }
    if (!embed_sent && monotonic_usec() >= deadline) return;  // too slow to let us in
    if (!session && !bus) return;
    if (busy) continue;
    if (!wait()) return;
  }
}

// Sleeps until a bus has something to do, its next timeout, a new picture or
// the stop event; false when asked to stop or when waiting fails.
bool Server::wait() {
  std::array<pollfd, 4> fds{};
  fds[0] = {stop_event, POLLIN, 0};
  fds[1] = {picture_event, POLLIN, 0};
  nfds_t count = 2;
  std::uint64_t until = embed_sent ? embed_retry_at : deadline;
  for (sd_bus* each : {session.get(), bus.get()}) {
    if (each == nullptr) continue;
    const int fd = sd_bus_get_fd(each);
    const int events = sd_bus_get_events(each);
    if (fd < 0 || events < 0) return false;
    fds[count++] = {fd, static_cast<short>(events), 0};
    std::uint64_t timeout = UINT64_MAX;
    if (sd_bus_get_timeout(each, &timeout) >= 0) until = std::min(until, timeout);
  }
  int timeout_ms = -1;
  if (until != UINT64_MAX) {
    const std::uint64_t now = monotonic_usec();
    timeout_ms =
        until <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((until - now + 999U) / 1000U, 60'000U));
  }
  while (::poll(fds.data(), count, timeout_ms) < 0) {
    if (errno != EINTR) return false;
  }
  if ((fds[0].revents & POLLIN) != 0) return false;
  if ((fds[1].revents & POLLIN) != 0) {
    drain_event(picture_event);
    take_picture();
  }
  return true;
}

// `board` with every text one the bus takes: sd-bus refuses a message with
// a string that is not valid UTF-8 or holds a noncharacter, which would fail
// a whole reply (Cache.GetItems) for one node's text. Offsets into the texts
// stay the same.
std::shared_ptr<const AccessibleBoard> bus_picture(const AccessibleBoard& board) {
  auto safe = std::make_shared<AccessibleBoard>(board);
  for (AccessibleNode& node : safe->nodes) {
    node.name = decode_utf8_for_interchange(node.name);
    node.text = decode_utf8_for_interchange(node.text);
  }
  return safe;
}

void Server::take_picture() {
  std::shared_ptr<const AccessibleBoard> latest;
  std::uint64_t taken = 0;
  {
    const std::lock_guard lock(handoff.mutex);
    latest = handoff.latest;
    taken = handoff.taken_before_latest;
  }
  // Edits the UI thread took before drawing this picture show in it.
  std::erase_if(pending, [taken](const PendingText& edit) { return edit.serial <= taken; });
  if (!latest || latest == received) return;
  received = latest;
  const std::shared_ptr<const AccessibleBoard> before = std::exchange(current, bus_picture(*latest));
  rebuild_objects();
  if (active.load(std::memory_order_acquire)) announce(before ? *before : empty_board, *current);
}

void Server::emit(AccessibleId id, const char* interface, const char* member, const char* detail, int detail1,
                  int detail2, const char* data_type,
                  const std::function<int(sd_bus_message*)>& append_data) {
  send_signal(bus.get(), object_path(id).c_str(), interface, member, [&](sd_bus_message* signal) {
    int r = 0;
    if ((r = sd_bus_message_append(signal, "sii", detail, detail1, detail2)) < 0 ||
        (r = sd_bus_message_open_container(signal, 'v', data_type)) < 0 || (r = append_data(signal)) < 0 ||
        (r = sd_bus_message_close_container(signal)) < 0) {
      return r;
    }
    return sd_bus_message_append(signal, "a{sv}", 0);
  });
}

void Server::emit_state(AccessibleId id, const char* state, bool now) {
  emit(id, object_event_interface, "StateChanged", state, now ? 1 : 0, 0, "i",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
}

void Server::emit_text_change(const AccessibleNode& before, const AccessibleNode& after) {
  const std::string& was = shown_text(before);
  const std::string& now = shown_text(after);
  if (was == now) return;
  const TextEdit edit = text_edit_between(was, now);
  const auto send = [&](const char* kind, const std::string& text, std::size_t length) {
    const std::string part(character_slice(text, edit.start, edit.start + length));
    emit(after.id, object_event_interface, "TextChanged", kind, static_cast<int>(edit.start),
         static_cast<int>(length), "s",
         [&part](sd_bus_message* m) { return sd_bus_message_append(m, "s", part.c_str()); });
  };
  if (edit.removed > 0) send("delete", was, edit.removed);
  if (edit.inserted > 0) send("insert", now, edit.inserted);
}

int Server::append_cache_item(sd_bus_message* message, AccessibleId id) const {
  const AccessibleNode* found = node(id);
  int r = 0;
  if ((r = sd_bus_message_open_container(message, 'r', "(so)(so)(so)iiassusau")) < 0 ||
      (r = append_reference(message, id)) < 0 || (r = append_reference(message, 0)) < 0 ||
      (r = append_parent(message, id)) < 0 ||
      (r = sd_bus_message_append(message, "ii", index_in_parent(id),
                                 static_cast<std::int32_t>(children_of(id).size()))) < 0 ||
      (r = append_array(message, "s", interfaces_of(id), append_string)) < 0) {
    return r;
  }
  const std::array<std::uint32_t, 2> states = states_of(id);
  if ((r = sd_bus_message_append(message, "sus", found != nullptr ? found->name.c_str() : application_name,
                                 found != nullptr ? atspi_role(found->role) : role_application,
                                 description_of(board(), id).c_str())) < 0 ||
      (r = sd_bus_message_append(message, "au", 2, states[0], states[1])) < 0) {
    return r;
  }
  return sd_bus_message_close_container(message);
}

int Server::get_items(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
  const auto& server = *static_cast<const Server*>(self);
  return reply_with(call, [&server](sd_bus_message* reply) {
    return append_array(reply, "((so)(so)(so)iiassusau)", server.objects,
                        [&server](sd_bus_message* m, const BusObject& object) {
                          return server.append_cache_item(m, object.id);
                        });
  });
}

// Nodes that came or went: their parents' children changed, and the cache
// gains or loses them.
void Server::emit_structure(const AccessibleBoard& before, const AccessibleBoard& after) {
  for (const AccessibleNode& was : before.nodes) {
    if (was.id == 0 || find_node(after, was.id) != nullptr) continue;
    const std::string path = path_of(was.id);
    emit(was.parent, object_event_interface, "ChildrenChanged", "remove", 0, 0, "(so)",
         [&](sd_bus_message* m) { return append_reference(m, was.id); });
    sd_bus_emit_signal(bus.get(), cache_path, cache_interface, "RemoveAccessible", "(so)",
                       unique_name.c_str(), path.c_str());
  }
  for (const AccessibleNode& now : after.nodes) {
    if (now.id == 0 || find_node(before, now.id) != nullptr) continue;
    emit(now.parent, object_event_interface, "ChildrenChanged", "add", index_in_parent(now.id), 0, "(so)",
         [&](sd_bus_message* m) { return append_reference(m, now.id); });
    send_signal(bus.get(), cache_path, cache_interface, "AddAccessible",
                [&](sd_bus_message* m) { return append_cache_item(m, now.id); });
  }
}

void Server::announce(const AccessibleBoard& before, const AccessibleBoard& after) {
  emit_structure(before, after);
  const AccessibleNode* focus_before = focused_node(before);
  const AccessibleNode* focus_after = focused_node(after);
  const bool focus_left =
      focus_before != nullptr && (focus_after == nullptr || focus_after->id != focus_before->id);
  std::vector<AccessibleId> texts_told;
  for (const AccessibleEvent& event : compare_boards(before, after)) {
    const AccessibleNode* was = find_node(before, event.node);
    const AccessibleNode* now = find_node(after, event.node);
    switch (event.kind) {
      case AccessibleEventKind::focus_moved:
        // The node that lost the focus says so first.
        if (focus_left && find_node(after, focus_before->id) != nullptr) {
          emit_state(focus_before->id, "focused", false);
        }
        emit_state(event.node, "focused", true);
        emit(event.node, focus_event_interface, "Focus", "", 0, 0, "i",
             [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
        break;
      case AccessibleEventKind::name_changed:
        emit(event.node, object_event_interface, "PropertyChange", "accessible-name", 0, 0, "s",
             [&event](sd_bus_message* m) { return sd_bus_message_append(m, "s", event.after.c_str()); });
        for (const AccessibleNode& described : after.nodes) {
          const AccessibleNode* source = describing_node(after, described.id);
          if (source == nullptr || source->id != event.node) continue;
          emit(described.id, object_event_interface, "PropertyChange", "accessible-description", 0, 0, "s",
               [&event](sd_bus_message* m) { return sd_bus_message_append(m, "s", event.after.c_str()); });
        }
        [[fallthrough]];
      case AccessibleEventKind::text_changed:
        if (was != nullptr && now != nullptr && has_text(now->role) &&
            std::find(texts_told.begin(), texts_told.end(), event.node) == texts_told.end()) {
          texts_told.push_back(event.node);
          emit_text_change(*was, *now);
        }
        break;
      case AccessibleEventKind::enabled_changed:
        emit_state(event.node, "enabled", event.now);
        emit_state(event.node, "sensitive", event.now);
        break;
      case AccessibleEventKind::invalid_changed:
        emit_state(event.node, "invalid-entry", event.now);
        break;
      case AccessibleEventKind::bounds_changed:
        if (now != nullptr) {
          const PixelRect rect = extents_of(after, *now, coords_screen);
          emit(event.node, object_event_interface, "BoundsChanged", "", 0, 0, "(iiii)",
               [&rect](sd_bus_message* m) {
                 return sd_bus_message_append(m, "(iiii)", rect.x, rect.y, rect.width, rect.height);
               });
        }
        break;
      case AccessibleEventKind::window_activated:
      case AccessibleEventKind::window_deactivated: {
        const bool activated = event.kind == AccessibleEventKind::window_activated;
        const std::string name = now != nullptr ? now->name : std::string();
        emit(event.node, window_event_interface, activated ? "Activate" : "Deactivate", "", 0, 0, "s",
             [&name](sd_bus_message* m) { return sd_bus_message_append(m, "s", name.c_str()); });
        emit_state(event.node, "active", activated);
        break;
      }
      case AccessibleEventKind::children_changed:
        break;  // told by emit_structure, which knows which child came or went
    }
  }
  // Focus that left every node moves nowhere: no focus event, but the node
  // that had it says it lost it.
  if (focus_left && focus_after == nullptr && find_node(after, focus_before->id) != nullptr) {
    emit_state(focus_before->id, "focused", false);
  }
}

// ---- The bridge: the UI thread's side

class AtspiBridge final : public AccessibilityBridge {
 public:
  explicit AtspiBridge(std::function<void()> wake)
      : stop_event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        picture_event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (stop_event < 0 || picture_event < 0) return;
    server =
        std::make_unique<Server>(handoff, std::move(wake), active_now, stopping, stop_event, picture_event);
    auto started = start_helper_thread([this] {
      server->run();
      finished.store(true, std::memory_order_release);
    });
    // No thread: a bridge that serves nothing, as without a bus.
    if (started) thread = std::move(*started);
  }

  ~AtspiBridge() override {
    if (thread.joinable()) {
      stopping.store(true, std::memory_order_release);
      signal_event(stop_event);
      thread.join();
    }
    if (stop_event >= 0) ::close(stop_event);
    if (picture_event >= 0) ::close(picture_event);
  }

  AtspiBridge(const AtspiBridge&) = delete;
  AtspiBridge& operator=(const AtspiBridge&) = delete;

  void publish(const AccessibleBoard& board) override {
    if (!thread.joinable() || finished.load(std::memory_order_acquire)) return;
    const bool same = published && same_picture(*published, board);
    if (same && taken == taken_published) return;
    if (!same) published = std::make_shared<const AccessibleBoard>(board);
    taken_published = taken;
    {
      const std::lock_guard lock(handoff.mutex);
      handoff.latest = published;
      handoff.taken_before_latest = taken;
    }
    signal_event(picture_event);
  }

  [[nodiscard]] std::vector<AccessibleRequest> take_requests() override {
    std::vector<AccessibleRequest> requests;
    const std::lock_guard lock(handoff.mutex);
    requests.swap(handoff.requests);
    taken = handoff.queued;
    return requests;
  }

  [[nodiscard]] bool active() const override { return active_now.load(std::memory_order_acquire); }

 private:
  Handoff handoff;
  std::atomic<bool> active_now{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> stopping{false};
  int stop_event = -1;
  int picture_event = -1;
  std::unique_ptr<Server> server;
  // The UI thread's own.
  std::shared_ptr<const AccessibleBoard> published;
  std::uint64_t taken = 0;
  std::uint64_t taken_published = 0;
  std::thread thread;
};

}  // namespace

std::unique_ptr<AccessibilityBridge> start_accessibility(void* /*native_window*/,
                                                         std::function<void()> wake) {
  return std::make_unique<AtspiBridge>(std::move(wake));
}
