/*
 * Gathers the fixed texts and the currency names into one array of views; they point at string
 * literals, so they stay valid for the whole run.
 */
#include "core/ui_texts.h"

#include "core/tracked_currency.h"

std::array<std::string_view, 17> all_ui_texts() {
  return {
      ui_text::app_name,
      ui_text::subtitle,
      ui_text::amount_hint,
      ui_text::arrow,
      ui_text::copy,
      ui_text::copied,
      ui_text::loading,
      ui_text::failed_prefix,
      ui_text::updated_prefix,
      ui_text::refresh,
      ui_text::empty_sheet,
      ui_text::no_result,
      ui_text::result_prefix,
      ui_text::missing_rate,
      tracked_currencies[0].name,
      tracked_currencies[1].name,
      tracked_currencies[2].name,
  };
}
