#include "core/accessible_texts.h"

#include <initializer_list>

#include "core/conversion.h"
#include "core/decimal_number.h"
#include "core/ui_texts.h"

namespace {

// Words joined by single spaces, empty ones left out.
std::string words(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

}  // namespace

std::string accessible_label_name(const RateRow& row) {
  return words({row.name, row.code, accessible_text::rate, format_rate_label(row.rate)});
}

std::string accessible_amount_name(const RateRow& row) {
  return words({row.name, row.code, ui_text::amount_hint});
}

std::string accessible_result_name(const RateRow& row, std::string_view result_text) {
  return words({row.name, row.code, accessible_text::result, result_text});
}

std::string accessible_copy_name(const RateRow& row, bool recently_copied_flag) {
  return words({recently_copied_flag ? ui_text::copied : ui_text::copy, row.name, row.code});
}

AccessibleRowTexts accessible_row_texts(const RateRow& row, std::string_view result_text,
                                        bool recently_copied_flag) {
  return AccessibleRowTexts{
      accessible_label_name(row),
      accessible_amount_name(row),
      accessible_result_name(row, result_text),
      accessible_copy_name(row, recently_copied_flag),
  };
}

bool amount_text_invalid(std::string_view amount_text) {
  const std::string cleaned = clean_amount_text(amount_text);
  return !cleaned.empty() && !read_decimal_number(cleaned);
}

std::string accessible_status_name(const std::optional<StatusText>& status) {
  return status ? status->text : std::string();
}
