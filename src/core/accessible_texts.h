#pragma once
// The names a listener hears in the board's accessible picture. Each control
// of a row is named after its row ("複製 美元 USD"), since a screen reader
// that walks three buttons all called "複製" tells the user nothing; a
// label's name holds what it shows, so that moving to it is hearing it.
// The words are the board's own ("複製", "金額", "NT$ …") plus two that stand
// in for what a sighted user learns from the layout: which number is the
// rate and which the result.

#include <optional>
#include <string>
#include <string_view>

#include "core/board_texts.h"
#include "core/rates.h"

namespace accessible_text {
inline constexpr std::string_view rate = "匯率";
inline constexpr std::string_view result = "換算結果";
}  // namespace accessible_text

struct AccessibleRowTexts {
  std::string label;   // name, code and rate as one label: "美元 USD 匯率 31.8450"
  std::string amount;  // the amount field, saying what it takes: "美元 USD 金額"
  std::string result;  // the converted amount: "美元 USD 換算結果 NT$ 3,238"
  std::string copy;    // the button's caption and its row: "複製 美元 USD", "已複製 美元 USD"
};

// The names of one row's nodes, given the result text the row shows and
// whether its copy confirmation shows.
[[nodiscard]] AccessibleRowTexts accessible_row_texts(const RateRow& row, std::string_view result_text,
                                                      bool recently_copied_flag);

// Whether an amount field's text is one the converter cannot read, so that
// a reader can say the field is invalid: an empty field (or one of spaces and
// commas only) merely has no amount yet.
[[nodiscard]] bool amount_text_invalid(std::string_view amount_text);

// The status line as one label: its whole text, or empty while it says nothing.
[[nodiscard]] std::string accessible_status_name(const std::optional<StatusText>& status);
