/*
 * Turns a sheet into rows in one pass and a sort. parse_rate_sheet peels lines off the front of
 * its view, read_columns slices two fields out of each, and tracked_index decides whether the
 * record counts. All of these are views into the caller's bytes; text is copied only when a row is
 * built, so the rows may outlive the sheet.
 */
#include "core/rate_sheet.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "core/decimal_number.h"
#include "core/tracked_currency.h"
#include "core/unicode.h"

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t code_column = 0;
constexpr std::size_t spot_selling_column = 13;
constexpr std::size_t minimum_field_count = spot_selling_column + 1;

// Columns 0 and 13 of a record, or none when it has fewer than 14 fields.
// Counting stops at field 13: the rest of the line is never split.
struct RecordColumns {
  std::string_view code;
  std::string_view spot_selling;
};

std::optional<RecordColumns> read_columns(std::string_view line) {
  RecordColumns columns;
  std::size_t field_start = 0;
  for (std::size_t index = 0; index < minimum_field_count; ++index) {
    // A trailing comma still opens an empty last field: after "a," field_start is 2, equal to the
    // size, and passes. A field that no comma ends sets it to size + 1, which fails here before
    // substr could throw.
    if (field_start > line.size()) return std::nullopt;  // the line ran out of fields
    const std::size_t comma = line.find(',', field_start);
    const std::size_t field_end = comma == std::string_view::npos ? line.size() : comma;
    const std::string_view field = line.substr(field_start, field_end - field_start);
    if (index == code_column) columns.code = field;
    if (index == spot_selling_column) columns.spot_selling = field;
    // Past the last field, field_start moves beyond the end of the line.
    field_start = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
  }
  return columns;
}

// A code outside the table would sort last, but parse_rate_sheet drops those before it sorts.
std::size_t table_position(std::string_view code) {
  return tracked_index(code).value_or(std::numeric_limits<std::size_t>::max());
}

}  // namespace

std::vector<RateRow> parse_rate_sheet(std::string_view sheet) {
  while (sheet.starts_with(byte_order_mark)) sheet.remove_prefix(byte_order_mark.size());

  std::vector<RateRow> rows;
  bool header = true;
  while (!sheet.empty()) {
    const std::size_t line_feed = sheet.find('\n');
    std::string_view line = sheet.substr(0, line_feed);
    // A last line without LF needs its own case: npos + 1 wraps to 0, so nothing would be removed
    // and the loop would never end.
    sheet.remove_prefix(line_feed == std::string_view::npos ? sheet.size() : line_feed + 1);
    if (line_feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    if (header) {
      header = false;
      continue;
    }
    const std::optional<RecordColumns> columns = read_columns(line);
    if (!columns) continue;
    const std::string_view code = trim_white_space(columns->code);
    const std::optional<std::size_t> index = tracked_index(code);
    if (!index) continue;
    const std::optional<double> rate = read_decimal_number(trim_white_space(columns->spot_selling));
    if (!rate) continue;
    rows.push_back(RateRow{std::string(code), std::string(tracked_currencies[*index].name), *rate});
  }

  std::stable_sort(rows.begin(), rows.end(), [](const RateRow& a, const RateRow& b) {
    return table_position(a.code) < table_position(b.code);
  });
  return rows;
}
