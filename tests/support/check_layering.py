#!/usr/bin/env python3
"""Checks the #include lines of src/ against the direction the layers depend.

    check_layering.py SRC_DIR

- core/ includes the standard library and core/ only;
- feed/ includes nothing of the UI layer (app/, board/) or the shell;
- only shell/ includes GLFW, OpenGL, ImGui's platform back ends and the
  platform's own interfaces (X11, D-Bus, fontconfig, Win32, POSIX); a file of
  feed/ that the build picks per platform (NAME_linux.cpp and the like) may
  include the platform's library loader, to load the network libraries.

Prints each offending line as FILE:LINE: the include and the rule, and exits
1 when there is one.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected filesystem
format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split())

# Headers of the window system, the GPU and the platform: the shell's alone.
PLATFORM = re.compile(r"^(GLFW/|GL/|GLES\d*/|glad/|backends/imgui_impl_|imgui_impl_|X11/|dbus/|gio/|fontconfig/"
                      r"|windows\.h$|winuser\.h$|shlobj\.h$|dwmapi\.h$|unistd\.h$|fcntl\.h$|dlfcn\.h$"
                      r"|pthread\.h$|sys/|CoreFoundation/|Cocoa/)", re.IGNORECASE)
UI_LAYER = re.compile(r"^(app|board|shell)/")
PLATFORM_FILE = re.compile(r"_(linux|posix|win32|macos)\.cpp$")
LIBRARY_LOADER = ("dlfcn.h",)


def offences(layer, header, name=""):
    """The rules `header`, included from the file `name` of `layer`, breaks."""
    found = []
    if layer == "core" and header not in STANDARD and not header.startswith("core/"):
        found.append("core/ includes the standard library and core/ only")
    if layer == "feed" and UI_LAYER.match(header):
        found.append("feed/ includes nothing of app/, board/ or shell/")
    if layer in ("core", "feed") and header.startswith("imgui"):
        found.append("the core and the feed include no ImGui")
    feed_loader = layer == "feed" and PLATFORM_FILE.search(name) and header in LIBRARY_LOADER
    if layer != "shell" and PLATFORM.match(header) and not feed_loader:
        found.append("only shell/ includes GLFW, OpenGL and platform interfaces")
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    source = os.path.abspath(argv[1])
    problems = []
    checked = 0
    for directory, _, files in os.walk(source):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".mm")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, source)
            layer = relative.split(os.sep)[0] if os.sep in relative else "main"
            checked += 1
            with open(path, encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match:
                        for rule in offences(layer, match.group(2), name):
                            problems.append(f"src/{relative}:{number}: {match.group(2)}: {rule}")
    if checked == 0:
        print(f"no sources under {source}", file=sys.stderr)
        return 1
    for problem in problems:
        print(problem)
    print(f"{checked} files checked, {len(problems)} includes against the layering")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
