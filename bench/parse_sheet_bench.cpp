// How long the fetch thread spends turning a real-sized sheet into rows, and
// what one number read costs on the inputs the sheet and the amount fields give.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "core/decimal_number.h"
#include "core/rate_sheet.h"

extern const unsigned char rate_sheet_19[];
extern const std::size_t rate_sheet_19_size;

namespace {

std::string_view fixture_sheet() { return {reinterpret_cast<const char*>(rate_sheet_19), rate_sheet_19_size}; }

void parse_nineteen_currency_sheet(benchmark::State& state) {
  const std::string_view sheet = fixture_sheet();
  for (auto _ : state) {
    auto rows = parse_rate_sheet(sheet);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(sheet.size()));
}
BENCHMARK(parse_nineteen_currency_sheet);

constexpr std::string_view number_inputs[] = {"32.42500", "0.21010", "100", "1e3", "-0.5", "abc", "Infinity"};

void read_decimal_number_typical(benchmark::State& state) {
  const std::string_view text = number_inputs[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(text));
  for (auto _ : state) {
    auto value = read_decimal_number(text);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(read_decimal_number_typical)->DenseRange(0, std::size(number_inputs) - 1);

}  // namespace
