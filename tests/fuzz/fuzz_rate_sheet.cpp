// Arbitrary bytes, decoded the way the sheet request decodes a body, then
// parsed as a rate sheet. Beyond not crashing: every row is a tracked
// currency with its table name, rows come in table order, there are never more
// rows than records, and the rows equal those of a plain reference reading.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/rate_sheet.h"
#include "core/tracked_currency.h"
#include "core/unicode.h"
#include "fuzz_support.h"

using fuzz_support::check;

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : text) {
    if (c == separator) {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(current);
  return parts;
}

// The records of the sheet: every line after the first.
std::vector<std::string> records(std::string_view sheet) {
  while (sheet.substr(0, 3) == "\xEF\xBB\xBF") sheet.remove_prefix(3);
  if (sheet.empty()) return {};
  std::vector<std::string> lines = split(sheet, '\n');
  if (sheet.back() == '\n') lines.pop_back();  // a final LF starts no line
  for (std::string& line : lines) {
    if (&line != &lines.back() || sheet.back() == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
  }
  lines.erase(lines.begin());
  return lines;
}

std::vector<RateRow> reference_rows(std::string_view sheet) {
  std::vector<RateRow> found[tracked_currencies.size()];
  for (const std::string& record : records(sheet)) {
    const std::vector<std::string> fields = split(record, ',');
    if (fields.size() < 14) continue;
    const std::string code = fuzz_support::reference_trim(fields[0]);
    std::size_t index = 0;
    while (index < tracked_currencies.size() && tracked_currencies[index].code != code) ++index;
    if (index == tracked_currencies.size()) continue;
    const std::optional<double> rate = fuzz_support::reference_number(fuzz_support::reference_trim(fields[13]));
    if (!rate) continue;
    found[index].push_back(RateRow{code, std::string(tracked_currencies[index].name), *rate});
  }
  std::vector<RateRow> rows;
  for (const auto& group : found) rows.insert(rows.end(), group.begin(), group.end());
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string sheet = decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<RateRow> rows = parse_rate_sheet(sheet);

  std::size_t previous = 0;
  for (const RateRow& row : rows) {
    const std::optional<std::size_t> index = tracked_index(row.code);
    check(index.has_value(), "row with an untracked code");
    check(row.name == tracked_currencies[*index].name, "row name is not the table's name");
    check(*index >= previous, "rows out of table order");
    previous = *index;
  }
  check(rows.size() <= records(sheet).size(), "more rows than records");

  const std::vector<RateRow> expected = reference_rows(sheet);
  check(rows.size() == expected.size(), "row count differs from the reference reading");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    check(rows[i].code == expected[i].code, "row code differs from the reference reading");
    check(fuzz_support::same_double(rows[i].rate, expected[i].rate), "rate differs from the reference reading");
  }
  return 0;
}
