/*
 * Lets a font source borrow the loader data of a matching one. Setup borrows and counts; teardown
 * uses up the counts before the stock loader frees the data. The counts are unlocked and shared
 * between atlases, so calls must not overlap.
 */
#include "app/shared_face_loader.h"

#include <map>

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

namespace {

// How many sources beyond the first use each shared face's loader data.
std::map<void*, int>& extra_users() {
  static std::map<void*, int> users;
  return users;
}

// Compares the data's address, not its bytes: equal fonts at two addresses are not shared.
bool same_face(const ImFontConfig& a, const ImFontConfig& b) {
  return a.FontData == b.FontData && a.FontDataSize == b.FontDataSize && a.FontNo == b.FontNo &&
         a.FontLoaderFlags == b.FontLoaderFlags;
}

bool init_source(ImFontAtlas* atlas, ImFontConfig* source) {
  for (ImFontConfig& other : atlas->Sources) {
    if (&other == source || other.FontLoaderData == nullptr || !same_face(other, *source)) continue;
    source->FontLoaderData = other.FontLoaderData;
    ++extra_users()[other.FontLoaderData];
    return true;
  }
  return ImGuiFreeType::GetFontLoader()->FontSrcInit(atlas, source);
}

void destroy_source(ImFontAtlas* atlas, ImFontConfig* source) {
  auto& users = extra_users();
  // With two sources the count is 1: the first teardown, of either, erases the entry; the second
  // finds none and frees the data.
  if (const auto shared = users.find(source->FontLoaderData); shared != users.end()) {
    if (--shared->second == 0) users.erase(shared);
    source->FontLoaderData = nullptr;
    return;
  }
  ImGuiFreeType::GetFontLoader()->FontSrcDestroy(atlas, source);
}

}  // namespace

const ImFontLoader* shared_face_loader() {
  // Internal: ImFontLoader's callbacks are the toolkit's font loader
  // interface; no public call shares a face between sources.
  static const ImFontLoader loader = [] {
    // Callbacks not replaced below stay the stock loader's.
    ImFontLoader copy = *ImGuiFreeType::GetFontLoader();
    copy.Name = "FreeType, shared faces";
    copy.FontSrcInit = init_source;
    copy.FontSrcDestroy = destroy_source;
    return copy;
  }();
  return &loader;
}
