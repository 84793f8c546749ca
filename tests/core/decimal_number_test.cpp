/*
 * Pins down the grammar and the rounding of read_decimal_number, which turns a whole text into a
 * double or gives no value. The tables go from accepted forms to exact rounding, the words for
 * infinity and NaN, results outside the range of a double, and rejected text. A number too large
 * or too small is still a number here: it becomes infinity or a signed zero, and an empty result
 * is kept for text that does not fit the grammar.
 */
#include "core/decimal_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ReadDecimalNumber, AcceptsDecimalForms) {
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"12", 12.0},
      {"12.5", 12.5},
      {"12.", 12.0},
      {".5", 0.5},
      {"+5", 5.0},
      {"-5", -5.0},
      {"0", 0.0},
      {"007", 7.0},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"2.5e-1", 0.25},
      {".5e1", 5.0},
      {"5.e1", 50.0},
      {"32.42500", 32.425},
      {"0.2085", 0.2085},
      {"4e-320", 4e-320},                            // subnormal, still in range
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  // The values are compared exactly, so a result one step away from the compiler's own reading of
  // the literal fails. Leading zeros do not mean octal: 007 is 7.
  for (const auto& c : cases) {
    const auto value = read_decimal_number(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
}

TEST(ReadDecimalNumber, RoundsToTheNearestDouble) {
  // Halfway between 1 and the next double, plus a tail that tips it upward;
  // a reader that stops after 17 digits rounds this one the wrong way.
  EXPECT_EQ(read_decimal_number("1.00000000000000011102230246251565404236316680908203125000000000001"),
            std::nextafter(1.0, 2.0));
  // This is exactly 1 + 2^-53, halfway between two doubles; the tie goes to the even one, 1.0. An
  // empty optional never equals a number, so these lines need no has_value check.
  EXPECT_EQ(read_decimal_number("1.00000000000000011102230246251565404236316680908203125"), 1.0);
  EXPECT_EQ(read_decimal_number("0.1"), 0.1);
}

TEST(ReadDecimalNumber, AcceptsInfinityAndNanWordsInAnyCase) {
  for (const std::string text : {"inf", "INF", "Infinity", "+infinity", "iNfInItY"}) {
    EXPECT_EQ(read_decimal_number(text), inf) << text;
  }
  for (const std::string text : {"-inf", "-INFINITY"}) EXPECT_EQ(read_decimal_number(text), -inf) << text;
  // NaN is unequal even to itself, so it is tested with isnan. The sign is accepted but not
  // checked.
  for (const std::string text : {"nan", "NaN", "+NAN", "-nan"}) {
    const auto value = read_decimal_number(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_TRUE(std::isnan(*value)) << text;
  }
}

TEST(ReadDecimalNumber, OverflowBecomesInfinityAndUnderflowZeroOfTheSign) {
  EXPECT_EQ(read_decimal_number("1e400"), inf);
  EXPECT_EQ(read_decimal_number("-1e400"), -inf);
  EXPECT_EQ(read_decimal_number("1.8e308"), inf);
  // The exponent has twenty digits and does not fit a 64-bit integer, so the reader must cope with
  // an exponent it cannot store.
  EXPECT_EQ(read_decimal_number("99999999999999999999e99999999999999999999"), inf);
  // Many leading zeros must not fool the direction of the overflow.
  EXPECT_EQ(read_decimal_number("0.000000001e330"), inf);
  // Many digits before the point with a large negative exponent still underflow.
  EXPECT_EQ(read_decimal_number("12345678901234567890e-400"), 0.0);

  // 2e-324 is less than half the smallest subnormal, about 4.94e-324, so it rounds to zero,
  // whereas 4e-320 above is still representable.
  for (const std::string text : {"1e-400", "-1e-400", "2e-324", "-0.0000001e-99999999999999999999"}) {
    const auto value = read_decimal_number(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(*value, 0.0) << text;
    EXPECT_EQ(std::signbit(*value), text.front() == '-') << text;
  }
  const auto negative_zero = read_decimal_number("-0");
  ASSERT_TRUE(negative_zero.has_value());
  EXPECT_TRUE(std::signbit(*negative_zero));
}

// The whole text must be used up: 1a and infinityx start well but leave a rest. Commas and blanks
// are refused too, so they have to be removed before the text gets here.
TEST(ReadDecimalNumber, RejectsEverythingElse) {
  for (const std::string text : {"",      ".",      "-",      "+",       "+-5",  "--5",  "e5",    ".e5",
                                 "5e",    "5e+",    "5e-",    "5e1.5",   "1.2.3", "1..2", "1_000", "1,000",
                                 " 1",    "1 ",     "1 0",    "\t1",     "0x1A", "0x1p3", "1a",    "abc",
                                 "nan(1)", "nan()", "infin",  "infinityx", "in",  "na",   "++inf", "inf5",
                                 "\xEF\xBC\x91",   // full-width 1
                                 "$5",    "5%",     "1e5e5"}) {
    EXPECT_FALSE(read_decimal_number(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
