#pragma once
// A cheap fingerprint of one frame's draw data, so that the shell can leave
// a picture that did not change on screen instead of painting it again.

#include <cstdint>

struct ImDrawData;

// A hash of everything drawing `draw_data` depends on: the display's place,
// size and scale, every vertex and index, and each command's clip
// rectangle, texture, offsets, element count and callback. It does not see
// what a texture holds: a texture whose pixels change under the same id
// must be noted separately.
[[nodiscard]] std::uint64_t hash_draw_data(const ImDrawData& draw_data);
