// The board as a Windows screen reader reads it through MSAA, from another
// process: the accessibility probe (next to this exe) serves a hand-made
// board through the bridge, and these tests read its tree with
// AccessibleObjectFromWindow, press and edit through IAccessible, and hear
// its events through an out-of-context SetWinEventHook, as NVDA does.

#include <windows.h>

#include <functional>
#include <oleacc.h>
#include <string>
#include <vector>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "accessibility_probe_board.h"
#include "msaa_client.h"

namespace {

using Microsoft::WRL::ComPtr;

struct WinEvent {
  DWORD event;
  LONG object;
  LONG child;
  std::wstring name;  // the source's name when the event arrived
  bool name_read;     // false when asking for it failed (a loaded machine's time-out)
};

// The hook's callback has no context of its own.
std::vector<WinEvent>* heard = nullptr;

void CALLBACK on_win_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child_id, DWORD,
                           DWORD) {
  if (heard == nullptr) return;
  WinEvent seen{event, object, child_id, {}, false};
  // What a screen reader does next: get the object the event is about.
  ComPtr<IAccessible> source;
  VARIANT source_child;
  VariantInit(&source_child);
  if (SUCCEEDED(AccessibleObjectFromEvent(window, object, child_id, &source, &source_child))) {
    BSTR name = nullptr;
    if (SUCCEEDED(source->get_accName(source_child, &name))) {
      seen.name = take(name);
      seen.name_read = true;
    }
  }
  heard->push_back(std::move(seen));
}

// Out-of-context events of the probe's process, from `first` to `last`,
// while it lives.
class EventHook {
 public:
  EventHook(HWND window, DWORD first, DWORD last) {
    heard = &events;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    hook = SetWinEventHook(first, last, nullptr, on_win_event, process, 0, WINEVENT_OUTOFCONTEXT);
  }
  ~EventHook() {
    if (hook != nullptr) UnhookWinEvent(hook);
    heard = nullptr;
  }
  EventHook(const EventHook&) = delete;
  EventHook& operator=(const EventHook&) = delete;

  [[nodiscard]] bool installed() const { return hook != nullptr; }

  // Pumps until an event of `kind` about `child` arrives, whose source then
  // had `name` (any name when empty). When the callback could not read the
  // name, `read_name` reads it now instead.
  bool hears(DWORD kind, LONG child, const std::wstring& name = {},
             const std::function<std::wstring()>& read_name = {}) {
    return pump_until([&] {
      for (const WinEvent& e : events) {
        if (e.event != kind || e.child != child) continue;
        if (name.empty() || e.name == name) return true;
        if (!e.name_read && read_name && read_name() == name) return true;
      }
      return false;
    });
  }

  std::vector<WinEvent> events;

 private:
  HWINEVENTHOOK hook = nullptr;
};

class MsaaClient : public ::testing::Test, protected ClientReader {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!start_program(beside_this_exe(L"tessavo_accessibility_probe.exe"), probe)) return;
    window = wait_for_window(probe::window_title);
  }

  static void TearDownTestSuite() {
    if (probe.hProcess == nullptr) return;
    // Closing, with or without its bridge, ends the probe cleanly.
    EXPECT_EQ(close_program(probe, window), 0u) << "the probe's exit status";
    CoUninitialize();
  }

  void SetUp() override {
    ASSERT_NE(window, nullptr) << "the probe's window did not appear";
    ASSERT_EQ(
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), &root),
        S_OK);
  }

  // The prefix runs at 96 DPI, where the probe's point is a pixel.
  static RECT rect_on_screen(const PointRect& r) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return RECT{origin.x + static_cast<LONG>(r.x), origin.y + static_cast<LONG>(r.y),
                origin.x + static_cast<LONG>(r.x + r.width), origin.y + static_cast<LONG>(r.y + r.height)};
  }

  // Names and values change a frame after a request: poll as a reader would.
  bool becomes(const std::function<std::wstring()>& read, const std::wstring& expected) {
    return pump_until([&] { return read() == expected; });
  }

  static PROCESS_INFORMATION probe;
  static HWND window;
};

PROCESS_INFORMATION MsaaClient::probe{};
HWND MsaaClient::window = nullptr;

TEST_F(MsaaClient, ReadsTheWholeTreeWithChineseNamesRolesValuesAndStates) {
  EXPECT_EQ(role(CHILDID_SELF), ROLE_SYSTEM_CLIENT);
  EXPECT_EQ(name(CHILDID_SELF), L"Tessavo");

  const struct {
    LONG id;
    LONG role;
    std::string name;
    std::string value;  // "<none>" when the name already says it
    LONG states_set;
    LONG states_clear;
  } expected[] = {
      {accessible_id_heading, ROLE_SYSTEM_STATICTEXT, "Tessavo", "<none>", STATE_SYSTEM_READONLY, 0},
      {accessible_id_subtitle, ROLE_SYSTEM_STATICTEXT, "左欄輸入外幣金額，右欄顯示台幣換算", "<none>",
       STATE_SYSTEM_READONLY, 0},
      {id(0, RowPart::label), ROLE_SYSTEM_STATICTEXT, "美元 USD 匯率 32.1000", "<none>",
       STATE_SYSTEM_READONLY, 0},
      {id(0, RowPart::amount), ROLE_SYSTEM_TEXT, "美元 USD 金額", "100", STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_READONLY | STATE_SYSTEM_UNAVAILABLE},
      {id(0, RowPart::result), ROLE_SYSTEM_STATICTEXT, "美元 USD 換算結果 NT$ 3,210", "<none>",
       STATE_SYSTEM_READONLY, 0},
      {id(0, RowPart::copy), ROLE_SYSTEM_PUSHBUTTON, "複製 美元 USD", "<none>", STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_UNAVAILABLE},
      {id(1, RowPart::label), ROLE_SYSTEM_STATICTEXT, "日圓 JPY 匯率 0.2065", "<none>", STATE_SYSTEM_READONLY,
       0},
      {id(1, RowPart::amount), ROLE_SYSTEM_TEXT, "日圓 JPY 金額", "", STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_READONLY},
      {id(1, RowPart::result), ROLE_SYSTEM_STATICTEXT, "日圓 JPY 換算結果 NT$ --", "<none>",
       STATE_SYSTEM_READONLY, 0},
      // Nothing to copy: the button is there but unavailable.
      {id(1, RowPart::copy), ROLE_SYSTEM_PUSHBUTTON, "複製 日圓 JPY", "<none>",
       STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_UNAVAILABLE, 0},
      {id(2, RowPart::label), ROLE_SYSTEM_STATICTEXT, "歐元 EUR 匯率 34.5000", "<none>",
       STATE_SYSTEM_READONLY, 0},
      {id(2, RowPart::amount), ROLE_SYSTEM_TEXT, "歐元 EUR 金額", "1,000", STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_READONLY},
      {id(2, RowPart::result), ROLE_SYSTEM_STATICTEXT, "歐元 EUR 換算結果 NT$ 34,500", "<none>",
       STATE_SYSTEM_READONLY, 0},
      {id(2, RowPart::copy), ROLE_SYSTEM_PUSHBUTTON, "複製 歐元 EUR", "<none>", STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_UNAVAILABLE},
      {accessible_id_status, ROLE_SYSTEM_STATUSBAR, std::string(probe::updated), "<none>",
       STATE_SYSTEM_READONLY, 0},
      {accessible_id_refresh, ROLE_SYSTEM_PUSHBUTTON, "重新整理", "<none>", STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_UNAVAILABLE},
  };

  long count = 0;
  ASSERT_EQ(root->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, static_cast<long>(std::size(expected)));

  // Walked the way object navigation walks: first child, then next.
  std::vector<LONG> walked;
  VARIANT at;
  VariantInit(&at);
  HRESULT step = root->accNavigate(NAVDIR_FIRSTCHILD, child(CHILDID_SELF), &at);
  while (step == S_OK && at.vt == VT_I4 && walked.size() < 64) {
    walked.push_back(at.lVal);
    const LONG from = at.lVal;
    step = root->accNavigate(NAVDIR_NEXT, child(from), &at);
  }
  ASSERT_EQ(walked.size(), std::size(expected));

  // As NVDA lists them: AccessibleChildren, which enumerates the children
  // when the object can, and otherwise guesses ids 1 to the count.
  std::vector<VARIANT> listed(std::size(expected) + 4);
  LONG obtained = 0;
  ASSERT_EQ(AccessibleChildren(root.Get(), 0, static_cast<LONG>(listed.size()), listed.data(), &obtained),
            S_FALSE);
  ASSERT_EQ(obtained, static_cast<LONG>(std::size(expected)));
  for (LONG i = 0; i < obtained; ++i) {
    EXPECT_EQ(listed[i].vt, VT_I4);
    EXPECT_EQ(listed[i].lVal, walked[i]);
  }

  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(walked[i], e.id);
    // A simple element: the client asks the parent with its id.
    IDispatch* object = nullptr;
    EXPECT_EQ(root->get_accChild(child(e.id), &object), S_FALSE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(role(e.id), e.role);
    EXPECT_EQ(name(e.id), wide(e.name));
    EXPECT_EQ(value(e.id), wide(e.value));
    const LONG s = state(e.id);
    EXPECT_EQ(s & e.states_set, e.states_set) << std::hex << s;
    EXPECT_EQ(s & e.states_clear, 0) << std::hex << s;
  }

  BSTR none = nullptr;
  EXPECT_EQ(root->get_accName(child(999), &none), E_INVALIDARG);
  HWND found = nullptr;
  EXPECT_EQ(WindowFromAccessibleObject(root.Get(), &found), S_OK);
  EXPECT_EQ(found, window);
}

TEST_F(MsaaClient, LocationsAreScreenPixelsAndHitTestingFindsTheControl) {
  const struct {
    LONG id;
    PointRect bounds;
  } cases[] = {
      {CHILDID_SELF, PointRect{0, 0, probe::width_points, probe::height_points}},
      {accessible_id_heading, probe::heading},
      {id(1, RowPart::amount), probe::row_part(1, RowPart::amount)},
      {id(2, RowPart::copy), probe::row_part(2, RowPart::copy)},
      {accessible_id_refresh, probe::refresh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    long x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(root->accLocation(&x, &y, &w, &h, child(c.id)), S_OK);
    const RECT expected = rect_on_screen(c.bounds);
    EXPECT_EQ(x, expected.left);
    EXPECT_EQ(y, expected.top);
    EXPECT_EQ(w, expected.right - expected.left);
    EXPECT_EQ(h, expected.bottom - expected.top);

    VARIANT hit;
    VariantInit(&hit);
    ASSERT_EQ(root->accHitTest(x + w / 2, y + h / 2, &hit), S_OK);
    EXPECT_EQ(hit.vt, VT_I4);
    // The window's own centre is on no control.
    EXPECT_EQ(hit.lVal, c.id == CHILDID_SELF ? CHILDID_SELF : c.id);
  }
  const RECT whole = rect_on_screen(PointRect{0, 0, probe::width_points, probe::height_points});
  VARIANT outside;
  VariantInit(&outside);
  EXPECT_EQ(root->accHitTest(whole.right + 5, whole.bottom + 5, &outside), S_FALSE);
  EXPECT_EQ(outside.vt, VT_EMPTY);
}

TEST_F(MsaaClient, DefaultActionCopiesAndTheNameSaysCopied) {
  BSTR action = nullptr;
  ASSERT_EQ(root->get_accDefaultAction(child(id(2, RowPart::copy)), &action), S_OK);
  EXPECT_EQ(take(action), L"按下");

  EventHook hook(window, EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE);
  ASSERT_TRUE(hook.installed());

  ASSERT_EQ(root->accDoDefaultAction(child(id(2, RowPart::copy))), S_OK);
  EXPECT_TRUE(becomes([&] { return name(id(2, RowPart::copy)); }, L"已複製 歐元 EUR"));
  EXPECT_TRUE(hook.hears(EVENT_OBJECT_NAMECHANGE, id(2, RowPart::copy), L"已複製 歐元 EUR", [&] {
    return name(id(2, RowPart::copy));
  })) << "no name change heard for the copy button";

  // The number itself is on the clipboard, as a click would put it.
  std::wstring clipboard;
  if (OpenClipboard(nullptr) != FALSE) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      clipboard = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
  }
  EXPECT_EQ(clipboard, L"34500");

  // Unavailable buttons and things that are not buttons do not press.
  EXPECT_EQ(root->accDoDefaultAction(child(id(1, RowPart::copy))), E_FAIL);
  EXPECT_EQ(root->accDoDefaultAction(child(id(1, RowPart::result))), DISP_E_MEMBERNOTFOUND);
}

TEST_F(MsaaClient, SettingTheValueTypesTheAmountAndTheResultFollows) {
  EventHook hook(window, EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE);
  ASSERT_TRUE(hook.installed());
  const LONG amount = id(0, RowPart::amount);
  BSTR typed = SysAllocString(L"2,000");
  ASSERT_EQ(root->put_accValue(child(amount), typed), S_OK);
  SysFreeString(typed);
  EXPECT_TRUE(becomes([&] { return value(amount); }, L"2,000"));
  EXPECT_TRUE(becomes([&] { return name(id(0, RowPart::result)); }, L"美元 USD 換算結果 NT$ 64,200"));
  EXPECT_TRUE(hook.hears(EVENT_OBJECT_VALUECHANGE, amount));
  EXPECT_TRUE(hook.hears(EVENT_OBJECT_NAMECHANGE, id(0, RowPart::result), L"美元 USD 換算結果 NT$ 64,200",
                         [&] { return name(id(0, RowPart::result)); }));

  BSTR other = SysAllocString(L"1");
  EXPECT_NE(root->put_accValue(child(id(0, RowPart::result)), other), S_OK);
  SysFreeString(other);
}

TEST_F(MsaaClient, FocusEventsFollowTheTabWalk) {
  EventHook hook(window, EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS);
  ASSERT_TRUE(hook.installed());
  const std::vector<WinEvent>& events = hook.events;

  const std::vector<LONG> walk = {id(0, RowPart::amount), id(0, RowPart::copy), id(1, RowPart::amount)};
  for (std::size_t step = 0; step < walk.size(); ++step) {
    press_key(window, VK_TAB);
    ASSERT_TRUE(pump_until([&] { return events.size() > step; })) << "no focus event after Tab " << step + 1;
  }

  ASSERT_EQ(events.size(), walk.size());
  for (std::size_t i = 0; i < walk.size(); ++i) {
    EXPECT_EQ(events[i].object, OBJID_CLIENT);
    EXPECT_EQ(events[i].child, walk[i]);
    // The source the event names is the control focused (unless the
    // callback's read timed out on a loaded machine).
    if (events[i].name_read) {
      EXPECT_EQ(events[i].name, name(walk[i]));
    }
  }
  EXPECT_EQ(narrow(name(walk.back())), "日圓 JPY 金額");

  VARIANT focus;
  VariantInit(&focus);
  ASSERT_EQ(root->get_accFocus(&focus), S_OK);
  EXPECT_EQ(focus.vt, VT_I4);
  EXPECT_EQ(focus.lVal, walk.back());
  EXPECT_NE(state(walk.back()) & STATE_SYSTEM_FOCUSED, 0);

  // The reader's own focus command moves it back.
  ASSERT_EQ(root->accSelect(SELFLAG_TAKEFOCUS, child(accessible_id_refresh)), S_OK);
  EXPECT_TRUE(pump_until([&] { return (state(accessible_id_refresh) & STATE_SYSTEM_FOCUSED) != 0; }));
}

// A reader's reads are answered from the picture on COM's threads: the
// probe's loop sleeps through them, as the program's must. Other windows
// coming and going on the display may wake it now and then, hence a bound
// far below one wake per read.
TEST_F(MsaaClient, ReadingDoesNotWakeTheLoop) {
  const auto loops = [] { return reinterpret_cast<std::uintptr_t>(GetPropW(window, probe::loops_property)); };
  ASSERT_TRUE(pump_until([&] { return loops() != 0; }));
  const std::uintptr_t before = loops();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(name(id(i % 3, RowPart::label)).empty(), false);
    EXPECT_EQ(role(accessible_id_refresh), ROLE_SYSTEM_PUSHBUTTON);
  }
  EXPECT_LT(loops() - before, 20u) << "the loop woke for reads: 200 reads";
}

TEST_F(MsaaClient, RefreshIsUnavailableWhileLoadingAndTheStatusSaysSo) {
  EventHook hook(window, EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_LIVEREGIONCHANGED);
  ASSERT_TRUE(hook.installed());
  ASSERT_EQ(root->accDoDefaultAction(child(accessible_id_refresh)), S_OK);
  EXPECT_TRUE(hook.hears(EVENT_OBJECT_STATECHANGE, accessible_id_refresh));
  const auto status_name = [&] { return name(accessible_id_status); };
  EXPECT_TRUE(hook.hears(EVENT_OBJECT_NAMECHANGE, accessible_id_status, L"載入中…", status_name));
  // The status line is a live region, which Narrator speaks as it changes.
  EXPECT_TRUE(hook.hears(EVENT_OBJECT_LIVEREGIONCHANGED, accessible_id_status));
  // The fetch ends; the status and the button come back.
  press_key(window, VK_F3);
  EXPECT_TRUE(hook.hears(EVENT_OBJECT_NAMECHANGE, accessible_id_status, wide(probe::updated), status_name));
  EXPECT_TRUE(pump_until([&] { return (state(accessible_id_refresh) & STATE_SYSTEM_UNAVAILABLE) == 0; }));
}

// The probe drops its bridge on F2 and keeps its window, as the program
// does when it closes: what a reader still holds then fails cleanly, and the
// window falls back to the system's own object.
TEST_F(MsaaClient, AfterTheBridgeGoesHeldObjectsFailAndTheWindowStillAnswers) {
  press_key(window, VK_F2);
  BSTR text = nullptr;
  EXPECT_TRUE(pump_until([&] {
    const HRESULT result = root->get_accName(child(accessible_id_refresh), &text);
    if (SUCCEEDED(result)) SysFreeString(text);
    return FAILED(result);
  })) << "the held object still answers";

  ComPtr<IAccessible> fallback;
  ASSERT_EQ(
      AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), &fallback),
      S_OK);
  long count = -1;
  EXPECT_EQ(fallback->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
