// A GLFW window that serves a hand-made board through the accessibility
// bridge, for the MSAA client test to read and drive from another process.
// Its loop is the frame loop's use of the bridge in miniature: wait for
// events, perform the screen reader's requests as the user's own input,
// describe the board, publish. Tab and Shift+Tab walk the focus; a press on
// a copy button puts the row's number on the clipboard and names the
// button 已複製 until another copy; a press on refresh shows loading, with
// refresh disabled, until F3 ends the pretended fetch. F2 drops the bridge
// and keeps the window, as the program does on closing.

#define GLFW_EXPOSE_NATIVE_WIN32
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "accessibility_probe_board.h"
#include "core/accessible_texts.h"
#include "core/conversion.h"
#include "core/ui_texts.h"
#include "shell/accessibility.h"

namespace {

struct ProbeState {
  std::array<std::string, probe::rows.size()> amounts;
  std::optional<std::size_t> copied_row;
  std::optional<std::size_t> focus;  // index into focus_order()
  bool loading = false;
  bool drop_bridge = false;
  GLFWwindow* window = nullptr;

  ProbeState() {
    for (std::size_t i = 0; i < probe::rows.size(); ++i) amounts[i] = probe::rows[i].amount;
  }

  // The focusable nodes in Tab order, as the board walks them.
  [[nodiscard]] static std::vector<AccessibleId> focus_order() {
    std::vector<AccessibleId> order;
    for (std::uint32_t row = 0; row < probe::rows.size(); ++row) {
      order.push_back(accessible_id_row_part(row, RowPart::amount));
      order.push_back(accessible_id_row_part(row, RowPart::copy));
    }
    order.push_back(accessible_id_refresh);
    return order;
  }

  void tab(bool backwards) {
    const std::size_t count = focus_order().size();
    if (!focus) {
      focus = backwards ? count - 1 : 0;
    } else {
      focus = backwards ? (*focus + count - 1) % count : (*focus + 1) % count;
    }
  }

  [[nodiscard]] Conversion conversion(std::size_t row) const {
    return convert_amount(amounts[row], probe::rows[row].rate);
  }

  void press(AccessibleId id) {
    for (std::uint32_t row = 0; row < probe::rows.size(); ++row) {
      if (id != accessible_id_row_part(row, RowPart::copy)) continue;
      const Conversion converted = conversion(row);
      if (!converted.value) return;
      glfwSetClipboardString(window, clipboard_text(*converted.value).c_str());
      copied_row = row;
    }
    if (id == accessible_id_refresh) loading = true;
  }

  void apply(const AccessibleRequest& request) {
    switch (request.kind) {
      case AccessibleRequest::Kind::press:
        press(request.node);
        break;
      case AccessibleRequest::Kind::set_text:
        for (std::uint32_t row = 0; row < probe::rows.size(); ++row) {
          if (request.node == accessible_id_row_part(row, RowPart::amount)) amounts[row] = request.text;
        }
        break;
      case AccessibleRequest::Kind::focus: {
        const std::vector<AccessibleId> order = focus_order();
        for (std::size_t i = 0; i < order.size(); ++i) {
          if (order[i] == request.node) focus = i;
        }
        break;
      }
    }
  }

  [[nodiscard]] bool focused(AccessibleId id) const { return focus && focus_order()[*focus] == id; }
};

AccessibleNode node(AccessibleId id, AccessibleRole role, std::string name, std::string text,
                    PointRect bounds) {
  AccessibleNode n;
  n.id = id;
  n.parent = id == accessible_id_window ? 0 : accessible_id_window;
  n.role = role;
  n.name = std::move(name);
  n.text = std::move(text);
  n.bounds = bounds;
  n.states.read_only = role != AccessibleRole::text_field && role != AccessibleRole::button;
  return n;
}

AccessibleBoard describe(const ProbeState& state) {
  AccessibleBoard board;
  const std::string app_name(ui_text::app_name);
  board.nodes.push_back(node(accessible_id_window, AccessibleRole::window, app_name, {},
                             PointRect{0, 0, probe::width_points, probe::height_points}));
  board.nodes.push_back(
      node(accessible_id_heading, AccessibleRole::heading, app_name, app_name, probe::heading));
  const std::string subtitle(ui_text::subtitle);
  board.nodes.push_back(
      node(accessible_id_subtitle, AccessibleRole::label, subtitle, subtitle, probe::subtitle));

  for (std::uint32_t row = 0; row < probe::rows.size(); ++row) {
    const probe::ProbeRow& shown = probe::rows[row];
    const RateRow rate{std::string(shown.code), std::string(shown.name), shown.rate};
    const Conversion converted = state.conversion(row);
    const bool copied = state.copied_row == row;
    AccessibleRowTexts texts = accessible_row_texts(rate, converted.text, copied);

    const auto part = [&](RowPart p) { return accessible_id_row_part(row, p); };
    board.nodes.push_back(node(part(RowPart::label), AccessibleRole::label, std::move(texts.label),
                               format_rate_label(shown.rate), probe::row_part(row, RowPart::label)));
    AccessibleNode amount = node(part(RowPart::amount), AccessibleRole::text_field, std::move(texts.amount),
                                 state.amounts[row], probe::row_part(row, RowPart::amount));
    amount.states.focusable = true;
    amount.states.editable = true;
    amount.states.focused = state.focused(amount.id);
    amount.states.invalid = !converted.value && !state.amounts[row].empty();
    board.nodes.push_back(std::move(amount));
    board.nodes.push_back(node(part(RowPart::result), AccessibleRole::label, std::move(texts.result),
                               converted.text, probe::row_part(row, RowPart::result)));
    AccessibleNode copy =
        node(part(RowPart::copy), AccessibleRole::button, std::move(texts.copy),
             std::string(copied ? ui_text::copied : ui_text::copy), probe::row_part(row, RowPart::copy));
    copy.states.focusable = true;
    copy.states.enabled = converted.value.has_value();
    copy.states.focused = state.focused(copy.id);
    board.nodes.push_back(std::move(copy));
  }

  const std::string status(state.loading ? ui_text::loading : probe::updated);
  board.nodes.push_back(node(accessible_id_status, AccessibleRole::status, status, status, probe::status));
  AccessibleNode refresh = node(accessible_id_refresh, AccessibleRole::button, std::string(ui_text::refresh),
                                std::string(ui_text::refresh), probe::refresh);
  refresh.states.focusable = true;
  refresh.states.enabled = !state.loading;
  refresh.states.focused = state.focused(refresh.id);
  board.nodes.push_back(std::move(refresh));

  // Where the client area is on the screen, and how big a point is there.
  float scale = 1.0f;
  glfwGetWindowContentScale(state.window, &scale, nullptr);
  board.scale = scale;
  POINT origin{0, 0};
  ClientToScreen(glfwGetWin32Window(state.window), &origin);
  board.screen_x = origin.x;
  board.screen_y = origin.y;
  board.window_active = glfwGetWindowAttrib(state.window, GLFW_FOCUSED) != 0;
  return board;
}

void on_key(GLFWwindow* window, int key, int, int action, int mods) {
  if (action == GLFW_RELEASE) return;
  auto* state = static_cast<ProbeState*>(glfwGetWindowUserPointer(window));
  if (key == GLFW_KEY_TAB) state->tab((mods & GLFW_MOD_SHIFT) != 0);
  if (key == GLFW_KEY_F2) state->drop_bridge = true;
  if (key == GLFW_KEY_F3) state->loading = false;
}

}  // namespace

int main() {
  if (glfwInit() == GLFW_FALSE) return 1;
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(probe::width_points, probe::height_points,
                                        "Tessavo accessibility probe", nullptr, nullptr);
  if (window == nullptr) {
    glfwTerminate();
    return 1;
  }
  ProbeState state;
  state.window = window;
  glfwSetWindowUserPointer(window, &state);
  glfwSetKeyCallback(window, on_key);

  {
    // The bridge goes before the window it subclasses.
    std::unique_ptr<AccessibilityBridge> bridge =
        start_accessibility(glfwGetWin32Window(window), [] { glfwPostEmptyEvent(); });
    bridge->publish(describe(state));
    const HWND native = glfwGetWin32Window(window);
    std::uintptr_t loops = 0;
    while (glfwWindowShouldClose(window) == GLFW_FALSE) {
      // How often the loop woke, for the client to see that reading the
      // picture does not wake it.
      SetPropW(native, probe::loops_property,
               reinterpret_cast<HANDLE>(++loops));  // NOLINT(performance-no-int-to-ptr)
      if (state.drop_bridge) {
        bridge.reset();
        glfwWaitEvents();
        continue;
      }
      glfwWaitEvents();
      for (const AccessibleRequest& request : bridge->take_requests()) state.apply(request);
      bridge->publish(describe(state));
    }
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
