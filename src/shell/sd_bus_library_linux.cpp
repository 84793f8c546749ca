// libsystemd's sd-bus, loaded when the theme watcher or the accessibility
// bridge first calls it rather than linked in.
//
// Linked, it and the five libraries it brings (libgcrypt, liblzma, libzstd,
// liblz4, libcap) were mapped and relocated before `main`, and every later
// library load, above all GLX's of Mesa and LLVM while the window is made,
// looked each of its symbols up past them. Loaded here with RTLD_LOCAL they
// stay out of that search.
//
// The functions below carry sd-bus's own names and its header's prototypes,
// so the callers are written against <systemd/sd-bus.h> as usual; each one
// forwards to the library's. The program exports none of them (no library
// it links refers to them), so libsystemd's calls to its own functions still
// bind to its own definitions. Without the library every call fails as
// sd-bus fails without a bus, with -ENOSYS or a null pointer: the callers
// already treat that as "no bus".

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include "shell/library_symbols.h"

namespace {

// libsystemd 246 is the first with every variadic call's va_list form.
#define TESSAVO_SD_BUS_CALLS(X)       \
  X(sd_bus_add_fallback_vtable)       \
  X(sd_bus_add_match_async)           \
  X(sd_bus_add_object_vtable)         \
  X(sd_bus_call_async)                \
  X(sd_bus_close_unref)               \
  X(sd_bus_emit_signalv)              \
  X(sd_bus_get_events)                \
  X(sd_bus_get_fd)                    \
  X(sd_bus_get_timeout)               \
  X(sd_bus_get_unique_name)           \
  X(sd_bus_is_ready)                  \
  X(sd_bus_match_signal_async)        \
  X(sd_bus_message_appendv)           \
  X(sd_bus_message_close_container)   \
  X(sd_bus_message_enter_container)   \
  X(sd_bus_message_is_method_error)   \
  X(sd_bus_message_new_method_call)   \
  X(sd_bus_message_new_method_return) \
  X(sd_bus_message_new_signal)        \
  X(sd_bus_message_open_container)    \
  X(sd_bus_message_readv)             \
  X(sd_bus_message_read_basic)        \
  X(sd_bus_message_unref)             \
  X(sd_bus_new)                       \
  X(sd_bus_open_user)                 \
  X(sd_bus_process)                   \
  X(sd_bus_reply_method_errorfv)      \
  X(sd_bus_reply_method_returnv)      \
  X(sd_bus_send)                      \
  X(sd_bus_set_address)               \
  X(sd_bus_set_bus_client)            \
  X(sd_bus_set_method_call_timeout)   \
  X(sd_bus_slot_unref)                \
  X(sd_bus_start)

struct SdBus {
// A member named as the call it holds: a declarator, which takes no parentheses.
#define TESSAVO_SD_BUS_MEMBER(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  TESSAVO_SD_BUS_CALLS(TESSAVO_SD_BUS_MEMBER)
#undef TESSAVO_SD_BUS_MEMBER
};

// Every call or none: a library that lacks one is treated as absent.
const SdBus* load_sd_bus() {
  void* library = dlopen("libsystemd.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static SdBus calls;
  bool complete = true;
#define TESSAVO_SD_BUS_LOOK_UP(name) complete = complete && look_up(library, #name, calls.name);
  TESSAVO_SD_BUS_CALLS(TESSAVO_SD_BUS_LOOK_UP)
#undef TESSAVO_SD_BUS_LOOK_UP
  if (complete) return &calls;
  dlclose(library);
  return nullptr;
}

// Loaded once, by whichever thread asks first.
const SdBus* library_calls() {
  static const SdBus* const calls = load_sd_bus();
  return calls;
}

}  // namespace

extern "C" {

// What SD_BUS_VTABLE_START points at to say which layout a vtable has; the
// library reads the layout from the vtable's first entry and only checks
// that this is set.
const unsigned sd_bus_object_vtable_format = 242;

#define TESSAVO_FORWARD(name, fallback, ...)  \
  const SdBus* const calls = library_calls(); \
  if (calls == nullptr) return fallback;      \
  return calls->name(__VA_ARGS__);

int sd_bus_open_user(sd_bus** ret) { TESSAVO_FORWARD(sd_bus_open_user, -ENOSYS, ret) }
int sd_bus_new(sd_bus** ret) { TESSAVO_FORWARD(sd_bus_new, -ENOSYS, ret) }
int sd_bus_set_address(sd_bus* bus, const char* address) {
  TESSAVO_FORWARD(sd_bus_set_address, -ENOSYS, bus, address)
}
int sd_bus_set_bus_client(sd_bus* bus, int b) { TESSAVO_FORWARD(sd_bus_set_bus_client, -ENOSYS, bus, b) }
int sd_bus_set_method_call_timeout(sd_bus* bus, uint64_t usec) {
  TESSAVO_FORWARD(sd_bus_set_method_call_timeout, -ENOSYS, bus, usec)
}
int sd_bus_start(sd_bus* bus){
    TESSAVO_FORWARD(sd_bus_start, -ENOSYS, bus)} sd_bus* sd_bus_close_unref(sd_bus* bus) {
  TESSAVO_FORWARD(sd_bus_close_unref, nullptr, bus)
}
int sd_bus_is_ready(sd_bus* bus) { TESSAVO_FORWARD(sd_bus_is_ready, -ENOSYS, bus) }
int sd_bus_get_fd(sd_bus* bus) { TESSAVO_FORWARD(sd_bus_get_fd, -ENOSYS, bus) }
int sd_bus_get_events(sd_bus* bus) { TESSAVO_FORWARD(sd_bus_get_events, -ENOSYS, bus) }
int sd_bus_get_timeout(sd_bus* bus, uint64_t* timeout_usec) {
  TESSAVO_FORWARD(sd_bus_get_timeout, -ENOSYS, bus, timeout_usec)
}
int sd_bus_get_unique_name(sd_bus* bus, const char** unique) {
  TESSAVO_FORWARD(sd_bus_get_unique_name, -ENOSYS, bus, unique)
}
int sd_bus_process(sd_bus* bus, sd_bus_message** r) { TESSAVO_FORWARD(sd_bus_process, -ENOSYS, bus, r) }
int sd_bus_send(sd_bus* bus, sd_bus_message* m, uint64_t* cookie) {
  TESSAVO_FORWARD(sd_bus_send, -ENOSYS, bus, m, cookie)
}
int sd_bus_call_async(sd_bus* bus, sd_bus_slot** slot, sd_bus_message* m, sd_bus_message_handler_t callback,
                      void* userdata, uint64_t usec) {
  TESSAVO_FORWARD(sd_bus_call_async, -ENOSYS, bus, slot, m, callback, userdata, usec)
}
int sd_bus_add_match_async(sd_bus* bus, sd_bus_slot** slot, const char* match,
                           sd_bus_message_handler_t callback, sd_bus_message_handler_t install_callback,
                           void* userdata) {
  TESSAVO_FORWARD(sd_bus_add_match_async, -ENOSYS, bus, slot, match, callback, install_callback, userdata)
}
int sd_bus_match_signal_async(sd_bus* bus, sd_bus_slot** ret, const char* sender, const char* path,
                              const char* interface, const char* member,
                              sd_bus_message_handler_t match_callback, sd_bus_message_handler_t add_callback,
                              void* userdata) {
  TESSAVO_FORWARD(sd_bus_match_signal_async, -ENOSYS, bus, ret, sender, path, interface, member,
                  match_callback, add_callback, userdata)
}
int sd_bus_add_object_vtable(sd_bus* bus, sd_bus_slot** slot, const char* path, const char* interface,
                             const sd_bus_vtable* vtable, void* userdata) {
  TESSAVO_FORWARD(sd_bus_add_object_vtable, -ENOSYS, bus, slot, path, interface, vtable, userdata)
}
int sd_bus_add_fallback_vtable(sd_bus* bus, sd_bus_slot** slot, const char* prefix, const char* interface,
                               const sd_bus_vtable* vtable, sd_bus_object_find_t find, void* userdata){
    TESSAVO_FORWARD(sd_bus_add_fallback_vtable, -ENOSYS, bus, slot, prefix, interface, vtable, find,
                    userdata)} sd_bus_slot* sd_bus_slot_unref(sd_bus_slot* slot) {
  TESSAVO_FORWARD(sd_bus_slot_unref, nullptr, slot)
}

int sd_bus_message_new_method_call(sd_bus* bus, sd_bus_message** m, const char* destination, const char* path,
                                   const char* interface, const char* member) {
  TESSAVO_FORWARD(sd_bus_message_new_method_call, -ENOSYS, bus, m, destination, path, interface, member)
}
int sd_bus_message_new_method_return(sd_bus_message* call, sd_bus_message** m) {
  TESSAVO_FORWARD(sd_bus_message_new_method_return, -ENOSYS, call, m)
}
int sd_bus_message_new_signal(sd_bus* bus, sd_bus_message** m, const char* path, const char* interface,
                              const char* member){
    TESSAVO_FORWARD(sd_bus_message_new_signal, -ENOSYS, bus, m, path, interface,
                    member)} sd_bus_message* sd_bus_message_unref(sd_bus_message* m) {
  TESSAVO_FORWARD(sd_bus_message_unref, nullptr, m)
}
int sd_bus_message_is_method_error(sd_bus_message* m, const char* name) {
  TESSAVO_FORWARD(sd_bus_message_is_method_error, -ENOSYS, m, name)
}
int sd_bus_message_open_container(sd_bus_message* m, char type, const char* contents) {
  TESSAVO_FORWARD(sd_bus_message_open_container, -ENOSYS, m, type, contents)
}
int sd_bus_message_close_container(sd_bus_message* m) {
  TESSAVO_FORWARD(sd_bus_message_close_container, -ENOSYS, m)
}
int sd_bus_message_enter_container(sd_bus_message* m, char type, const char* contents) {
  TESSAVO_FORWARD(sd_bus_message_enter_container, -ENOSYS, m, type, contents)
}
int sd_bus_message_read_basic(sd_bus_message* m, char type, void* p) {
  TESSAVO_FORWARD(sd_bus_message_read_basic, -ENOSYS, m, type, p)
}

#undef TESSAVO_FORWARD

// The variadic calls, through the library's va_list forms.

int sd_bus_message_append(sd_bus_message* m, const char* types, ...) {
  const SdBus* const calls = library_calls();
  if (calls == nullptr) return -ENOSYS;
  va_list arguments;
  va_start(arguments, types);
  const int result = calls->sd_bus_message_appendv(m, types, arguments);
  va_end(arguments);
  return result;
}

int sd_bus_message_read(sd_bus_message* m, const char* types, ...) {
  const SdBus* const calls = library_calls();
  if (calls == nullptr) return -ENOSYS;
  va_list arguments;
  va_start(arguments, types);
  const int result = calls->sd_bus_message_readv(m, types, arguments);
  va_end(arguments);
  return result;
}

int sd_bus_reply_method_return(sd_bus_message* call, const char* types, ...) {
  const SdBus* const calls = library_calls();
  if (calls == nullptr) return -ENOSYS;
  va_list arguments;
  va_start(arguments, types);
  const int result = calls->sd_bus_reply_method_returnv(call, types, arguments);
  va_end(arguments);
  return result;
}

int sd_bus_reply_method_errorf(sd_bus_message* call, const char* name, const char* format, ...) {
  const SdBus* const calls = library_calls();
  if (calls == nullptr) return -ENOSYS;
  va_list arguments;
  va_start(arguments, format);
  const int result = calls->sd_bus_reply_method_errorfv(call, name, format, arguments);
  va_end(arguments);
  return result;
}

int sd_bus_emit_signal(sd_bus* bus, const char* path, const char* interface, const char* member,
                       const char* types, ...) {
  const SdBus* const calls = library_calls();
  if (calls == nullptr) return -ENOSYS;
  va_list arguments;
  va_start(arguments, types);
  const int result = calls->sd_bus_emit_signalv(bus, path, interface, member, types, arguments);
  va_end(arguments);
  return result;
}

}  // extern "C"
