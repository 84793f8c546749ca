# Builds Tessavo's Windows dependencies from Debian's own source packages into
# a cached prefix: OpenSSL, curl, FreeType and googletest,
# all static, for x86_64-w64-mingw32 (posix threads); zlib comes from
# libz-mingw-w64-dev. Dear ImGui and GLFW are compiled by Tessavo's own build
# from the sources scripts/imgui-source.sh and scripts/glfw-source.sh fetch,
# the same as the Linux build's. Sourced by scripts/build-windows
# after lib.sh.
# shellcheck shell=bash

win_triplet=x86_64-w64-mingw32
win_toolchain_file="$repo_root/cmake/mingw-w64-x86_64.cmake"

# Source package, upstream version prefix Linux builds against, and the
# binary package whose installed version is preferred when the archive has it.
win_dep_sources=(
  "openssl 3.0. libssl3"
  "curl 7.88. libcurl4-openssl-dev"
  "freetype 2.12. libfreetype-dev"
  "googletest 1.12. googletest"
)

# A deb-src list made from the machine's own deb entries, with apt state of its
# own, so the machine's apt configuration is never touched.
win_apt_dir=""
win_apt() {
  local tool=$1
  shift
  "$tool" -q -o Dir::Etc::SourceList="$win_apt_dir/sources.sources" \
    -o Dir::Etc::SourceParts=/nonexistent -o Dir::State::Lists="$win_apt_dir/lists" \
    -o Dir::Cache="$win_apt_dir/cache" "$@"
}

win_prepare_source_list() {
  win_apt_dir=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-apt.XXXXXX")
  mkdir -p "$win_apt_dir/lists/partial" "$win_apt_dir/cache/archives/partial"
  local list="$win_apt_dir/sources.sources" file
  : >"$list"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$file" >>"$list"
    printf '\n' >>"$list"
  done
  if [ -f /etc/apt/sources.list ]; then
    # One-line entries become deb822 stanzas with the same address and suite.
    awk '$1 == "deb" {
      i = 2; signed = ""
      if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
      for (j = i + 2; j <= NF; j++) printf " %s", $j
      printf "\n\n"
    }' /etc/apt/sources.list >>"$list"
  fi
  if ! grep -q '^URIs:' "$list"; then
    echo "build-windows: no deb entries in the machine's apt sources to derive deb-src from" >&2
    return 1
  fi
  win_apt apt-get update >"$win_apt_dir/update.log" 2>&1 || {
    cat "$win_apt_dir/update.log" >&2
    return 1
  }
}

# The archive's versions of a source package, newest first, preferring the one
# the installed Linux package was built from.
win_source_versions() {
  local package=$1 upstream=$2 binary=$3 installed versions
  installed=$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)
  versions=$(win_apt apt-cache showsrc "$package" 2>/dev/null |
    awk -v p="$package" '$1 == "Package:" { cur = $2 } $1 == "Version:" && cur == p { print $2 }' |
    grep -F -- "$upstream" | sort -u | sort -r -V)
  if [ -n "$installed" ] && grep -qxF -- "$installed" <<<"$versions"; then
    printf '%s\n' "$installed"
  fi
  grep -vxF -- "${installed:-//}" <<<"$versions" || true
}

# Picks, for every dependency, the first version whose source actually
# downloads (a suite's index can name files its mirror no longer has) and
# leaves the unpacked trees in $1. Prints "package version" lines.
win_fetch_sources() {
  local into=$1 entry package upstream binary version fetched
  mkdir -p "$into"
  for entry in "${win_dep_sources[@]}"; do
    read -r package upstream binary <<<"$entry"
    fetched=""
    while read -r version; do
      [ -n "$version" ] || continue
      if (cd "$into" && win_apt apt-get source "$package=$version" >"$into/$package.fetch.log" 2>&1); then
        fetched=$version
        break
      fi
    done < <(win_source_versions "$package" "$upstream" "$binary")
    if [ -z "$fetched" ]; then
      echo "build-windows: no downloadable source of $package $upstream*" >&2
      [ -f "$into/$package.fetch.log" ] && tail -n 5 "$into/$package.fetch.log" >&2
      return 1
    fi
    printf '%s %s\n' "$package" "$fetched"
  done
}

win_toolchain_id() {
  {
    "$win_triplet-g++-posix" --version | head -n 1
    "$win_triplet-ld" --version | head -n 1
    dpkg-query -W -f='${Package} ${Version}\n' mingw-w64-x86-64-dev libz-mingw-w64-dev
  } 2>/dev/null
}

# The cache key: toolchain, chosen source versions and this recipe.
win_deps_key() {
  local versions=$1
  {
    win_toolchain_id
    printf '%s\n' "$versions"
    cat "${BASH_SOURCE[0]}" "$win_toolchain_file"
  } | sha256sum | cut -c1-16
}

win_step_index=0
win_step_count=4
# win_step NAME LOG COMMAND...: runs a build step quietly, says how long it
# took, and shows the log's tail if it fails.
win_step() {
  local name=$1 log=$2 start
  shift 2
  win_step_index=$((win_step_index + 1))
  start=$(date +%s)
  printf '  [%d/%d] %-10s ' "$win_step_index" "$win_step_count" "$name"
  if "$@" >"$log" 2>&1; then
    printf 'done in %ds\n' "$(($(date +%s) - start))"
  else
    printf 'FAILED after %ds (log: %s)\n' "$(($(date +%s) - start))" "$log"
    tail -n 30 "$log" >&2
    return 1
  fi
}

# Source paths in assertion texts (__FILE__) are made relative: the sources
# are unpacked in a temporary folder of a random name, which would otherwise
# reach the exe.
win_cmake_dep() {
  local src=$1 build=$2 prefix=$3
  shift 3
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$win_toolchain_file" -DTESSAVO_WINDOWS_DEPS="$prefix" \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$src=." -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$src=." \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build "$build" -j "$win_jobs" && cmake --install "$build"
}

# OpenSSL compiles its configuration, engine and module folders into the
# library (OpenSSL_version shows them). By default they lie under the prefix,
# which is a path of the build machine's user: on Windows it would name a
# folder on the current drive that any user may create. The folders OpenSSL's
# own Windows builds use instead are the same for every build and writable by
# administrators only; this build reads nothing from them anyway (no
# configuration is loaded, no engine or module can be).
win_openssl_dirs=(
  "OPENSSLDIR=C:/Program Files/Common Files/SSL"
  "ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3"
  "MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules"
)

win_build_openssl() {
  local src=$1 prefix=$2
  (cd "$src" &&
    ./Configure mingw64 --prefix="$prefix" --libdir=lib \
      CC="$win_triplet-gcc-posix" AR="$win_triplet-ar" RANLIB="$win_triplet-ranlib" \
      RC="$win_triplet-windres" \
      no-shared no-tests no-module no-dso no-engine no-legacy no-autoload-config \
      no-ui-console no-dtls no-sctp no-srp no-gost no-idea no-rc5 no-md2 no-mdc2 \
      no-whirlpool no-seed no-camellia no-ssl-trace &&
    make -j "$win_jobs" "${win_openssl_dirs[@]}" build_libs && make "${win_openssl_dirs[@]}" install_dev)
}

win_build_curl() {
  win_cmake_dep "$1" "$1/_build" "$2" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_WINDOWS_SSPI=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_WIN32_IDN=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_LDAP=ON -DUSE_WIN32_LDAP=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
    -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON -DENABLE_MANUAL=OFF \
    -DOPENSSL_ROOT_DIR="$2" -DOPENSSL_USE_STATIC_LIBS=ON
}

win_build_freetype() {
  win_cmake_dep "$1" "$1/_build" "$2" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON -DFT_REQUIRE_ZLIB=ON
}

win_build_googletest() {
  win_cmake_dep "$1" "$1/_build" "$2" -DBUILD_GMOCK=OFF -Dgtest_force_shared_crt=OFF
}

# win_dated BUILD SOURCE PREFIX: runs BUILD SOURCE PREFIX with the time a
# build may record (OpenSSL's "built on", __DATE__) set to the source's latest
# Debian changelog entry, the same for every build of that version.
win_dated() {
  local build=$1 src=$2 epoch
  shift
  epoch=$(dpkg-parsechangelog -l "$src/debian/changelog" -STimestamp) || return 1
  SOURCE_DATE_EPOCH=$epoch "$build" "$@"
}

# Prints the prefix holding the built dependencies, building it first unless
# a finished build for the same key is cached. Builds of one key take turns:
# a second run waits for the first and then takes what it built.
win_ensure_deps() {
  local cache_root=${TESSAVO_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessavo/windows-deps}
  local versions key prefix entry package lock
  win_prepare_source_list >&2
  # The key takes every candidate version in the index, so a cache hit needs
  # no download; the versions actually built are recorded in the prefix.
  versions=$(for entry in "${win_dep_sources[@]}"; do
    read -r package upstream binary <<<"$entry"
    printf '%s %s\n' "$package" "$(win_source_versions "$package" "$upstream" "$binary" | tr '\n' ' ')"
  done)
  key=$(win_deps_key "$versions")
  prefix="$cache_root/$key"
  mkdir -p "$cache_root"
  # The lock is held by the open file, so it ends with this process however
  # that ends; the check for a finished build is made under it too, since the
  # prefix is a link to the build in progress until that is complete.
  exec {lock}>"$cache_root/$key.lock"
  if ! flock -n "$lock"; then
    echo "Windows dependencies: waiting for another build of $prefix" >&2
    flock "$lock"
  fi
  local status=0
  win_build_deps "$cache_root" "$key" || status=$?
  exec {lock}>&-
  rm -rf "$win_apt_dir"
  return "$status"
}

# win_build_deps CACHE_ROOT KEY: the body of win_ensure_deps, run under its lock.
win_build_deps() {
  local cache_root=$1 key=$2
  local prefix="$cache_root/$key" work start
  if [ -f "$prefix/.complete" ]; then
    echo "Windows dependencies: cached in $prefix" >&2
    printf '%s\n' "$prefix"
    return 0
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-windeps.XXXXXX")
  start=$(date +%s)
  echo "Windows dependencies: building into $prefix (logs in $work)" >&2
  # What a build that was stopped halfway left.
  local staging="$cache_root/$key.partial.$$"
  rm -rf "$cache_root/$key".partial.*
  mkdir -p "$staging"
  # Build in the final location's name so the installed CMake and pkg-config
  # files point at it: the staging tree is renamed into place at the end.
  local build_prefix="$prefix"
  rm -rf "$build_prefix"
  ln -s "$staging" "$build_prefix"
  echo "  fetching sources" >&2
  local fetched
  if ! fetched=$(win_fetch_sources "$work/src"); then
    rm -rf "$build_prefix" "$staging"
    return 1
  fi
  printf '%s\n' "$fetched" | sed 's/^/    /' >&2
  dir_of() { find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1; }
  win_step_index=0
  {
    win_step openssl "$work/openssl.log" win_dated win_build_openssl "$(dir_of openssl)" "$build_prefix" &&
      win_step curl "$work/curl.log" win_dated win_build_curl "$(dir_of curl)" "$build_prefix" &&
      win_step freetype "$work/freetype.log" win_dated win_build_freetype "$(dir_of freetype)" "$build_prefix" &&
      win_step googletest "$work/googletest.log" win_dated win_build_googletest "$(dir_of googletest)" \
        "$build_prefix"
  } >&2 || {
    rm -f "$build_prefix"
    rm -rf "$staging"
    echo "Windows dependencies: build failed; nothing cached (logs kept in $work)" >&2
    return 1
  }
  printf '%s\n' "$fetched" >"$staging/.versions"
  win_toolchain_id >"$staging/.toolchain"
  touch "$staging/.complete"
  rm -f "$build_prefix"
  mv "$staging" "$prefix"
  rm -rf "$work"
  echo "Windows dependencies: built in $(($(date +%s) - start))s" >&2
  printf '%s\n' "$prefix"
}
