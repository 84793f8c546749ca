#pragma once
// Small conversions between the board's units and Dear ImGui's: logical points
// to toolkit units, and palette colours to ImGui colours.

#include <imgui.h>

#include "core/frame_context.h"
#include "core/palette.h"

inline ImU32 to_imgui_color(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

inline ImVec4 to_imgui_vec4(Rgb c) {
  return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f,
          static_cast<float>(c.b) / 255.0f, 1.0f};
}

// A distance of `value` logical points in toolkit units.
inline float points(const FrameContext& ctx, float value) { return value * ctx.scale(); }
