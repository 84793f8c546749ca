#pragma once
// The AT-SPI2 adapter's bus thread: it connects to the accessibility bus,
// embeds the application in the registry's desktop, serves the latest
// picture as objects (each path a BusObject, the interfaces' callbacks in
// accessibility_atspi_*.cpp), announces what changed between pictures and
// queues clients' requests for the UI thread. Everything here is touched by
// that thread only, except through the Handoff.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/accessible_board.h"
#include "shell/accessibility_atspi_bus.h"
#include "shell/accessibility_atspi_nodes.h"

namespace atspi {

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

class Server {
 public:
  Server(Handoff& shared, std::function<void()> wake_loop, const std::atomic<bool>& is_stopping, int stop,
         int picture)
      : handoff(shared),
        wake(std::move(wake_loop)),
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
  // The same, with a text as the event's data.
  void emit(AccessibleId id, const char* interface, const char* member, const char* detail, int detail1,
            int detail2, const std::string& text);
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

// ---- What the interfaces' callbacks share (accessibility_atspi_*.cpp)

inline BusObject& object_of(void* userdata) { return *static_cast<BusObject*>(userdata); }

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

// The interfaces' tables, each served on the paths find_object gives it.
extern const sd_bus_vtable accessible_vtable[];
extern const sd_bus_vtable application_vtable[];
extern const sd_bus_vtable component_vtable[];
extern const sd_bus_vtable text_vtable[];
extern const sd_bus_vtable editable_text_vtable[];
extern const sd_bus_vtable action_vtable[];

// Replies with a reference to `id`, or to the null object.
int reply_with_reference(sd_bus_message* call, const Server& server, std::optional<AccessibleId> id);
[[nodiscard]] std::uint32_t role_of(const BusObject& object);
// `object`'s rectangle in `coords`; none for the root.
[[nodiscard]] std::optional<PixelRect> extents_of(const BusObject& object, std::uint32_t coords);
// Answers "no" to a request the board declines: moving, scrolling and
// selecting, a cut or paste, and any edit of a field that takes none.
int decline(const BusObject& object, sd_bus_message* call);
// A client's offset into `count` characters: -1 is "to the end", other
// negative offsets count as 0, offsets past the end are the end.
[[nodiscard]] std::size_t offset_from(std::int32_t offset, std::size_t count);

}  // namespace atspi
