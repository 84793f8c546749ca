/*
 * Pins the wording given to accessibility clients for the rows and the status, and which amount
 * texts are marked invalid. Row texts are built from a rate row, the result as shown and the
 * copied flag; each of the four is compared with a literal.
 */
#include "core/accessible_texts.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The copied flag changes the copy button's text alone. An empty row name or result also drops its
// separating space: GBP without a name gives "GBP 金額", with no leading blank.
TEST(AccessibleRowTexts, NameEveryPartAfterItsRow) {
  const struct {
    RateRow row;
    std::string result_text;
    bool copied;
    AccessibleRowTexts names;
  } cases[] = {
      {{"USD", "美元", 31.845},
       "NT$ 3,238",
       false,
       {"美元 USD 匯率 31.8450", "美元 USD 金額", "美元 USD 換算結果 NT$ 3,238", "複製 美元 USD"}},
      {{"JPY", "日幣", 0.2085},
       "NT$ 21",
       true,
       {"日幣 JPY 匯率 0.2085", "日幣 JPY 金額", "日幣 JPY 換算結果 NT$ 21", "已複製 日幣 JPY"}},
      // A missing rate and no result read as the board shows them.
      {{"EUR", "歐元", nan},
       "NT$ --",
       false,
       {"歐元 EUR 匯率 --", "歐元 EUR 金額", "歐元 EUR 換算結果 NT$ --", "複製 歐元 EUR"}},
      {{"EUR", "歐元", 35.12},
       "NT$ -9,223,372,036,854,775,808",
       false,
       {"歐元 EUR 匯率 35.1200", "歐元 EUR 金額", "歐元 EUR 換算結果 NT$ -9,223,372,036,854,775,808",
        "複製 歐元 EUR"}},
      // A row the table does not know is named by what the sheet gave.
      {{"GBP", "", 40.0}, "", false, {"GBP 匯率 40.0000", "GBP 金額", "GBP 換算結果", "複製 GBP"}},
  };
  for (const auto& c : cases) {
    // The parts are compared one by one, so a failure shows which of the four is wrong.
    const AccessibleRowTexts names = accessible_row_texts(c.row, c.result_text, c.copied);
    EXPECT_EQ(names.label, c.names.label) << c.row.code;
    EXPECT_EQ(names.amount, c.names.amount) << c.row.code;
    EXPECT_EQ(names.result, c.names.result) << c.row.code;
    EXPECT_EQ(names.copy, c.names.copy) << c.row.code;
  }
}

// Blank input and lone commas are not invalid, so an empty field raises no alarm. The ideographic
// space passes as white space, but full-width digits do not pass as digits.
TEST(AmountTextInvalid, HoldsExactlyForTextTheConverterCannotRead) {
  for (const char* readable :
       {"100", "1,000", " 12.5 ", "-0", "1e3", ".5", "nan", "-inf", "", " ", ",,", "\u3000"}) {
    EXPECT_FALSE(amount_text_invalid(readable)) << readable;
  }
  for (const char* unreadable : {"abc", "１２３", "1.2.3", "$5", "1_000", ".", "-", "1e", "100元"}) {
    EXPECT_TRUE(amount_text_invalid(unreadable)) << unreadable;
  }
}

TEST(AccessibleStatusName, IsTheWholeStatusText) {
  // The error flag adds nothing to the name; the text alone carries the failure.
  EXPECT_EQ(accessible_status_name(StatusText{"載入失敗：Timeout", true}), "載入失敗：Timeout");
  EXPECT_EQ(accessible_status_name(StatusText{"更新時間：2024-05-01 12:34:56", false}),
            "更新時間：2024-05-01 12:34:56");
  // No status gives an empty name rather than a placeholder.
  EXPECT_EQ(accessible_status_name(std::nullopt), "");
}

}  // namespace
