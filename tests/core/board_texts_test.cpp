/*
 * Checks what the board shows for its data: rate labels, the rows to draw, the status line and the
 * brief confirmation after a copy. Most tests are tables of inputs with the literal text or flag
 * expected. Time is passed in as a callable, so the confirmation is tested at exact instants
 * without waiting.
 */
#include "core/board_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "core/copy_confirmation.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Rounding works on the stored double. 0.03125 is exactly 312.5 ten-thousandths, a true tie, and
// goes to the even 312; 0.09375 is 937.5 and goes to 938. NaN is the one value shown as dashes;
// infinities keep their names.
TEST(FormatRateLabel, ShowsFourDecimalsOfTheExactBinaryValue) {
  const struct {
    double rate;
    std::string text;
  } cases[] = {
      {32.415, "32.4150"},
      {0.2085, "0.2085"},
      {35.12, "35.1200"},
      {1234.5, "1234.5000"},
      {1234567.0, "1234567.0000"},  // no grouping
      {0.0, "0.0000"},
      {-1.5, "-1.5000"},
      {32.42500, "32.4250"},
      {0.00004, "0.0000"},
      {0.00006, "0.0001"},
      // Exact binary ties go to the even digit.
      {0.03125, "0.0312"},
      {0.09375, "0.0938"},
      // Decimal ties that are not binary ties: the stored double decides.
      {2.00005, "2.0000"},  // just below the tie
      {1.00005, "1.0001"},  // just above it
      {std::numeric_limits<double>::quiet_NaN(), "--"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rate_label(c.rate), c.text) << c.rate;
  // The largest double has 309 digits before the point; the point and four decimals add 5. The
  // label must hold them all, so a short fixed buffer would not do.
  EXPECT_EQ(format_rate_label(std::numeric_limits<double>::max()).size(), 309u + 5u);
}

TEST(RowsToShow, UsesPlaceholdersUntilASnapshotExists) {
  const std::optional<RateSnapshot> none;
  const std::span<const RateRow> placeholders = rows_to_show(none);
  ASSERT_EQ(placeholders.size(), 3u);
  const char* codes[] = {"USD", "JPY", "EUR"};
  const char* names[] = {"美元", "日幣", "歐元"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(placeholders[i].code, codes[i]);
    EXPECT_EQ(placeholders[i].name, names[i]);
    // NaN is unequal to itself, so it has to be tested with isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(placeholders[i].rate));
    EXPECT_EQ(format_rate_label(placeholders[i].rate), "--");
  }

  // A snapshot's rows are shown as they are: two rows, a duplicate, no fill-in.
  const std::optional<RateSnapshot> snapshot =
      RateSnapshot{{{"USD", "美元", 32.4}, {"USD", "美元", 32.5}}, "2024-03-05 09:07:02"};
  const std::span<const RateRow> shown = rows_to_show(snapshot);
  // Asserted first, because the lines below index both rows.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.data(), snapshot->rows.data()) << "shown in place, not copied";
  EXPECT_EQ(shown[0].rate, 32.4);
  EXPECT_EQ(shown[1].rate, 32.5);
}

// An error is present as soon as the optional holds a value: an empty string still wins over the
// snapshot and shows the bare prefix.
TEST(StatusText, FirstMatchingCaseWins) {
  const RateSnapshot snapshot{{{"USD", "美元", 32.4}}, "2024-03-05 09:07:02"};
  const std::optional<std::string> error = "Network Error";
  const std::optional<std::string> no_error;
  const struct {
    const char* name;
    std::optional<std::string> error;
    bool loading;
    std::optional<RateSnapshot> snapshot;
    std::optional<std::string> text;
    bool is_error;
  } cases[] = {
      {"error beats loading and snapshot", error, true, snapshot, "載入失敗：Network Error", true},
      {"error alone", error, false, std::nullopt, "載入失敗：Network Error", true},
      {"empty error keeps the prefix", std::string(), false, snapshot, "載入失敗：", true},
      {"error kept verbatim", std::string("  a,b\t"), false, std::nullopt, "載入失敗：  a,b\t", true},
      {"loading beats snapshot", no_error, true, snapshot, "載入中…", false},
      {"loading alone", no_error, true, std::nullopt, "載入中…", false},
      {"snapshot", no_error, false, snapshot, "更新時間：2024-03-05 09:07:02", false},
      {"nothing", no_error, false, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const std::optional<StatusText> status = status_text(c.error, c.loading, c.snapshot);
    // Ends the test if one side has a text and the other does not. After the check for no status,
    // both optionals therefore hold a value and can be dereferenced.
    ASSERT_EQ(status.has_value(), c.text.has_value()) << c.name;
    if (!status) continue;
    EXPECT_EQ(status->text, *c.text) << c.name;
    EXPECT_EQ(status->is_error, c.is_error) << c.name;
  }
  // The ellipsis is the single character U+2026.
  EXPECT_EQ(status_text(no_error, true, std::nullopt)->text.size(), 12u);
}

TEST(RecentlyCopied, HoldsForLessThanOnePointTwoSecondsOnTheCopiedCodeOnly) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  // A fixed instant in place of the real clock; the cases add their offsets to it.
  const std::chrono::steady_clock::time_point copied_at{std::chrono::seconds(1000)};
  const std::optional<LastCopy> last_copy = LastCopy{"USD", copied_at};

  // The limit is exclusive: one nanosecond short of 1200 ms still shows the confirmation, 1200 ms
  // does not.
  const struct {
    nanoseconds after;
    bool shown;
  } cases[] = {
      {nanoseconds(0), true},
      {milliseconds(1199), true},
      {milliseconds(1200) - nanoseconds(1), true},
      {milliseconds(1200), false},  // exactly 1.2 s: over
      {milliseconds(5000), false},
      {-milliseconds(3000), true},  // a clock behind the copy counts as no time passed
  };
  for (const auto& c : cases) {
    // The clock is handed over as a function, not as a time, which lets recently_copied decide
    // whether to read it.
    EXPECT_EQ(recently_copied(last_copy, "USD", [&] { return copied_at + c.after; }), c.shown)
        << c.after.count();
  }

  // Counts the reads, to show that the clock is left alone when the answer is already known
  // without it.
  int clock_reads = 0;
  const auto counting_clock = [&] {
    ++clock_reads;
    return copied_at;
  };
  EXPECT_FALSE(recently_copied(last_copy, "JPY", counting_clock));
  // Codes are compared with case, so "usd" is not the copied "USD".
  EXPECT_FALSE(recently_copied(last_copy, "usd", counting_clock));
  EXPECT_FALSE(recently_copied(std::nullopt, "USD", counting_clock));
  // Zero after three calls: a different code or no copy at all settles the answer before any time
  // is needed.
  EXPECT_EQ(clock_reads, 0);
}

}  // namespace
