#include "core/rate_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fixture_file.h"

namespace {

const std::string header = "幣別,匯率,現金,即期,遠期10天,遠期30天,遠期60天,遠期90天,遠期120天,遠期150天,遠期180天,匯率,現金,即期\n";

// A record of `field_count` fields: code, twelve other figures, the spot
// selling rate in column 13, then filler.
std::string record(const std::string& code, const std::string& spot_selling, int field_count = 14) {
  std::string line = code;
  for (int i = 1; i < field_count; ++i) line += "," + (i == 13 ? spot_selling : std::to_string(i));
  return line;
}

struct Row {
  std::string code;
  double rate;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.code << '=' << r.rate; }
};

std::vector<Row> parsed(const std::string& sheet) {
  std::vector<Row> rows;
  for (const RateRow& row : parse_rate_sheet(sheet)) rows.push_back({row.code, row.rate});
  return rows;
}

TEST(ParseRateSheet, ReadsTheNineteenCurrencyFixture) {
  const std::string sheet = test_support::read_fixture("rate_sheet_19.csv");

  const std::vector<RateRow> rows = parse_rate_sheet(sheet);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].code, "USD");
  EXPECT_EQ(rows[0].name, "美元");
  EXPECT_EQ(rows[0].rate, 32.425);
  EXPECT_EQ(rows[1].code, "JPY");
  EXPECT_EQ(rows[1].name, "日幣");
  EXPECT_EQ(rows[1].rate, 0.2101);
  EXPECT_EQ(rows[2].code, "EUR");
  EXPECT_EQ(rows[2].name, "歐元");
  EXPECT_EQ(rows[2].rate, 35.12);
}

TEST(ParseRateSheet, YieldsNothingWithoutRecordLines) {
  for (const std::string& sheet : {std::string(), header, std::string("\xEF\xBB\xBF"), record("USD", "31.5"),
                                  record("USD", "31.5") + "\n", record("USD", "31.5") + "\r\n"}) {
    EXPECT_TRUE(parse_rate_sheet(sheet).empty()) << sheet;
  }
}

TEST(ParseRateSheet, SkipsEveryLeadingByteOrderMarkButNoOther) {
  const std::string body = header + record("USD", "31.5") + "\n";
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(parsed(bom + bom + body), parsed(body));
  EXPECT_EQ(parsed(bom + bom + bom + body), (std::vector<Row>{{"USD", 31.5}}));
  // A mark that starts a record line is part of its code field.
  EXPECT_TRUE(parsed(header + bom + record("USD", "31.5")).empty());
}

TEST(ParseRateSheet, TreatsLfAndCrLfAlikeAndKeepsALoneCrAsText) {
  const std::string lf = header + record("USD", "31.5") + "\n" + record("EUR", "35") + "\n";
  const std::string crlf = "h\r\n" + record("USD", "31.5") + "\r\n" + record("EUR", "35") + "\r\n";
  const std::vector<Row> expected = {{"USD", 31.5}, {"EUR", 35.0}};
  EXPECT_EQ(parsed(lf), expected);
  EXPECT_EQ(parsed(crlf), expected);
  // Without the trailing line end the last record still counts.
  EXPECT_EQ(parsed("h\n" + record("USD", "31.5") + "\r\n" + record("EUR", "35")), expected);
  // A lone CR does not end a line: both records become one line whose column 13 is "31.5\rEUR".
  EXPECT_TRUE(parsed("h\n" + record("USD", "31.5") + "\r" + record("EUR", "35")).empty());
  // A CR at the very end of a line without LF is trimmed away from column 13.
  EXPECT_EQ(parsed("h\n" + record("USD", " 31.5\r")), (std::vector<Row>{{"USD", 31.5}}));
}

TEST(ParseRateSheet, NeedsFourteenFieldsAndReadsColumnThirteen) {
  EXPECT_EQ(parsed(header + record("USD", "31.5", 14)), (std::vector<Row>{{"USD", 31.5}}));
  EXPECT_EQ(parsed(header + record("USD", "31.5", 22)), (std::vector<Row>{{"USD", 31.5}}));
  EXPECT_EQ(parsed(header + record("USD", "31.5", 14) + ","), (std::vector<Row>{{"USD", 31.5}}));
  EXPECT_TRUE(parsed(header + "USD,1,2,3,4,5,6,7,8,9,10,11,12").empty());  // 13 fields
  // Empty fields count: thirteen commas make fourteen fields.
  EXPECT_EQ(parsed(header + "USD,,,,,,,,,,,,,7"), (std::vector<Row>{{"USD", 7.0}}));
  // A thousands separator splits a figure and moves column 13 one place right.
  EXPECT_EQ(parsed(header + "USD,1,2,3,4,5,6,7,8,9,10,11,1,234,31.5"), (std::vector<Row>{{"USD", 234.0}}));
  // So does one inside the rate itself: column 13 is what stands before the comma.
  EXPECT_EQ(parsed(header + "USD,1,2,3,4,5,6,7,8,9,10,11,12,1,031.5"), (std::vector<Row>{{"USD", 1.0}}));
}

TEST(ParseRateSheet, MatchesTheTrimmedCodeInExactCase) {
  const struct {
    std::string code;
    bool read;
  } cases[] = {
      {"USD", true},
      {"  USD\t", true},
      {"\xE3\x80\x80USD\xC2\xA0", true},  // ideographic and no-break spaces
      {"usd", false},
      {"Usd", false},
      {"US D", false},
      {"USDX", false},
      {"TWD", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const std::vector<Row> rows = parsed(header + record(c.code, "31.5"));
    const std::vector<Row> expected = c.read ? std::vector<Row>{{"USD", 31.5}} : std::vector<Row>{};
    EXPECT_EQ(rows, expected) << '"' << c.code << '"';
  }
}

TEST(ParseRateSheet, SkipsUnreadableRatesAndKeepsTheOtherRecords) {
  for (const std::string bad : {"", "-", "abc", "1_000", "0x1F", "nan(1)", "3 1"}) {
    const std::string sheet = header + record("USD", bad) + "\n" + record("JPY", "0.2101") + "\n";
    EXPECT_EQ(parsed(sheet), (std::vector<Row>{{"JPY", 0.2101}})) << '"' << bad << '"';
  }
  // Column 13 is read as written: zero, negatives and surrounding space.
  EXPECT_EQ(parsed(header + record("USD", "0")), (std::vector<Row>{{"USD", 0.0}}));
  EXPECT_EQ(parsed(header + record("USD", "-1.5")), (std::vector<Row>{{"USD", -1.5}}));
  EXPECT_EQ(parsed(header + record("USD", "\t 31.5  ")), (std::vector<Row>{{"USD", 31.5}}));
  const std::vector<RateRow> nan_row = parse_rate_sheet(header + record("USD", "NaN"));
  ASSERT_EQ(nan_row.size(), 1u);
  EXPECT_TRUE(std::isnan(nan_row[0].rate));
}

TEST(ParseRateSheet, SortsByTableOrderKeepingDuplicatesInSheetOrder) {
  const std::string sheet = header + record("EUR", "35") + "\n" + record("HKD", "4") + "\n" + record("USD", "1") +
                            "\n" + record("JPY", "0.2") + "\n" + record("USD", "2") + "\n" + record("EUR", "36") +
                            "\n" + record("USD", "3") + "\n";
  EXPECT_EQ(parsed(sheet), (std::vector<Row>{{"USD", 1.0}, {"USD", 2.0}, {"USD", 3.0}, {"JPY", 0.2},
                                             {"EUR", 35.0}, {"EUR", 36.0}}));
  EXPECT_EQ(parsed(header + record("JPY", "0.2")), (std::vector<Row>{{"JPY", 0.2}}));
}

TEST(ParseRateSheet, SkipsTheHeaderEvenWhenItIsARecord) {
  const std::string sheet = record("USD", "1") + "\n" + record("USD", "2") + "\n";
  EXPECT_EQ(parsed(sheet), (std::vector<Row>{{"USD", 2.0}}));
  // An empty first line is the header too.
  EXPECT_EQ(parsed("\n" + record("EUR", "3")), (std::vector<Row>{{"EUR", 3.0}}));
}

}  // namespace
