#pragma once
// A cheap fingerprint of one frame's draw data, so that the shell can leave
// a picture that did not change on screen instead of painting it again.

#include <cstdint>

struct ImDrawData;

// A hash of everything drawing `draw_data` depends on: the display's place,
// size and scale, every vertex and index, and each command's clip
// rectangle, texture, offsets, element count and callback. It does not see
// what a texture holds: has_texture_updates tells when that changes.
[[nodiscard]] std::uint64_t hash_draw_data(const ImDrawData& draw_data);

// Whether the renderer has textures to create, update or delete for this
// frame (glyphs rasterised since the last one, an atlas grown or shrunk).
[[nodiscard]] bool has_texture_updates(const ImDrawData& draw_data);
