/*
 * Checks the path from a typed amount to the shown and copied New Taiwan dollar figures. The first
 * tests take the steps singly: cleaning the text, grouping digits and rounding to a whole number.
 * The later ones run convert_amount, which gives a display text and, when amount and rate can be
 * used, the unrounded product. clipboard_text rounds that product again by itself, and the last
 * test holds the copied digits to the shown ones.
 */
#include "core/conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
// A double cannot hold this value, 2^63 - 1: near it doubles lie 1024 apart below 2^63. The
// rounding cases therefore step from 2^63 - 1024, which still converts exactly, to 2^63, which
// must saturate.
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();

TEST(CleanAmountText, DropsCommasAndWhiteSpaceOnly) {
  const struct {
    // The inputs are UTF-8 bytes. A literal is split after a hex escape when a digit follows,
    // because the escape would otherwise take that digit in as part of its number.
    std::string in;
    std::string out;
  } cases[] = {
      {"1,0,0", "100"},
      {"1 000", "1000"},
      {"\xE3\x80\x80" "100\xE3\x80\x80", "100"},     // U+3000
      {"\t1\xC2\xA0" "2\xE2\x80\xAF" "3\n", "123"},  // tab, U+00A0, U+202F, LF
      {"\xEF\xBC\x91\xEF\xBC\x90", "\xEF\xBC\x91\xEF\xBC\x90"},  // full-width digits stay
      {"1_000", "1_000"},
      {"$5", "$5"},
      {",, ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_amount_text(c.in), c.out) << c.in;
}

TEST(GroupThousands, PutsACommaBeforeEveryThirdDigitFromTheRight) {
  // The input is a string of digits without a sign. That lets the last case through:
  // 9223372036854775808, the magnitude of the lowest 64-bit integer, is one more than the highest
  // one.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"0", "0"},           {"999", "999"},         {"1000", "1,000"},
      {"12345", "12,345"},  {"123456", "123,456"}, {"1234567", "1,234,567"},
      {"9223372036854775808", "9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(group_thousands(c.in), c.out) << c.in;
}

// Converting a double outside the 64-bit range to an integer is undefined in C++, so large values
// and infinities must be caught before the conversion. NaN has no nearest integer and gives 0.
TEST(RoundToWholeDollars, RoundsHalvesAwayFromZeroAndSaturates) {
  const struct {
    double in;
    std::int64_t out;
  } cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {0.5, 1},
      {-0.5, -1},
      {-0.4, 0},
      {0.49999999999999994, 0},  // the largest double below 0.5: adding 0.5 first would give 1
      {97.5, 98},
      {20.849999999999998, 21},
      {4503599627370497.0, 4503599627370497},  // odd integer above 2^52 stays put
      {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
      {9223372036854775808.0, int64_max},
      {1e300, int64_max},
      {inf, int64_max},
      {-9223372036854775808.0, int64_min},
      {-1e300, int64_min},
      {-inf, int64_min},
      {nan_value, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(round_to_whole_dollars(c.in), c.out) << c.in;
}

TEST(ConvertAmount, ShowsTheRoundedGroupedProduct) {
  const struct {
    std::string amount;
    double rate;
    std::string text;
    // The product before rounding, compared for exact equality. Some cases spell out the
    // multiplication so that both sides carry the same floating-point error: 100 * 0.2085 comes to
    // 20.849999999999998, not 20.85, and is shown as 21. An amount too large for a double, such as
    // 1e400, counts as infinity.
    double value;
  } cases[] = {
      {"100", 32.5, "NT$ 3,250", 3250.0},
      {"1,000", 32.5, "NT$ 32,500", 32500.0},
      {"3", 32.5, "NT$ 98", 97.5},
      {"12.5", 0.2, "NT$ 3", 12.5 * 0.2},
      {"-5", 32.5, "NT$ -163", -162.5},
      {"100", 0.2085, "NT$ 21", 100 * 0.2085},
      {"1,000", 31.5, "NT$ 31,500", 31500.0},
      {"1,0,0", 32.5, "NT$ 3,250", 3250.0},
      {"1 000", 1.0, "NT$ 1,000", 1000.0},
      {"\xE3\x80\x80" "100\xE3\x80\x80", 32.5, "NT$ 3,250", 3250.0},
      {"1e3", 2.0, "NT$ 2,000", 2000.0},
      {".5", 3.0, "NT$ 2", 1.5},
      {"5.", 3.0, "NT$ 15", 15.0},
      {"+5", 3.0, "NT$ 15", 15.0},
      {"0", 32.5, "NT$ 0", 0.0},
      {"100", 0.0, "NT$ 0", 0.0},
      {"-0.001", 1.0, "NT$ 0", -0.001},  // rounds to zero: no minus sign
      {"inf", 32.5, "NT$ 9,223,372,036,854,775,807", inf},
      {"-inf", 32.5, "NT$ -9,223,372,036,854,775,808", -inf},
      {"1e400", 1.0, "NT$ 9,223,372,036,854,775,807", inf},
  };
  for (const auto& c : cases) {
    const Conversion conversion = convert_amount(c.amount, c.rate);
    EXPECT_EQ(conversion.text, c.text) << c.amount << " x " << c.rate;
    // Fatal, unlike the text check above it, because the next line reads the optional's value.
    ASSERT_TRUE(conversion.value.has_value()) << c.amount;
    EXPECT_EQ(*conversion.value, c.value) << c.amount;
  }
}

TEST(ConvertAmount, NegativeZeroAndNanShowZeroWithTheirValue) {
  const Conversion negative_zero = convert_amount("-0", 32.5);
  EXPECT_EQ(negative_zero.text, "NT$ 0");
  ASSERT_TRUE(negative_zero.value.has_value());
  EXPECT_EQ(*negative_zero.value, 0.0);
  // Negative zero equals 0.0, so the comparison above cannot tell them apart; the sign bit shows
  // that the value keeps its sign while the text drops it.
  EXPECT_TRUE(std::signbit(*negative_zero.value));

  const Conversion nan_amount = convert_amount("nan", 32.5);
  EXPECT_EQ(nan_amount.text, "NT$ 0");
  ASSERT_TRUE(nan_amount.value.has_value());
  // NaN is unequal even to itself, so an equality check would fail here.
  EXPECT_TRUE(std::isnan(*nan_amount.value));
}

TEST(ConvertAmount, GivesNoResultForUnreadableTextOrAMissingRate) {
  // Spaces or a comma alone leave nothing after cleaning. The others still hold something that is
  // not wholly a number: "5e" lacks its exponent, and "nan(1)" and "0x10" are refused although
  // "nan" and "1e3" are read.
  for (const std::string amount : {"", "   ", ",", ".", "-", "+", "1.2.3", "1_000", "$5", "5e", "abc",
                                   "\xEF\xBC\x91\xEF\xBC\x90\xEF\xBC\x90",  // full-width 100
                                   "nan(1)", "0x10"}) {
    const Conversion conversion = convert_amount(amount, 32.5);
    EXPECT_EQ(conversion.text, "NT$ --") << '"' << amount << '"';
    EXPECT_FALSE(conversion.value.has_value()) << '"' << amount << '"';
  }
  // NaN as the rate stands for a missing rate and gives no value, whereas NaN typed as the amount
  // gives a value and shows zero.
  const Conversion missing_rate = convert_amount("100", nan_value);
  EXPECT_EQ(missing_rate.text, "NT$ --");
  EXPECT_FALSE(missing_rate.value.has_value());
}

TEST(ClipboardText, IsThePlainRoundedInteger) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {31500.0, "31500"},
      {1234567.4, "1234567"},
      {-0.4, "0"},
      {-0.0, "0"},
      {0.5, "1"},
      {-0.5, "-1"},
      {-162.5, "-163"},
      {nan_value, "0"},
      {inf, "9223372036854775807"},
      {-inf, "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(clipboard_text(c.value), c.text) << c.value;
}

TEST(ClipboardText, MatchesTheShownAmountWithoutPrefixOrCommas) {
  const struct {
    const char* amount;
    double rate;
    const char* shown;
    const char* copied;
  } cases[] = {
      {"1,000", 32.5, "NT$ 32,500", "32500"},
      {"3", 32.5, "NT$ 98", "98"},
      {"-5", 32.5, "NT$ -163", "-163"},
      {"12.5", 0.2, "NT$ 3", "3"},
      {"inf", 32.5, "NT$ 9,223,372,036,854,775,807", "9223372036854775807"},
      {"-inf", 32.5, "NT$ -9,223,372,036,854,775,808", "-9223372036854775808"},
      {"nan", 32.5, "NT$ 0", "0"},
      {"-0", 32.5, "NT$ 0", "0"},
  };
  for (const auto& c : cases) {
    // The same conversion feeds both checks, so a difference in rounding between display and
    // clipboard would show up here: 3 at 32.5 makes 97.5, which must read 98 in both.
    const Conversion conversion = convert_amount(c.amount, c.rate);
    EXPECT_EQ(conversion.text, c.shown) << c.amount;
    ASSERT_TRUE(conversion.value.has_value()) << c.amount;
    EXPECT_EQ(clipboard_text(*conversion.value), c.copied) << c.amount;
  }
}

}  // namespace
