// The AT-SPI2 adapter's bus thread: the objects each path names, getting
// onto the accessibility bus, embedding in the registry, the poll loop and
// taking each new picture.

#include "shell/accessibility_atspi_server.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <string_view>
#include <utility>

namespace atspi {

namespace {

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

// Only the registry's own changes of owner, not every client's coming and going.
constexpr const char* registry_owner_rule =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.a11y.atspi.Registry'";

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

}  // namespace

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
  // Announced whether or not a registry holds us yet: a client that found
  // the application before its Embed call was answered hears every change.
  // Not before the bus has let us in, though: until then our references
  // would name no sender, and libatspi aborts on a call to an empty name.
  if (!unique_name.empty()) announce(before ? *before : empty_board, *current);
}

}  // namespace atspi
