// The real program as a Windows screen reader reads it through MSAA, from
// another process: test_msaa_program.py starts the sheet server and runs this
// client under Wine with TESSAVO_MSAA_PROGRAM naming the tests' build of the
// program, which it starts. The program loads the fixture sheet; one pass
// reads its tree with AccessibleObjectFromWindow, presses and edits through
// IAccessible, and hears its focus events through an out-of-context
// SetWinEventHook while Tab walks the board, as NVDA would.

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <oleacc.h>
#include <string>
#include <vector>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "core/accessible_board.h"
#include "msaa_client.h"

namespace {

using Microsoft::WRL::ComPtr;

// The real program starts and fetches its sheet before it answers, so it is
// given longer than the probe.
constexpr std::chrono::seconds program_patience{15};

// The focus events heard, by child id, with the source's name then.
struct Heard {
  LONG child;
  std::wstring name;
};
std::vector<Heard>* heard = nullptr;

void CALLBACK on_focus(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child_id, DWORD, DWORD) {
  if (heard == nullptr || object != OBJID_CLIENT) return;
  Heard seen{child_id, {}};
  ComPtr<IAccessible> source;
  VARIANT source_child;
  VariantInit(&source_child);
  if (SUCCEEDED(AccessibleObjectFromEvent(window, object, child_id, &source, &source_child))) {
    BSTR name = nullptr;
    if (SUCCEEDED(source->get_accName(source_child, &name))) seen.name = take(name);
  }
  heard->push_back(std::move(seen));
}

class MsaaProgram : public ::testing::Test, protected ClientReader {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const char* path = std::getenv("TESSAVO_MSAA_PROGRAM");
    if (path == nullptr) return;
    if (!start_program(wide(path), program)) return;
    window = wait_for_window(L"Tessavo", program_patience);
  }

  static void TearDownTestSuite() {
    if (program.hProcess == nullptr) return;
    EXPECT_EQ(close_program(program, window), 0u) << "the program's exit status";
    CoUninitialize();
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("TESSAVO_MSAA_PROGRAM"), nullptr) << "TESSAVO_MSAA_PROGRAM names no program";
    ASSERT_NE(window, nullptr) << "the program's window did not appear";
    ASSERT_EQ(
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), &root),
        S_OK);
    // The fixture sheet has loaded once the status tells its update time.
    ASSERT_TRUE(
        pump_until([&] { return name(accessible_id_status).rfind(L"更新時間：", 0) == 0; }, program_patience))
        << "status: " << testing::PrintToString(name(accessible_id_status));
  }

  bool becomes(const std::function<std::wstring()>& read, const std::wstring& expected) {
    return pump_until([&] { return read() == expected; }, program_patience);
  }

  static std::wstring clipboard() {
    std::wstring text;
    if (OpenClipboard(nullptr) != FALSE) {
      if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
      }
      CloseClipboard();
    }
    return text;
  }

  // The pass's steps, in its order: each starts from the board the one
  // before left.
  void reads_the_tree();
  void copies_by_default_action();
  void types_by_setting_the_value();
  void hears_focus_along_the_tab_walk();

  static PROCESS_INFORMATION program;
  static HWND window;
};

PROCESS_INFORMATION MsaaProgram::program{};
HWND MsaaProgram::window = nullptr;

// One reader's pass over the real program, in the order a user meets it:
// the tree, a copy, an edit, the Tab walk. What each call answers in every
// case, refusals included, is msaa_client_test's, against the probe; this
// pass shows the program serves the real board through the bridge.
TEST_F(MsaaProgram, AReaderReadsCopiesEditsAndWalksTheRealBoard) {
  ASSERT_NO_FATAL_FAILURE(reads_the_tree());
  ASSERT_NO_FATAL_FAILURE(copies_by_default_action());
  ASSERT_NO_FATAL_FAILURE(types_by_setting_the_value());
  ASSERT_NO_FATAL_FAILURE(hears_focus_along_the_tab_walk());
}

void MsaaProgram::reads_the_tree() {
  SCOPED_TRACE("the tree");
  EXPECT_EQ(name(CHILDID_SELF), L"Tessavo");
  const struct {
    LONG id;
    LONG role;
    std::string name;
    std::string value;  // "<none>" when the name already says it
  } expected[] = {
      {accessible_id_heading, ROLE_SYSTEM_STATICTEXT, "Tessavo", "<none>"},
      {accessible_id_subtitle, ROLE_SYSTEM_STATICTEXT, "左欄輸入外幣金額，右欄顯示台幣換算", "<none>"},
      {id(0, RowPart::label), ROLE_SYSTEM_STATICTEXT, "美元 USD 匯率 32.4250", "<none>"},
      {id(0, RowPart::amount), ROLE_SYSTEM_TEXT, "美元 USD 金額", "100"},
      {id(0, RowPart::result), ROLE_SYSTEM_STATICTEXT, "美元 USD 換算結果 NT$ 3,242", "<none>"},
      {id(0, RowPart::copy), ROLE_SYSTEM_PUSHBUTTON, "複製 美元 USD", "<none>"},
      {id(1, RowPart::label), ROLE_SYSTEM_STATICTEXT, "日幣 JPY 匯率 0.2101", "<none>"},
      {id(1, RowPart::amount), ROLE_SYSTEM_TEXT, "日幣 JPY 金額", "100"},
      {id(1, RowPart::result), ROLE_SYSTEM_STATICTEXT, "日幣 JPY 換算結果 NT$ 21", "<none>"},
      {id(1, RowPart::copy), ROLE_SYSTEM_PUSHBUTTON, "複製 日幣 JPY", "<none>"},
      {id(2, RowPart::label), ROLE_SYSTEM_STATICTEXT, "歐元 EUR 匯率 35.1200", "<none>"},
      {id(2, RowPart::amount), ROLE_SYSTEM_TEXT, "歐元 EUR 金額", "100"},
      {id(2, RowPart::result), ROLE_SYSTEM_STATICTEXT, "歐元 EUR 換算結果 NT$ 3,512", "<none>"},
      {id(2, RowPart::copy), ROLE_SYSTEM_PUSHBUTTON, "複製 歐元 EUR", "<none>"},
      {accessible_id_status, ROLE_SYSTEM_STATUSBAR, "", "<none>"},  // the update time: checked in SetUp
      {accessible_id_refresh, ROLE_SYSTEM_PUSHBUTTON, "重新整理", "<none>"},
  };
  long count = 0;
  ASSERT_EQ(root->get_accChildCount(&count), S_OK);
  ASSERT_EQ(count, static_cast<long>(std::size(expected)));
  std::vector<VARIANT> listed(std::size(expected));
  LONG obtained = 0;
  ASSERT_EQ(SUCCEEDED(AccessibleChildren(root.Get(), 0, count, listed.data(), &obtained)), true);
  ASSERT_EQ(obtained, count);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(listed[i].lVal, e.id);
    EXPECT_EQ(role(e.id), e.role);
    if (!e.name.empty()) {
      EXPECT_EQ(name(e.id), wide(e.name));
    }
    EXPECT_EQ(value(e.id), wide(e.value));
  }
  // Locations are the window's own, from the real layout: the refresh button
  // lies inside its client area. (Hit testing is the adapter's, tested there.)
  long x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(root->accLocation(&x, &y, &w, &h, child(accessible_id_refresh)), S_OK);
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_GT(w, 0);
  EXPECT_GE(x, origin.x);
  EXPECT_LE(x + w, origin.x + client.right);
  EXPECT_LE(y + h, origin.y + client.bottom);
}

void MsaaProgram::copies_by_default_action() {
  SCOPED_TRACE("the copy");
  ASSERT_EQ(root->accDoDefaultAction(child(id(0, RowPart::copy))), S_OK);
  EXPECT_TRUE(becomes([&] { return name(id(0, RowPart::copy)); }, L"已複製 美元 USD"));
  EXPECT_TRUE(becomes([] { return clipboard(); }, L"3242"));
  // The confirmation goes by itself.
  EXPECT_TRUE(becomes([&] { return name(id(0, RowPart::copy)); }, L"複製 美元 USD"));
}

void MsaaProgram::types_by_setting_the_value() {
  SCOPED_TRACE("the edit");
  BSTR typed = SysAllocString(L"2");
  ASSERT_EQ(root->put_accValue(child(id(2, RowPart::amount)), typed), S_OK);
  SysFreeString(typed);
  EXPECT_TRUE(becomes([&] { return value(id(2, RowPart::amount)); }, L"2"));
  EXPECT_TRUE(becomes([&] { return name(id(2, RowPart::result)); }, L"歐元 EUR 換算結果 NT$ 70"));
  // The board holds it: the copy is the new result.
  ASSERT_EQ(root->accDoDefaultAction(child(id(2, RowPart::copy))), S_OK);
  EXPECT_TRUE(becomes([] { return clipboard(); }, L"70"));
  // The confirmation over before the walk reaches the button, whose name it checks.
  EXPECT_TRUE(becomes([&] { return name(id(2, RowPart::copy)); }, L"複製 歐元 EUR"));
}

void MsaaProgram::hears_focus_along_the_tab_walk() {
  SCOPED_TRACE("the Tab walk");
  std::vector<Heard> events;
  heard = &events;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, on_focus,
                                             process, 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  SetForegroundWindow(window);
  const std::vector<LONG> walk = {id(0, RowPart::amount),
                                  id(0, RowPart::copy),
                                  id(1, RowPart::amount),
                                  id(1, RowPart::copy),
                                  id(2, RowPart::amount),
                                  id(2, RowPart::copy),
                                  static_cast<LONG>(accessible_id_refresh)};
  for (std::size_t step = 0; step < walk.size(); ++step) {
    press_key(window, VK_TAB);
    EXPECT_TRUE(pump_until([&] { return events.size() > step; }, program_patience))
        << "no focus event after Tab " << step + 1;
  }
  UnhookWinEvent(hook);
  heard = nullptr;
  ASSERT_EQ(events.size(), walk.size());
  for (std::size_t i = 0; i < walk.size(); ++i) {
    EXPECT_EQ(events[i].child, walk[i]) << i;
    EXPECT_EQ(events[i].name, name(walk[i])) << i;
  }
  VARIANT focus;
  VariantInit(&focus);
  ASSERT_EQ(root->get_accFocus(&focus), S_OK);
  EXPECT_EQ(focus.lVal, static_cast<LONG>(accessible_id_refresh));
}

}  // namespace
