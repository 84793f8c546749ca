#pragma once
// The shell's libraries loaded at run time (dlopen) hand their functions and
// data over as tables of pointers, each filled from the library's symbols.

#include <dlfcn.h>

// Points `slot` at the symbol `name` of the opened `library`; false, with
// the slot null, when the library has no such symbol.
template <typename Pointer>
bool look_up(void* library, const char* name, Pointer& slot) {
  slot = reinterpret_cast<Pointer>(dlsym(library, name));
  return slot != nullptr;
}
