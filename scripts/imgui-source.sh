# Dear ImGui's source, as Debian packages it (the "+ds" tarball keeps the
# back ends and the FreeType loader), fetched once into the user's cache and
# handed to CMake as TESSAVO_IMGUI_DIR. Debian 12 has only 1.86, so the
# source comes from the suites after it through a deb-src list and apt state
# of its own in a temporary directory: the machine's apt configuration is
# never changed. The version is pinned and its checksums are checked; when the
# archive no longer lists it, the fetch fails and says where a copy can go.
# Sourced after lib.sh.
# shellcheck shell=bash

imgui_package_version=1.92.2b+ds-1
imgui_upstream_version=1.92.2b
imgui_dsc_sha256=0f236215e7c81c0a28122a6f8bfb534c0d9880ba59ebd89f1f096e08442de9f6
imgui_orig_sha256=e7bd201d56b5ee90d24d5dac85e5c12f98bdb95410252a62d27b7f89e4566d48
imgui_suites="trixie forky sid"

imgui_cache_dir() {
  printf '%s\n' "${XDG_CACHE_HOME:-$HOME/.cache}/tessavo/imgui-$imgui_upstream_version"
}

imgui_apt_dir=""
imgui_apt() {
  local tool=$1
  shift
  "$tool" -q -o Dir::Etc::SourceList="$imgui_apt_dir/sources.sources" \
    -o Dir::Etc::SourceParts=/nonexistent -o Dir::State::Lists="$imgui_apt_dir/lists" \
    -o Dir::Cache="$imgui_apt_dir/cache" "$@"
}

# The machine's Debian archive entries (those naming a Debian release itself,
# not its -updates or -security, nor another vendor's suites), as deb-src
# entries for the later suites.
imgui_debian_release='^(buster|bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)$'

imgui_prepare_source_list() {
  imgui_apt_dir=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-imgui-apt.XXXXXX")
  mkdir -p "$imgui_apt_dir/lists/partial" "$imgui_apt_dir/cache/archives/partial"
  local list="$imgui_apt_dir/sources.sources" file
  {
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      awk -v suites="$imgui_suites" -v release="$imgui_debian_release" '
        function flush() {
          if (uris != "" && base && deb) {
            printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n", uris, suites
            if (signed != "") printf "Signed-By: %s\n", signed
            printf "\n"
          }
          uris = ""; signed = ""; base = 0; deb = 0
        }
        /^[[:space:]]*$/ { flush(); next }
        $1 == "Types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
        $1 == "URIs:" { uris = $2 }
        $1 == "Signed-By:" { signed = $2 }
        $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i ~ release) base = 1 }
        END { flush() }' "$file"
    done
    if [ -f /etc/apt/sources.list ]; then
      awk -v suites="$imgui_suites" -v release="$imgui_debian_release" '$1 == "deb" {
        i = 2
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) !~ release) next
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n\n", $i, suites
      }' /etc/apt/sources.list
    fi
  } >"$list"
  if ! grep -q '^URIs:' "$list"; then
    echo "imgui-source: no Debian archive among the machine's apt sources to fetch Dear ImGui from" >&2
    return 1
  fi
  imgui_apt apt-get update >"$imgui_apt_dir/update.log" 2>&1 || {
    cat "$imgui_apt_dir/update.log" >&2
    return 1
  }
}

imgui_missing_version() {
  local cache=$1
  cat >&2 <<EOF
imgui-source: Debian's archive does not list Dear ImGui $imgui_package_version (source package imgui),
the version Tessavo is built and tested with; no other version is taken in its place.
Unpack that version's source (imgui_$imgui_package_version.dsc, for example with dpkg-source -x) and either
  put the tree at $cache (with an empty file .complete in it), or
  configure with -DTESSAVO_IMGUI_DIR=/path/to/the/tree (TESSAVO_IMGUI_DIR=/path for the scripts).
EOF
}

# Fetches, checks and unpacks the pinned source into the cache unless it is
# there; prints the tree's path. TESSAVO_IMGUI_DIR in the environment names a
# tree of the caller's own instead.
ensure_imgui_source() {
  if [ -n "${TESSAVO_IMGUI_DIR:-}" ]; then
    printf '%s\n' "$TESSAVO_IMGUI_DIR"
    return 0
  fi
  local cache work status=0
  cache=$(imgui_cache_dir)
  if [ -f "$cache/.complete" ]; then
    printf '%s\n' "$cache"
    return 0
  fi
  echo "Dear ImGui $imgui_package_version: fetching Debian's source into $cache" >&2
  imgui_prepare_source_list >&2 || return 1
  work=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-imgui.XXXXXX")
  if ! imgui_apt apt-cache showsrc imgui 2>/dev/null |
    awk '$1 == "Package:" { p = $2 } $1 == "Version:" && p == "imgui" { print $2 }' |
    grep -qxF -- "$imgui_package_version"; then
    imgui_missing_version "$cache"
    status=1
  elif ! (cd "$work" && imgui_apt apt-get source --download-only "imgui=$imgui_package_version") \
    >"$work/fetch.log" 2>&1; then
    tail -n 5 "$work/fetch.log" >&2
    imgui_missing_version "$cache"
    status=1
  elif ! (cd "$work" && sha256sum --quiet -c - <<EOF
$imgui_dsc_sha256  imgui_$imgui_package_version.dsc
$imgui_orig_sha256  imgui_${imgui_package_version%-*}.orig.tar.xz
EOF
  ) >&2; then
    echo "imgui-source: the downloaded imgui_$imgui_package_version files do not match their pinned checksums" >&2
    status=1
  elif ! (cd "$work" && dpkg-source -x "imgui_$imgui_package_version.dsc" tree) \
    >"$work/unpack.log" 2>&1; then
    tail -n 5 "$work/unpack.log" >&2
    status=1
  else
    # Unpacked beside the cache and renamed into place, so a broken fetch is
    # never taken for a finished one.
    mkdir -p "$(dirname "$cache")"
    rm -rf "$cache.partial.$$"
    mv "$work/tree" "$cache.partial.$$"
    touch "$cache.partial.$$/.complete"
    rm -rf "$cache"
    mv "$cache.partial.$$" "$cache"
  fi
  rm -rf "$work" "$imgui_apt_dir"
  [ "$status" -eq 0 ] || return 1
  printf '%s\n' "$cache"
}
