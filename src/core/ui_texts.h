#pragma once
// Every fixed text the window can show. The font search takes a Chinese font
// only when it draws every Chinese character of these texts
// (core/font_candidates.h), so a text that is drawn must be listed here, or
// a font without its characters could be taken and draw them as boxes.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/tracked_currency.h"

namespace ui_text {
inline constexpr std::string_view app_name = "Tessavo";
inline constexpr std::string_view subtitle = "左欄輸入外幣金額，右欄顯示台幣換算";
inline constexpr std::string_view amount_hint = "金額";
inline constexpr std::string_view arrow = "→";
inline constexpr std::string_view copy = "複製";
inline constexpr std::string_view copied = "已複製";
inline constexpr std::string_view loading = "載入中…";
inline constexpr std::string_view failed_prefix = "載入失敗：";
inline constexpr std::string_view updated_prefix = "更新時間：";
inline constexpr std::string_view refresh = "重新整理";
inline constexpr std::string_view empty_sheet = "解析結果為空";
inline constexpr std::string_view no_result = "NT$ --";
inline constexpr std::string_view result_prefix = "NT$ ";
inline constexpr std::string_view missing_rate = "--";
}  // namespace ui_text

// The texts above plus the currency names, for collecting glyphs.
[[nodiscard]] constexpr auto all_ui_texts() {
  constexpr std::array fixed{
      ui_text::app_name,     ui_text::subtitle,       ui_text::amount_hint,    ui_text::arrow,
      ui_text::copy,         ui_text::copied,         ui_text::loading,        ui_text::failed_prefix,
      ui_text::updated_prefix, ui_text::refresh,      ui_text::empty_sheet,    ui_text::no_result,
      ui_text::result_prefix, ui_text::missing_rate,
  };
  std::array<std::string_view, fixed.size() + tracked_currencies.size()> all{};
  std::size_t i = 0;
  for (const std::string_view text : fixed) all[i++] = text;
  for (const TrackedCurrency& currency : tracked_currencies) all[i++] = currency.name;
  return all;
}
