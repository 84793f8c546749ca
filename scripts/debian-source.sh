# A pinned source package from Debian's archive, fetched once into the user's
# cache (~/.cache/tessavo/NAME) and handed to CMake as a source tree. The
# versions Tessavo is built with are newer than Debian 12's, so the source
# comes from the suites after it through a deb-src list and apt state of its
# own in a temporary directory: the machine's apt configuration is never
# changed. The version is pinned and its checksums are checked; when the
# archive no longer lists it, the fetch fails and says where a copy can go.
# Sourced after lib.sh.
# shellcheck shell=bash

debian_source_suites="trixie forky sid"

debian_source_cache_dir() {
  printf '%s\n' "${XDG_CACHE_HOME:-$HOME/.cache}/tessavo/$1"
}

debian_source_apt_dir=""
debian_source_apt() {
  local tool=$1
  shift
  "$tool" -q -o Dir::Etc::SourceList="$debian_source_apt_dir/sources.sources" \
    -o Dir::Etc::SourceParts=/nonexistent -o Dir::State::Lists="$debian_source_apt_dir/lists" \
    -o Dir::Cache="$debian_source_apt_dir/cache" "$@"
}

# The machine's Debian archive entries (those naming a Debian release itself,
# not its -updates or -security, nor another vendor's suites), as deb-src
# entries for the later suites.
debian_source_release='^(buster|bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)$'

debian_source_prepare_list() {
  debian_source_apt_dir=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-source-apt.XXXXXX")
  mkdir -p "$debian_source_apt_dir/lists/partial" "$debian_source_apt_dir/cache/archives/partial"
  local list="$debian_source_apt_dir/sources.sources" file
  {
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      awk -v suites="$debian_source_suites" -v release="$debian_source_release" '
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
      awk -v suites="$debian_source_suites" -v release="$debian_source_release" '$1 == "deb" {
        i = 2
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) !~ release) next
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n\n", $i, suites
      }' /etc/apt/sources.list
    fi
  } >"$list"
  if ! grep -q '^URIs:' "$list"; then
    echo "debian-source: no Debian archive among the machine's apt sources to fetch sources from" >&2
    return 1
  fi
  debian_source_apt apt-get update >"$debian_source_apt_dir/update.log" 2>&1 || {
    cat "$debian_source_apt_dir/update.log" >&2
    return 1
  }
}

debian_source_missing() {
  local package=$1 version=$2 cache=$3 variable=$4
  cat >&2 <<EOF
debian-source: Debian's archive does not list $package $version,
the version Tessavo is built and tested with; no other version is taken in its place.
Unpack that version's source (${package}_$version.dsc, for example with dpkg-source -x) and either
  put the tree at $cache (with an empty file .complete in it), or
  configure with -D$variable=/path/to/the/tree ($variable=/path for the scripts).
EOF
}

# ensure_debian_source PACKAGE VERSION CACHE_NAME VARIABLE DSC_SHA256 ORIG_FILE ORIG_SHA256
# Fetches, checks and unpacks the pinned source package into the cache unless
# it is there; prints the tree's path. The environment variable named
# VARIABLE, when set, names a tree of the caller's own instead.
ensure_debian_source() {
  local package=$1 version=$2 cache_name=$3 variable=$4 dsc_sha256=$5 orig_file=$6 orig_sha256=$7
  if [ -n "${!variable:-}" ]; then
    printf '%s\n' "${!variable}"
    return 0
  fi
  local cache work status=0
  cache=$(debian_source_cache_dir "$cache_name")
  if [ -f "$cache/.complete" ]; then
    printf '%s\n' "$cache"
    return 0
  fi
  echo "$package $version: fetching Debian's source into $cache" >&2
  debian_source_prepare_list >&2 || return 1
  work=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-source.XXXXXX")
  if ! debian_source_apt apt-cache showsrc "$package" 2>/dev/null |
    awk -v p="$package" '$1 == "Package:" { cur = $2 } $1 == "Version:" && cur == p { print $2 }' |
    grep -qxF -- "$version"; then
    debian_source_missing "$package" "$version" "$cache" "$variable"
    status=1
  elif ! (cd "$work" && debian_source_apt apt-get source --download-only "$package=$version") \
    >"$work/fetch.log" 2>&1; then
    tail -n 5 "$work/fetch.log" >&2
    debian_source_missing "$package" "$version" "$cache" "$variable"
    status=1
  elif ! (cd "$work" && sha256sum --quiet -c - <<EOF
$dsc_sha256  ${package}_$version.dsc
$orig_sha256  $orig_file
EOF
  ) >&2; then
    echo "debian-source: the downloaded ${package}_$version files do not match their pinned checksums" >&2
    status=1
  elif ! (cd "$work" && dpkg-source -x "${package}_$version.dsc" tree) \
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
  rm -rf "$work" "$debian_source_apt_dir"
  [ "$status" -eq 0 ] || return 1
  printf '%s\n' "$cache"
}
