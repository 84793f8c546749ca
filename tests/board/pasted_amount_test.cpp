// A screen reader's edit of an amount field leaves what pasting the same
// text leaves: the bridges hand the board single_line_paste of the reader's
// text, and here the toolkit's own paste of each text is compared with it,
// the field's text and the result alike.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/accessible_board.h"
#include "core/pasted_text.h"
#include "support/headless_imgui.h"

namespace {

struct Shown {
  std::string amount;
  std::string result;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend void PrintTo(const Shown& shown, std::ostream* out) {
    *out << shown.amount << " / " << shown.result;
  }
};

TEST(PastedAmount, ScreenReaderTextGivesWhatPastingGives) {
  ScriptedDownload download;
  HeadlessBoard board(download.source());
  ASSERT_TRUE(board.run_until_idle());
  const AccessibleId amount = accessible_id_row_part(0, RowPart::amount);
  const auto shown = [&board] {
    const AccessibleNode* result =
        find_node(board.app().accessible_picture(), accessible_id_row_part(0, RowPart::result));
    return Shown{board.app().amounts.at("USD"), result != nullptr ? result->name : "no result node"};
  };
  const struct {
    const char* name;
    std::string text;
    Shown expected;
  } cases[] = {
      {"U+0001",
       "\x01"
       "100",
       {"100", "美元 USD 換算結果 NT$ 3,242"}},
      {"escape and backspace",
       "1\x1B"
       "0\b0",
       {"100", "美元 USD 換算結果 NT$ 3,242"}},
      {"tab and carriage return", "\t100\r", {"100", "美元 USD 換算結果 NT$ 3,242"}},
      {"line feed at the end", "100\n", {"100 ", "美元 USD 換算結果 NT$ 3,242"}},
      {"line feed inside", "1\n00", {"1 00", "美元 USD 換算結果 NT$ 3,242"}},
      {"noncharacter", "100\xEF\xBF\xBF", {"100\xEF\xBF\xBF", "美元 USD 換算結果 NT$ --"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The toolkit's paste over the whole field.
    ImGui::SetClipboardText(c.text.c_str());
    ASSERT_TRUE(board.click_widget({board.row_widget_id(0, board_widget::amount_field),
                                    board.row_widget_id(0, board_widget::amount_box)}));
    board.tap_key(ImGuiKey_A, /*ctrl=*/true);
    board.tap_key(ImGuiKey_V, /*ctrl=*/true);
    board.run_frame();
    const Shown pasted = shown();
    EXPECT_EQ(pasted, c.expected);

    // The reader's edit, as a bridge hands it over.
    board.app().receive_accessible_requests(
        {AccessibleRequest{AccessibleRequest::Kind::set_text, amount, "0"}});
    board.run_frame();
    ASSERT_EQ(board.app().amounts.at("USD"), "0");
    board.app().receive_accessible_requests(
        {AccessibleRequest{AccessibleRequest::Kind::set_text, amount, single_line_paste(c.text)}});
    board.run_frame();
    board.run_frame();
    const Shown edited = shown();
    EXPECT_EQ(edited, pasted) << "a reader's edit";
  }
}

}  // namespace
