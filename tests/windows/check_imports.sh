#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that is not part of Windows
# itself: the exe is shipped alone, so the C and C++ runtimes, winpthread,
# zlib, OpenSSL, curl, FreeType, GLFW and ImGui must all be linked in.
# With --listed-in, the first program's imports must be exactly the DLLs the
# document lists, comma-separated, in "Windows' own DLLs (...)", so that the
# list stays true.
#   check_imports.sh OBJDUMP [--listed-in README.md] PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
document=""
if [ "${1:-}" = --listed-in ]; then
  document=$2
  shift 2
fi
# Windows' own DLLs the program may use; anything else would have to ship.
# OLEACC, OLE32 and OLEAUT32 serve screen readers (MSAA and COM).
system_dlls="advapi32 bcrypt crypt32 dwmapi gdi32 imm32 kernel32 msvcrt ole32 oleacc oleaut32
  opengl32 shcore shell32 user32 uxtheme winmm ws2_32"
status=0
for program in "$@"; do
  mapfile -t imports < <("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
  if [ ${#imports[@]} -eq 0 ]; then
    echo "$program: no import table found" >&2
    status=1
    continue
  fi
  echo "$(basename "$program") imports: ${imports[*]}"
  if [ -n "$document" ]; then
    # A list of names and commas, which may be wrapped over lines.
    listed=$(tr '\n' ' ' <"$document" | grep -o "Windows' own DLLs ([^)]*)" | head -n 1 |
      sed -e 's/^[^(]*(//' -e 's/)$//' | tr ',' '\n' |
      sed 's/[[:space:]]//g' | sed '/^$/d' | tr '[:upper:]' '[:lower:]' | sort)
    imported=$(printf '%s\n' "${imports[@]%.*}" | tr '[:upper:]' '[:lower:]' | sort)
    if [ "$listed" != "$imported" ]; then
      echo "$document lists the DLLs ($(tr '\n' ' ' <<<"$listed")) but $(basename "$program")" \
        "imports ($(tr '\n' ' ' <<<"$imported"))" >&2
      status=1
    fi
    document=""
  fi
  for dll in "${imports[@]}"; do
    name=$(tr '[:upper:]' '[:lower:]' <<<"${dll%.*}")
    if ! grep -qw -- "$name" <<<"$system_dlls"; then
      echo "$program: imports $dll, which is not a Windows system DLL" >&2
      status=1
    fi
  done
done
exit "$status"
