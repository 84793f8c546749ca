// A stand-in for the program's frame loop with the accessibility bridge, for
// the screen-reader tests: a hand-made board like the real one, driven the
// way the shell drives the bridge. Each turn of the loop
//   1. sleeps until input arrives (here a command on stdin) or the bridge
//      wakes it (a screen reader asked for something);
//   2. takes the bridge's requests and performs them as the user's own
//      clicks and typing would be;
//   3. describes the board as it now is and publishes that picture, which
//      the bridge compares with the last and announces.
// Nothing runs between turns, so the probe is idle while nothing happens.
//
// Commands, one per line: "tab" and "backtab" walk the focus as Tab and
// Shift+Tab do; "space" presses the focused button as Space does; "type TEXT"
// types TEXT at the end of the focused field; "activate" and "deactivate"
// give and take the desktop's focus; "loading", "loaded" and "fail TEXT" set
// the status line; "quit". It writes "ready" once the bridge is started,
// and one line for each request it takes ("press 19", "set_text 17 250",
// "focus 17") and each clipboard write ("clipboard 3185").

#include <poll.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

#include "core/accessible_board.h"
#include "core/accessible_texts.h"
#include "core/board_texts.h"
#include "core/conversion.h"
#include "core/rates.h"
#include "core/ui_texts.h"
#include "shell/accessibility.h"

namespace {

constexpr std::size_t row_count = 3;

struct ProbeBoard {
  std::vector<RateRow> rows{{"USD", "美元", 31.845}, {"JPY", "日幣", 0.2104}, {"EUR", "歐元", 35.12}};
  std::array<std::string, row_count> amounts{"100", "", ""};
  std::array<bool, row_count> copied{};
  std::optional<AccessibleId> focus;
  bool window_active = true;
  bool loading = false;
  std::optional<std::string> error;
};

AccessibleNode node(AccessibleId id, AccessibleId parent, AccessibleRole role, std::string name,
                    PointRect bounds) {
  AccessibleNode made;
  made.id = id;
  made.parent = parent;
  made.role = role;
  made.name = std::move(name);
  made.bounds = bounds;
  return made;
}

Conversion conversion_of(const ProbeBoard& board, std::size_t row) {
  return convert_amount(board.amounts[row], board.rows[row].rate);
}

// The board as its controls would describe it, laid out like the window.
AccessibleBoard describe(const ProbeBoard& board) {
  AccessibleBoard picture;
  picture.window_active = board.window_active;
  picture.scale = 2.0f;
  picture.screen_x = 100;
  picture.screen_y = 50;
  auto& nodes = picture.nodes;
  nodes.push_back(node(accessible_id_window, 0, AccessibleRole::window, std::string(ui_text::app_name),
                       {0, 0, 620, 360}));
  nodes.push_back(node(accessible_id_heading, accessible_id_window, AccessibleRole::heading,
                       std::string(ui_text::app_name), {16, 12, 200, 30}));
  nodes.push_back(node(accessible_id_subtitle, accessible_id_window, AccessibleRole::label,
                       std::string(ui_text::subtitle), {16, 46, 400, 20}));
  for (std::size_t r = 0; r < row_count; ++r) {
    const auto row = static_cast<std::uint32_t>(r);
    const float y = 90.0f + 56.0f * static_cast<float>(r);
    const Conversion conversion = conversion_of(board, r);
    const AccessibleRowTexts texts = accessible_row_texts(board.rows[r], conversion.text, board.copied[r]);
    nodes.push_back(node(accessible_id_row_part(row, RowPart::label), accessible_id_window,
                         AccessibleRole::label, texts.label, {24, y, 180, 40}));
    AccessibleNode amount = node(accessible_id_row_part(row, RowPart::amount), accessible_id_window,
                                 AccessibleRole::text_field, texts.amount, {210, y + 6, 140, 28});
    amount.text = board.amounts[r];
    amount.states.focusable = true;
    amount.states.editable = true;
    amount.states.invalid = amount_text_invalid(board.amounts[r]);
    nodes.push_back(amount);
    nodes.push_back(node(accessible_id_row_part(row, RowPart::result), accessible_id_window,
                         AccessibleRole::label, texts.result, {380, y + 10, 130, 20}));
    AccessibleNode copy = node(accessible_id_row_part(row, RowPart::copy), accessible_id_window,
                               AccessibleRole::button, texts.copy, {520, y + 6, 76, 28});
    copy.states.focusable = true;
    copy.states.enabled = conversion.value.has_value();
    nodes.push_back(copy);
  }
  const auto status = status_text(
      board.error, board.loading,
      board.error ? std::nullopt : std::optional(RateSnapshot{board.rows, "2026/12/21 14:05:09"}));
  AccessibleNode status_node = node(accessible_id_status, accessible_id_window, AccessibleRole::status,
                                    accessible_status_name(status), {16, 320, 440, 24});
  status_node.states.invalid = status && status->is_error;
  nodes.push_back(status_node);
  AccessibleNode refresh = node(accessible_id_refresh, accessible_id_window, AccessibleRole::button,
                                std::string(ui_text::refresh), {500, 316, 104, 30});
  refresh.states.focusable = true;
  refresh.states.enabled = !board.loading;
  nodes.push_back(refresh);
  for (AccessibleNode& each : nodes) each.states.focused = board.focus == each.id;
  return picture;
}

// The focus order of the keyboard walk: each row's field and copy button,
// then the refresh button; disabled buttons are skipped.
std::vector<AccessibleId> focus_order(const ProbeBoard& board) {
  std::vector<AccessibleId> order;
  for (const AccessibleNode& each : describe(board).nodes) {
    if (each.states.focusable && each.states.enabled) order.push_back(each.id);
  }
  return order;
}

void walk_focus(ProbeBoard& board, bool forward) {
  const std::vector<AccessibleId> order = focus_order(board);
  if (order.empty()) return;
  std::size_t at = forward ? order.size() - 1 : 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (board.focus == order[i]) at = i;
  }
  board.focus = order[forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size()];
}

std::optional<std::size_t> row_of(AccessibleId id, RowPart part) {
  for (std::size_t r = 0; r < row_count; ++r) {
    if (accessible_id_row_part(static_cast<std::uint32_t>(r), part) == id) return r;
  }
  return std::nullopt;
}

// What a click on the button, typing into the field or a click that focuses
// it would do.
void perform(ProbeBoard& board, const AccessibleRequest& request) {
  switch (request.kind) {
    case AccessibleRequest::Kind::press:
      std::printf("press %u\n", request.node);
      if (const auto r = row_of(request.node, RowPart::copy)) {
        const Conversion conversion = conversion_of(board, *r);
        if (conversion.value) {
          board.copied[*r] = true;
          std::printf("clipboard %s\n", clipboard_text(*conversion.value).c_str());
        }
      } else if (request.node == accessible_id_refresh && !board.loading) {
        board.loading = true;
        board.error.reset();
      }
      break;
    case AccessibleRequest::Kind::set_text:
      std::printf("set_text %u %s\n", request.node, request.text.c_str());
      if (const auto r = row_of(request.node, RowPart::amount)) {
        board.amounts[*r] = request.text;
        board.copied[*r] = false;
      }
      break;
    case AccessibleRequest::Kind::focus:
      std::printf("focus %u\n", request.node);
      board.focus = request.node;
      break;
  }
}

// False on "quit" or the end of input.
bool run_command(ProbeBoard& board, std::string_view line) {
  if (line == "quit") return false;
  if (line == "space" && board.focus) {
    perform(board, AccessibleRequest{AccessibleRequest::Kind::press, *board.focus, {}});
  }
  if (line.substr(0, 5) == "type " && board.focus) {
    if (const auto r = row_of(*board.focus, RowPart::amount)) {
      board.amounts[*r] += line.substr(5);
      board.copied[*r] = false;
    }
  }
  if (line == "tab") walk_focus(board, true);
  if (line == "backtab") walk_focus(board, false);
  if (line == "activate") board.window_active = true;
  if (line == "deactivate") board.window_active = false;
  if (line == "loading") board.loading = true;
  if (line == "loaded") {
    board.loading = false;
    board.error.reset();
  }
  if (line.substr(0, 5) == "fail ") {
    board.loading = false;
    board.error = std::string(line.substr(5));
  }
  return true;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int wake_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_event < 0) return 1;
  std::unique_ptr<AccessibilityBridge> bridge = start_accessibility(nullptr, [wake_event] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_event, &one, sizeof one);
  });

  ProbeBoard board;
  std::string input;
  bool running = true;
  std::printf("ready\n");
  while (running) {
    // The first turn runs at once, as the first frame does.
    for (const AccessibleRequest& request : bridge->take_requests()) perform(board, request);
    bridge->publish(describe(board));

    std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {wake_event, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(wake_event, &count, sizeof count);
    }
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      std::array<char, 512> chunk{};
      const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
      if (got <= 0) break;
      input.append(chunk.data(), static_cast<std::size_t>(got));
      for (std::size_t end = input.find('\n'); running && end != std::string::npos; end = input.find('\n')) {
        running = run_command(board, std::string_view(input).substr(0, end));
        input.erase(0, end + 1);
      }
    }
  }
  bridge.reset();
  ::close(wake_event);
  return 0;
}
