/*
 * Builds the names a listener hears from the board's own display texts, so the spoken rate has the
 * same format as the drawn one. An amount is judged by cleaning its text first and then parsing
 * what is left.
 */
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
    // The space waits until something is written, so an empty first part leaves no leading blank.
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

}  // namespace

AccessibleRowTexts accessible_row_texts(const RateRow& row, std::string_view result_text,
                                        bool recently_copied_flag) {
  const std::string title = words({row.name, row.code});
  // Filled by position: the order must stay label, amount, result, copy.
  return AccessibleRowTexts{
      words({title, accessible_text::rate, format_rate_label(row.rate)}),
      words({title, ui_text::amount_hint}),
      words({title, accessible_text::result, result_text}),
      words({recently_copied_flag ? ui_text::copied : ui_text::copy, title}),
  };
}

bool amount_text_invalid(std::string_view amount_text) {
  const std::string cleaned = clean_amount_text(amount_text);
  return !cleaned.empty() && !read_decimal_number(cleaned);
}

std::string accessible_status_name(const std::optional<StatusText>& status) {
  return status ? status->text : std::string();
}
