#pragma once
// What the accessibility probe shows and where, shared by the probe and the
// MSAA client test that reads it: the client's expectations come from here,
// the probe's picture from the core's own texts.

#include <array>
#include <string_view>

#include "core/accessible_board.h"

namespace probe {

inline constexpr const wchar_t* window_title = L"Tessavo accessibility probe";
// The window property in which the probe counts its loop's wake-ups.
inline constexpr const wchar_t* loops_property = L"TessavoProbeLoops";
inline constexpr int width_points = 480;
inline constexpr int height_points = 360;

struct ProbeRow {
  std::string_view code;
  std::string_view name;
  double rate;
  std::string_view amount;  // at start
};

inline constexpr std::array<ProbeRow, 3> rows{{
    {"USD", "美元", 32.1, "100"},
    {"JPY", "日圓", 0.2065, ""},
    {"EUR", "歐元", 34.5, "1,000"},
}};

inline constexpr std::string_view updated = "更新時間：2026/12/21 14:05:00";

// The rectangles, in window points.
inline constexpr PointRect heading{16, 12, 300, 28};
inline constexpr PointRect subtitle{16, 42, 400, 20};
[[nodiscard]] constexpr PointRect row_part(std::uint32_t row, RowPart part) {
  constexpr float lefts[] = {16, 180, 280, 400};
  constexpr float widths[] = {160, 96, 116, 64};
  const auto i = static_cast<std::size_t>(part);
  return PointRect{lefts[i], 80.0f + 60.0f * static_cast<float>(row), widths[i], 40};
}
inline constexpr PointRect status{16, 270, 360, 20};
inline constexpr PointRect refresh{380, 264, 84, 32};

}  // namespace probe
