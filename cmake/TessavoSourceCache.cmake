# tessavo_cached_source(VAR NAME FILE): VAR is the user's cache folder for a
# source tree the scripts fetch (~/.cache/tessavo/NAME, as
# scripts/debian-source.sh puts it) when it holds FILE, else empty.
function(tessavo_cached_source var name file)
  set(dir "")
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(dir "$ENV{XDG_CACHE_HOME}/tessavo/${name}")
  elseif(DEFINED ENV{HOME})
    set(dir "$ENV{HOME}/.cache/tessavo/${name}")
  endif()
  if(dir AND NOT EXISTS "${dir}/${file}")
    set(dir "")
  endif()
  set(${var} "${dir}" PARENT_SCOPE)
endfunction()
