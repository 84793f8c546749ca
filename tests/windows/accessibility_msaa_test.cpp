// The MSAA adapter in-process, on a plain window of the test's own: what the
// reader's calls turn into (requests, refusals), states and locations for
// pictures the probe does not show, the alert for an error, and the subclass
// coming off in either order of closing. The out-of-process reading is
// msaa_client_test's.

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <oleacc.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "msaa_client.h"
#include "shell/accessibility.h"

namespace {

using Microsoft::WRL::ComPtr;

// Builds one node of a flat tree: the window gets parent 0 and every other node gets the window as
// its parent. Bounds and states keep their defaults, so a test sets the ones it depends on itself.
AccessibleNode make_node(AccessibleId id, AccessibleRole role, std::string name, std::string text = {}) {
  AccessibleNode node;
  node.id = id;
  node.parent = id == accessible_id_window ? 0 : accessible_id_window;
  node.role = role;
  node.name = std::move(name);
  node.text = std::move(text);
  return node;
}

// These are the ids of row 0's parts. The tests pass the same numbers as MSAA child ids and look
// for them in the requests that come back.
constexpr AccessibleId field_id = accessible_id_row_part(0, RowPart::amount);
constexpr AccessibleId copy_id = accessible_id_row_part(0, RowPart::copy);
constexpr AccessibleId result_id = accessible_id_row_part(0, RowPart::result);

// A window, a field, a result, a copy button, the status and refresh.
AccessibleBoard small_board() {
  // Only the field, the copy button and refresh are made focusable, and only the field editable.
  // The state and refusal cases below start from these settings, so changing one here shifts their
  // expected values.
  AccessibleBoard board;
  AccessibleNode window = make_node(accessible_id_window, AccessibleRole::window, "Tessavo");
  // In points, not pixels: at scale 1.5 this is the 300 by 150 pixels the fixture's window is
  // created with.
  window.bounds = {0, 0, 200, 100};
  board.nodes.push_back(window);
  AccessibleNode field = make_node(field_id, AccessibleRole::text_field, "美元 USD 金額", "100");
  field.states.focusable = true;
  field.states.editable = true;
  board.nodes.push_back(field);
  board.nodes.push_back(
      make_node(result_id, AccessibleRole::label, "美元 USD 換算結果 NT$ 3,210", "NT$ 3,210"));
  AccessibleNode copy = make_node(copy_id, AccessibleRole::button, "複製 美元 USD", "複製");
  copy.states.focusable = true;
  board.nodes.push_back(copy);
  board.nodes.push_back(make_node(accessible_id_status, AccessibleRole::status, "載入中…", "載入中…"));
  AccessibleNode refresh = make_node(accessible_id_refresh, AccessibleRole::button, "重新整理", "重新整理");
  refresh.states.focusable = true;
  board.nodes.push_back(refresh);
  return board;
}

// Returns a reference into the board's own vector, so a change through it is seen by the next
// publish of that board. Adding nodes afterwards may invalidate the reference. A missing id
// throws, which GoogleTest reports as a failure of the running test.
AccessibleNode& node_of(AccessibleBoard& board, AccessibleId id) {
  for (AccessibleNode& node : board.nodes) {
    if (node.id == id) return node;
  }
  throw std::logic_error("no such node");
}

// Empties this thread's message queue without waiting for more. Out-of-context event callbacks are
// delivered while the thread takes messages, so a test has to call this between publishing and
// looking at what was heard.
void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) DispatchMessageW(&message);
}

// Gives each test COM on its thread, a hidden popup window and a bridge on that window. A test
// publishes boards through the bridge and reads them back through client(), as a reader would,
// while wakes counts the calls of the bridge's callback.
class MsaaAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    window = CreateWindowExW(0, L"STATIC", L"Tessavo", WS_POPUP, 100, 50, 300, 150, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The callback captures the fixture, so the bridge must not outlive it; TearDown drops the
    // bridge explicitly.
    bridge = start_accessibility(window, [this] { ++wakes; });
  }

  // Also runs when SetUp stopped at its assertion, hence the check for a null window. The bridge
  // goes before its window, and COM last; a test's own interface pointers are already released, as
  // its locals end before this.
  void TearDown() override {
    bridge.reset();
    if (window != nullptr) DestroyWindow(window);
    CoUninitialize();
  }

  // Asks through the system call a reader uses rather than taking an object from the bridge, so
  // the window's answer to the request is tested too. On failure it records the error and returns
  // an empty pointer.
  ComPtr<IAccessible> client() {
    ComPtr<IAccessible> root;
    EXPECT_EQ(
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), &root),
        S_OK);
    return root;
  }

  HWND window = nullptr;
  std::atomic<int> wakes{0};
  std::unique_ptr<AccessibilityBridge> bridge;
};

TEST_F(MsaaAdapter, BeforeTheFirstPictureTheClientAreaIsAnEmptyWindowAndReadingWakesNothing) {
  const ComPtr<IAccessible> root = client();
  ASSERT_NE(root, nullptr);
  // Starts at -1 so that the expected 0 can only have been written by the call.
  long count = -1;
  EXPECT_EQ(root->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  VARIANT role;
  EXPECT_EQ(root->get_accRole(child(CHILDID_SELF), &role), S_OK);
  EXPECT_EQ(role.lVal, ROLE_SYSTEM_CLIENT);
  // The loop publishes every picture, so asking and reading never wake it.
  (void)client();
  EXPECT_EQ(wakes.load(), 0);
}

TEST_F(MsaaAdapter, CallsBecomeRequestsOrAreRefused) {
  AccessibleBoard board = small_board();
  // Disabled before the picture is published, for the refused press further down.
  node_of(board, accessible_id_refresh).states.enabled = false;
  bridge->publish(board);
  const ComPtr<IAccessible> root = client();
  const int wakes_before = wakes.load();

  EXPECT_EQ(root->accDoDefaultAction(child(copy_id)), S_OK);
  BSTR typed = SysAllocString(L"１,２００");  // full-width digits, as an IME types them
  EXPECT_EQ(root->put_accValue(child(field_id), typed), S_OK);
  SysFreeString(typed);
  // What pasting would leave: control characters dropped, a line feed a space.
  BSTR controls = SysAllocString(
      L"\t1\x1B"
      L"0\b0\r\n");
  // Traced: the tab, escape, backspace and carriage return go, the digits 1, 0 and 0 stay, and the
  // line feed becomes a space, giving "100 ". The literal is split because a hex escape takes in
  // every hex digit after it, so the 0 would otherwise join \x1B.
  EXPECT_EQ(root->put_accValue(child(field_id), controls), S_OK);
  SysFreeString(controls);
  EXPECT_EQ(root->accSelect(SELFLAG_TAKEFOCUS, child(copy_id)), S_OK);
  const std::vector<AccessibleRequest> expected = {
      {AccessibleRequest::Kind::press, copy_id, {}},
      {AccessibleRequest::Kind::set_text, field_id, "１,２００"},
      {AccessibleRequest::Kind::set_text, field_id, "100 "},
      {AccessibleRequest::Kind::focus, copy_id, {}},
  };
  // Requests come out in the order of the calls, and taking them empties the queue.
  EXPECT_EQ(bridge->take_requests(), expected);
  // One wake for each of the four accepted calls, counted as a difference so that earlier wakes do
  // not matter.
  EXPECT_EQ(wakes.load() - wakes_before, 4);
  EXPECT_TRUE(bridge->take_requests().empty());

  // Used by two calls that must be refused, one on a label and one on the disabled field, so it is
  // freed only after the second.
  BSTR other = SysAllocString(L"5");
  const struct {
    const char* what;
    HRESULT result;
    HRESULT expected;
  } refused[] = {
      {"pressing a disabled button", root->accDoDefaultAction(child(accessible_id_refresh)), E_FAIL},
      {"pressing a label", root->accDoDefaultAction(child(result_id)), DISP_E_MEMBERNOTFOUND},
      {"setting a label's value", root->put_accValue(child(result_id), other), DISP_E_MEMBERNOTFOUND},
      {"focusing a label", root->accSelect(SELFLAG_TAKEFOCUS, child(result_id)), S_FALSE},
      {"pressing a node that is not there", root->accDoDefaultAction(child(999)), E_INVALIDARG},
      {"a child id that is not a number", root->accDoDefaultAction([] {
         VARIANT text;
         VariantInit(&text);
         text.vt = VT_BSTR;
         text.bstrVal = nullptr;
         return text;
       }()),
       E_INVALIDARG},
  };
  // The calls themselves ran while the table was being filled, in the order written; this loop
  // only compares their results. That none of them left a request behind is checked at the end of
  // the test.
  for (const auto& r : refused) EXPECT_EQ(r.result, r.expected) << r.what;

  // A field that cannot be typed in refuses a value.
  node_of(board, field_id).states.enabled = false;
  bridge->publish(board);
  // The same client object is used after the second publish, so it has to answer from the current
  // picture and not from the one it was obtained under.
  EXPECT_EQ(root->put_accValue(child(field_id), other), E_ACCESSDENIED);
  SysFreeString(other);
  EXPECT_TRUE(bridge->take_requests().empty());
}

TEST_F(MsaaAdapter, StatesFollowThePicture) {
  // A failed call gives -1, which has all bits set. Masked with the watched states it yields all
  // five, which no case expects, so a failure cannot pass as a match.
  const auto state_of = [](IAccessible& root, LONG id) {
    VARIANT state;
    VariantInit(&state);
    return SUCCEEDED(root.get_accState(child(id), &state)) ? state.lVal : -1;
  };
  const struct {
    const char* what;
    std::function<void(AccessibleBoard&)> change;
    LONG id;
    LONG states;  // exactly these of the ones below
  } cases[] = {
      {"a field", [](AccessibleBoard&) {}, static_cast<LONG>(field_id), STATE_SYSTEM_FOCUSABLE},
      {"the focused field", [](AccessibleBoard& b) { node_of(b, field_id).states.focused = true; },
       static_cast<LONG>(field_id), STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED},
      {"a read-only field", [](AccessibleBoard& b) { node_of(b, field_id).states.editable = false; },
       static_cast<LONG>(field_id), STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_READONLY},
      {"a disabled button", [](AccessibleBoard& b) { node_of(b, copy_id).states.enabled = false; },
       static_cast<LONG>(copy_id), STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_UNAVAILABLE},
      {"a result", [](AccessibleBoard&) {}, static_cast<LONG>(result_id), STATE_SYSTEM_READONLY},
      {"an error in the status",
       [](AccessibleBoard& b) { node_of(b, accessible_id_status).states.invalid = true; },
       accessible_id_status, STATE_SYSTEM_READONLY | STATE_SYSTEM_ALERT_HIGH},
      {"the active window, no control focused", [](AccessibleBoard& b) { b.window_active = true; },
       CHILDID_SELF, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED},
      {"the active window, a control focused",
       [](AccessibleBoard& b) {
         b.window_active = true;
         node_of(b, copy_id).states.focused = true;
       },
       CHILDID_SELF, STATE_SYSTEM_FOCUSABLE},
  };
  // Other state bits are masked out, so a node may report more than these without failing a case.
  const LONG watched = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED | STATE_SYSTEM_READONLY |
                       STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_ALERT_HIGH;
  const ComPtr<IAccessible> root = client();
  for (const auto& c : cases) {
    // A fresh board for each case keeps one case's change from leaking into the next.
    AccessibleBoard board = small_board();
    c.change(board);
    bridge->publish(board);
    EXPECT_EQ(state_of(*root.Get(), c.id) & watched, c.states) << c.what;
  }

  // The focus a reader asks for: the control, the window itself, or none.
  const struct {
    bool active;
    bool copy_focused;
    HRESULT result;
    VARTYPE type;
    LONG id;
  } focus_cases[] = {
      {true, true, S_OK, VT_I4, static_cast<LONG>(copy_id)},
      {true, false, S_OK, VT_I4, CHILDID_SELF},
      {false, false, S_FALSE, VT_EMPTY, 0},
  };
  for (const auto& f : focus_cases) {
    AccessibleBoard board = small_board();
    board.window_active = f.active;
    node_of(board, copy_id).states.focused = f.copy_focused;
    bridge->publish(board);
    VARIANT focus;
    VariantInit(&focus);
    EXPECT_EQ(root->get_accFocus(&focus), f.result);
    EXPECT_EQ(focus.vt, f.type);
    // The number in the variant means something only when its type is VT_I4; for no focus the type
    // is VT_EMPTY.
    if (f.type == VT_I4) {
      EXPECT_EQ(focus.lVal, f.id);
    }
  }
}

TEST_F(MsaaAdapter, LocationsScaleFromPointsAndNeighboursStayAdjacent) {
  AccessibleBoard board = small_board();
  board.scale = 1.5f;
  board.screen_x = 100;
  board.screen_y = 50;
  // The right edge is 10.3 + 20.4 = 30.7, exactly where the result's left edge lies, so both must
  // land on the same pixel, 146.
  node_of(board, field_id).bounds = {10.3f, 4.0f, 20.4f, 10.0f};
  node_of(board, result_id).bounds = {30.7f, 4.0f, 15.0f, 10.0f};
  bridge->publish(board);
  const ComPtr<IAccessible> root = client();

  // Edges are scaled first and the screen origin, already in pixels, is added after. For the
  // field's top, 4 x 1.5 + 50 = 56; for the result's right, 45.7 x 1.5 = 68.55 rounds to 69, plus
  // 100 is 169.
  const struct {
    LONG id;
    RECT expected;  // left, top, right, bottom on the screen
  } cases[] = {
      {CHILDID_SELF, {100, 50, 400, 200}},
      // 10.3 x 1.5 = 15.45 and 30.7 x 1.5 = 46.05: the shared edge rounds once.
      {static_cast<LONG>(field_id), {115, 56, 146, 71}},
      {static_cast<LONG>(result_id), {146, 56, 169, 71}},
  };
  for (const auto& c : cases) {
    long x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(root->accLocation(&x, &y, &w, &h, child(c.id)), S_OK);
    EXPECT_EQ(x, c.expected.left) << c.id;
    EXPECT_EQ(y, c.expected.top) << c.id;
    // accLocation returns a width and a height, so the far edges are rebuilt by adding them to the
    // corner.
    EXPECT_EQ(x + w, c.expected.right) << c.id;
    EXPECT_EQ(y + h, c.expected.bottom) << c.id;
  }
}

// Out-of-context events of this process reach this thread as messages.
std::vector<std::pair<DWORD, LONG>>* heard = nullptr;
// Keeps only events about the client object, which drops those the system raises for the window
// itself. Without a list to fill it does nothing.
void CALLBACK on_event(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child_id, DWORD, DWORD) {
  if (heard != nullptr && object == OBJID_CLIENT) heard->emplace_back(event, child_id);
}

TEST_F(MsaaAdapter, AnErrorInTheStatusIsAnnouncedAsAnAlert) {
  std::vector<std::pair<DWORD, LONG>> events;
  heard = &events;
  // The range runs from the alert to the name change and takes in the state change between them.
  // Value changes have a higher number and are not heard.
  const HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_OBJECT_NAMECHANGE, nullptr, on_event,
                                             GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  AccessibleBoard board = small_board();
  bridge->publish(board);
  pump();
  // Drops whatever the first picture raised, leaving only the effect of the change that follows.
  events.clear();

  AccessibleNode& status = node_of(board, accessible_id_status);
  status.name = status.text = "載入失敗：逾時";
  status.states.invalid = true;
  bridge->publish(board);
  pump();
  // The vectors are compared whole, so the order counts as well: name, then state, then the alert.
  const std::vector<std::pair<DWORD, LONG>> expected = {
      {EVENT_OBJECT_NAMECHANGE, accessible_id_status},
      {EVENT_OBJECT_STATECHANGE, accessible_id_status},
      {EVENT_SYSTEM_ALERT, accessible_id_status},
  };
  EXPECT_EQ(events, expected);

  // Nothing changed, nothing said.
  events.clear();
  bridge->publish(board);
  pump();
  EXPECT_TRUE(events.empty());
  UnhookWinEvent(hook);
  // The list is a local of this test, so the pointer is cleared before it goes.
  heard = nullptr;
}

// Forwards every message to the procedure stored in the window's property, which must therefore be
// set before this procedure is installed.
LRESULT CALLBACK later_subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, L"TestPrevious"));
  return CallWindowProcW(previous, window, message, wparam, lparam);
}

TEST_F(MsaaAdapter, TheSubclassComesOffInEitherOrderOfClosing) {
  bridge->publish(small_board());
  // The window first: the bridge then has nothing to undo.
  ASSERT_NE(DestroyWindow(window), FALSE);
  // Keeps TearDown from destroying the window a second time should the test end early.
  window = nullptr;
  // Publishing to a bridge whose window is gone must be harmless.
  bridge->publish(small_board());
  bridge.reset();

  // A subclass put on after the bridge stays working when the bridge goes.
  window = CreateWindowExW(0, L"STATIC", L"Tessavo", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  bridge = start_accessibility(window, [] {});
  bridge->publish(small_board());
  const LONG_PTR previous = GetWindowLongPtrW(window, GWLP_WNDPROC);
  SetPropW(window, L"TestPrevious", reinterpret_cast<HANDLE>(previous));  // NOLINT(performance-no-int-to-ptr)
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&later_subclass));
  bridge.reset();
  wchar_t title[16] = {};
  // Reading the text of a window of the same process sends it a message, which passes through the
  // later subclass to the procedure saved before the bridge went. The 7 characters of the title
  // show that this chain still reaches the window's own procedure.
  EXPECT_EQ(GetWindowTextW(window, title, 16), 7);
  EXPECT_EQ(std::wstring(title), L"Tessavo");
  // Now the window's own object, which knows nothing of the board.
  const ComPtr<IAccessible> root = client();
  long count = -1;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  RemovePropW(window, L"TestPrevious");
}

// A null window still yields a bridge object, so a caller can publish and take requests without
// checking for one.
TEST(MsaaAdapterWithoutWindow, IsABridgeThatDoesNothing) {
  const auto bridge = start_accessibility(nullptr, [] {});
  bridge->publish(small_board());
  EXPECT_TRUE(bridge->take_requests().empty());
}

}  // namespace
