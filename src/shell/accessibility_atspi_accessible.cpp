// AT-SPI2's Accessible interface on every object (name, description, the
// tree, role, states, relations) and Application on the root.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/accessible_relations.h"
#include "shell/accessibility_atspi_server.h"

namespace atspi {

// Answers clients' questions about one object by looking its id up in the server's current board
// at each call, so nothing is remembered between calls. Property getters only append to the reply
// they are handed, while method handlers take the call message and send their own answer. An id
// without a node is answered as the application root, with the application's name and role. The
// two vtables bind these functions, through the property<> and method<> adapters, to their D-Bus
// names and signatures, which must match what each function reads and writes.
int get_name(const BusObject& object, sd_bus_message* reply) {
  const AccessibleNode* node = object.server->node(object.id);
  return sd_bus_message_append(reply, "s", node != nullptr ? node->name.c_str() : application_name);
}

// The text is worked out from the whole board, since another node may supply it. The temporary
// string lives to the end of the statement, and sd-bus copies it into the message before then.
int get_description(const BusObject& object, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "s", description_of(object.server->board(), object.id).c_str());
}

// append_parent writes the whole (so) value. Cache items use the same writer, so both give clients
// the same parent.
int get_parent(const BusObject& object, sd_bus_message* reply) {
  return object.server->append_parent(reply, object.id);
}

// Counts the list that get_child_at_index indexes, so valid indexes run from 0 to this count less
// one. The cast matters: "i" takes a 32-bit integer from the variable arguments, and a size_t
// there would have the wrong width.
int get_child_count(const BusObject& object, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "i",
                               static_cast<std::int32_t>(object.server->children_of(object.id).size()));
}

// Node 7 answers "7"; only id 0 has a word in place of its number.
int get_accessible_id(const BusObject& object, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "s", object.id == 0 ? "root" : std::to_string(object.id).c_str());
}

// An empty `id` becomes the null reference, an empty bus name with null_path. Id 0 is not empty:
// it refers to the application root, which is why the parameter is an optional and not a plain id
// with 0 for none.
int reply_with_reference(sd_bus_message* call, const Server& server, std::optional<AccessibleId> id) {
  return reply_with(call, [&](sd_bus_message* reply) {
    return id ? server.append_reference(reply, *id) : sd_bus_message_append(reply, "(so)", "", null_path);
  });
}

int get_child_at_index(const BusObject& object, sd_bus_message* call) {
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  const std::vector<AccessibleId> children = object.server->children_of(object.id);
  // With three children, indexes 0 to 2 pass, while -1 and 3 get an invalid-arguments error. The
  // test must precede the subscript below, which checks nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= children.size()) {
    return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "No child at index %d", index);
  }
  return reply_with_reference(call, *object.server, children[static_cast<std::size_t>(index)]);
}

int get_children(const BusObject& object, sd_bus_message* call) {
  const Server& server = *object.server;
  return reply_with(call, [&](sd_bus_message* reply) {
    // The temporary child list stays alive until append_array returns, so the loop inside may
    // refer to it. No children gives an empty array.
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
// Both are 32-bit unsigned because they reach a "u" field through variable arguments, where the
// width must match.
constexpr std::uint32_t relation_described_by = 18;

// The board yields one direction, from a node to the one that describes it, so the reverse is
// found by a scan. If node 3 describes node 5, asking 5 gives (18, 3) and asking 3 gives (17, 5).
int get_relation_set(const BusObject& object, sd_bus_message* call) {
  const Server& server = *object.server;
  std::vector<std::pair<std::uint32_t, AccessibleId>> relations;
  if (const AccessibleNode* source = describing_node(server.board(), object.id); source != nullptr) {
    relations.emplace_back(relation_described_by, source->id);
  }
  // A node may describe several others; each adds an entry of its own with one target.
  for (const AccessibleNode& other : server.board().nodes) {
    const AccessibleNode* source = describing_node(server.board(), other.id);
    if (source != nullptr && source->id == object.id)
      relations.emplace_back(relation_description_for, other.id);
  }
  const auto append_relation = [&server](sd_bus_message* m, const auto& relation) {
    const auto& [type, target] = relation;
    int r = 0;
    // The struct is opened with its bare contents, "ua(so)", whereas the array around it names its
    // element type with the brackets. Containers close innermost first, and the first negative
    // result stops the chain, so reply_with sends nothing half written.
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

// GetRole, GetRoleName and the component's GetLayer all take the role from here, so their answers
// agree.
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

// The state set travels as two 32-bit words; the 2 before them is the array's element count.
int get_state(const BusObject& object, sd_bus_message* call) {
  const std::array<std::uint32_t, 2> states = object.server->states_of(object.id);
  return sd_bus_reply_method_return(call, "au", 2, states[0], states[1]);
}

// In an "a{ss}" argument list the number counts pairs, not strings: 1 is followed by two strings
// and 2 by four. A wrong count would make sd-bus read past the arguments given.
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
  // Zero pairs is an empty dictionary, a valid answer rather than an error.
  return sd_bus_reply_method_return(call, "a{ss}", 0);
}

int get_application(const BusObject& object, sd_bus_message* call) {
  return reply_with_reference(call, *object.server, AccessibleId{0});
}

// Cache items carry the same list, so a client sees the same interfaces whether it asks here or
// reads the cache.
int get_interfaces(const BusObject& object, sd_bus_message* call) {
  return reply_with(call, [&object](sd_bus_message* reply) {
    return append_array(reply, "s", object.server->interfaces_of(object.id), append_string);
  });
}

// The properties carry no change flags; changes are told through the AT-SPI events that
// Server::announce sends. The localized role name shares its handler with the plain one, so both
// return the same text.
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
  // Reads straight into the server's field, which get_id reports from then on; a value of the
  // wrong type gives a negative result, which sd-bus turns into an error reply.
  return sd_bus_message_read(value, "i", &object_of(userdata).server->application_id);
}

// The vtable declares a "u" argument, which is left unread: the answer is the same for each value.
int get_application_locale(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "s", locale_name);
}

// No peer-to-peer connection is offered: clients stay on the bus.
int get_application_bus_address(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "s", "");
}

// The three texts are marked constant because they stay fixed for the run. Id is not, since a
// client can write it.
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

}  // namespace atspi
