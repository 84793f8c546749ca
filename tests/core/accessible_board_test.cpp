/*
 * Checks the functions that look up, place and compare the nodes of an AccessibleBoard, a list of
 * nodes with the window's state, screen position and scale beside it. For the comparisons
 * board_with_rows builds a picture, a test alters a second one through at and move_focus, and
 * compare_boards turns the pair into events. The expected list is matched whole, so the order of
 * events and their old and new texts count as much as their kinds. The other tests cover distinct
 * ids, lookup by id, and the step from logical points to screen pixels.
 */
#include "core/accessible_board.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// For failure messages; found by argument lookup, so outside the test's namespace.
void PrintTo(const PixelRect& r, std::ostream* out) {
  *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

using Kind = AccessibleEventKind;

// Leaves the states at their defaults: a caller that needs a flag such as focusable or read_only
// sets it on the returned node before adding that node to the board. The bounds are logical
// points, the unit screen_pixels scales from.
AccessibleNode node(AccessibleId id, AccessibleId parent, AccessibleRole role, std::string name,
                    std::string text, PointRect bounds) {
  AccessibleNode n;
  n.id = id;
  n.parent = parent;
  n.role = role;
  n.name = std::move(name);
  n.text = std::move(text);
  n.bounds = bounds;
  return n;
}

// A picture like the board's after a fetch: `rows` rows of the four parts,
// then the status and the refresh button, the first amount field focused.
AccessibleBoard board_with_rows(std::uint32_t rows) {
  AccessibleBoard board;
  // Active from the start, so a test must switch this off in one of its two pictures to get a
  // window event.
  board.window_active = true;
  const AccessibleId w = accessible_id_window;
  board.nodes.push_back(node(w, 0, AccessibleRole::window, "Tessavo", "", {0, 0, 620, 360}));
  board.nodes.push_back(
      node(accessible_id_heading, w, AccessibleRole::heading, "Tessavo", "Tessavo", {20, 16, 90, 24}));
  board.nodes.push_back(
      node(accessible_id_subtitle, w, AccessibleRole::label, "subtitle", "subtitle", {20, 44, 300, 16}));
  for (std::uint32_t row = 0; row < rows; ++row) {
    // Rows lie 50 points apart from y = 80, so row 2 starts at 180. The status and the refresh
    // button below keep their places whatever the number of rows, so that pictures with different
    // row counts differ in their rows alone.
    const float y = 80.0f + 50.0f * static_cast<float>(row);
    const std::string code = "C" + std::to_string(row);
    board.nodes.push_back(node(accessible_id_row_part(row, RowPart::label), w, AccessibleRole::label,
                               code + " rate", "1.0000", {35, y, 110, 36}));
    AccessibleNode amount = node(accessible_id_row_part(row, RowPart::amount), w, AccessibleRole::text_field,
                                 code + " amount", "100", {170, y, 120, 28});
    amount.states.focusable = true;
    amount.states.editable = true;
    board.nodes.push_back(amount);
    AccessibleNode result = node(accessible_id_row_part(row, RowPart::result), w, AccessibleRole::label,
                                 code + " result NT$ 100", "NT$ 100", {420, y, 90, 24});
    result.states.read_only = true;
    board.nodes.push_back(result);
    AccessibleNode copy = node(accessible_id_row_part(row, RowPart::copy), w, AccessibleRole::button,
                               "copy " + code, "", {537, y, 48, 24});
    copy.states.focusable = true;
    board.nodes.push_back(copy);
  }
  board.nodes.push_back(
      node(accessible_id_status, w, AccessibleRole::status, "updated", "updated", {20, 300, 200, 16}));
  AccessibleNode refresh =
      node(accessible_id_refresh, w, AccessibleRole::button, "refresh", "", {520, 296, 80, 26});
  refresh.states.focusable = true;
  board.nodes.push_back(refresh);
  // Index 4 is row 0's amount field, after the window, the heading, the subtitle and that row's
  // label. Adding a node before it means changing this index. Without rows index 4 would be the
  // refresh button, so then nothing is focused.
  if (rows > 0) board.nodes[4].states.focused = true;
  return board;
}

// The id must belong to a node of the board, because the search result is dereferenced without a
// check for the end. The reference lasts until the node list is resized or replaced.
AccessibleNode& at(AccessibleBoard& board, AccessibleId id) {
  return *std::find_if(board.nodes.begin(), board.nodes.end(),
                       [id](const AccessibleNode& n) { return n.id == id; });
}

// Sets the flag on each node rather than on two of them, so at most one node is focused
// afterwards. An id that no node has, such as 0, clears the focus altogether.
void move_focus(AccessibleBoard& board, AccessibleId to) {
  for (AccessibleNode& n : board.nodes) n.states.focused = n.id == to;
}

// What a kind of event does not use stays empty or false here, and the comparison with
// compare_boards covers those fields too: a bounds change, for example, is expected to carry no
// texts.
AccessibleEvent event(Kind kind, AccessibleId id, std::string before = {}, std::string after = {},
                      bool now = false) {
  return AccessibleEvent{kind, id, std::move(before), std::move(after), now};
}

// The flag is the state after the change, so disabling a button is written as enabled_changed with
// false.
AccessibleEvent state_event(Kind kind, AccessibleId id, bool now) { return event(kind, id, {}, {}, now); }

constexpr AccessibleId copy0 = accessible_id_row_part(0, RowPart::copy);
constexpr AccessibleId amount0 = accessible_id_row_part(0, RowPart::amount);
constexpr AccessibleId result0 = accessible_id_row_part(0, RowPart::result);
constexpr AccessibleId result1 = accessible_id_row_part(1, RowPart::result);

TEST(AccessibleIds, AreDistinctForEveryNodeOfAFullBoard) {
  const AccessibleBoard board = board_with_rows(3);
  std::vector<AccessibleId> ids;
  for (const AccessibleNode& n : board.nodes) ids.push_back(n.id);
  std::sort(ids.begin(), ids.end());
  // After sorting, equal ids would stand side by side, so finding no equal neighbours proves that
  // there are no duplicates.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  // Ids of row parts start above the ids of the fixed nodes, taking the refresh button's as the
  // bound.
  EXPECT_GT(accessible_id_row_part(0, RowPart::label), accessible_id_refresh);
}

TEST(FindNode, FindsByIdAndGivesNoneForAnUnknownId) {
  const AccessibleBoard board = board_with_rows(2);
  const AccessibleNode* copy = find_node(board, accessible_id_row_part(1, RowPart::copy));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "copy C1");
  ASSERT_NE(find_node(board, accessible_id_refresh), nullptr);
  EXPECT_EQ(find_node(board, accessible_id_refresh)->role, AccessibleRole::button);
  EXPECT_EQ(find_node(board, accessible_id_row_part(2, RowPart::label)), nullptr);  // only two rows
  // The window gives 0 as its parent, meaning none, so 0 must not find a node.
  EXPECT_EQ(find_node(board, 0), nullptr);
  EXPECT_EQ(find_node(AccessibleBoard{}, accessible_id_window), nullptr);
}

TEST(ScreenPixels, ScalesFromTheClientAreaAndRoundsEdgesSoNeighboursStayAdjacent) {
  AccessibleBoard board;
  board.screen_x = 100;
  board.screen_y = 50;
  board.scale = 2.0f;
  EXPECT_EQ(screen_pixels(board, {16.0f, 12.0f, 200.0f, 30.0f}), (PixelRect{132, 74, 400, 60}));

  // At 1.5 the first box's width, 15.3 pixels, rounds down and its right edge,
  // 30.6, up: rounding the size would leave a pixel's gap before the second.
  board.scale = 1.5f;
  // The left edge is 100 + 10.2 x 1.5 = 115.3, rounded to 115, and the right edge 100 + 20.4 x 1.5
  // = 130.6, rounded to 131. The width is the difference of the rounded edges, 16.
  const PixelRect first = screen_pixels(board, {10.2f, 4.0f, 10.2f, 10.0f});
  // Starts at the same 130.6, so at 131 as well, and ends at 100 + 25.4 x 1.5 = 138.1, so at 138.
  // That makes the width 7, although 5 x 1.5 = 7.5 rounded by itself would give 8.
  const PixelRect second = screen_pixels(board, {20.4f, 4.0f, 5.0f, 10.0f});
  EXPECT_EQ(first, (PixelRect{115, 56, 16, 15}));
  EXPECT_EQ(second, (PixelRect{131, 56, 7, 15}));
  EXPECT_EQ(first.x + first.width, second.x);
}

TEST(CompareBoards, TurnsEachChangeIntoItsEventsInOrder) {
  const struct {
    const char* what;
    // Edits the later picture in place; the earlier one stays as board_with_rows made it.
    std::function<void(AccessibleBoard&)> change;
    std::vector<AccessibleEvent> events;
  } cases[] = {
      {"nothing", [](AccessibleBoard&) {}, {}},
      {"the copy caption",
       [](AccessibleBoard& b) { at(b, copy0).name = "copied C0"; },
       {event(Kind::name_changed, copy0, "copy C0", "copied C0")}},
      {"a typed amount and its new result",
       [](AccessibleBoard& b) {
         // Two nodes change here, and the result changes in both name and text. Three events are
         // expected: the amount's first, as it stands earlier in the list, then the result's name
         // before its text.
         at(b, amount0).text = "1000";
         at(b, result0).name = "C0 result NT$ 1,000";
         at(b, result0).text = "NT$ 1,000";
       },
       {event(Kind::text_changed, amount0, "100", "1000"),
        event(Kind::name_changed, result0, "C0 result NT$ 100", "C0 result NT$ 1,000"),
        event(Kind::text_changed, result0, "NT$ 100", "NT$ 1,000")}},
      {"refresh disabled while fetching",
       [](AccessibleBoard& b) { at(b, accessible_id_refresh).states.enabled = false; },
       {state_event(Kind::enabled_changed, accessible_id_refresh, false)}},
      {"an unreadable amount",
       [](AccessibleBoard& b) {
         // For one node the text change comes before the state change. The copy button follows
         // because its node stands later in the row.
         at(b, amount0).text = "abc";
         at(b, amount0).states.invalid = true;
         at(b, copy0).states.enabled = false;
       },
       {event(Kind::text_changed, amount0, "100", "abc"), state_event(Kind::invalid_changed, amount0, true),
        state_event(Kind::enabled_changed, copy0, false)}},
      {"an error status: name, text, then its state",
       [](AccessibleBoard& b) {
         AccessibleNode& status = at(b, accessible_id_status);
         // Name and text are separate fields with an event each, even when they change to the same
         // words.
         status.name = status.text = "failed";
         status.states.invalid = true;
       },
       {event(Kind::name_changed, accessible_id_status, "updated", "failed"),
        event(Kind::text_changed, accessible_id_status, "updated", "failed"),
        state_event(Kind::invalid_changed, accessible_id_status, true)}},
      {"a wider result",
       [](AccessibleBoard& b) { at(b, result1).bounds.width = 200; },
       {event(Kind::bounds_changed, result1)}},
      {"a rectangle moved by less than a point",
       [](AccessibleBoard& b) { at(b, result1).bounds.x += 0.25f; },
       {event(Kind::bounds_changed, result1)}},
      {"states that raise no event",
       [](AccessibleBoard& b) {
         // Neither read_only nor focusable has an event, so a client is not told when just these
         // flags change.
         at(b, result0).states.read_only = false;
         at(b, copy0).states.focusable = false;
       },
       {}},
      {"focus moved to the copy button",
       [](AccessibleBoard& b) { move_focus(b, copy0); },
       {event(Kind::focus_moved, copy0)}},
      {"focus left every node", [](AccessibleBoard& b) { move_focus(b, 0); }, {}},
      {"the window deactivated",
       [](AccessibleBoard& b) { b.window_active = false; },
       {event(Kind::window_deactivated, accessible_id_window)}},
      {"changes in reading order, activation first and focus last",
       [](AccessibleBoard& b) {
         // The edits are made in another order than the events are expected in: the copy caption
         // is changed last but reported before the result and the refresh button, since the order
         // follows the nodes. The window's event precedes the node changes and the focus comes
         // after them.
         b.window_active = false;
         move_focus(b, accessible_id_refresh);
         at(b, accessible_id_refresh).name = "refresh!";
         at(b, result1).text = "NT$ 7";
         at(b, copy0).name = "copied C0";
       },
       {event(Kind::window_deactivated, accessible_id_window),
        event(Kind::name_changed, copy0, "copy C0", "copied C0"),
        event(Kind::text_changed, result1, "NT$ 100", "NT$ 7"),
        event(Kind::name_changed, accessible_id_refresh, "refresh", "refresh!"),
        event(Kind::focus_moved, accessible_id_refresh)}},
      {"where the screen or its scale moved, not the board",
       [](AccessibleBoard& b) {
         // Node bounds are in logical points relative to the client area, so moving or rescaling
         // the window leaves them as they were and no bounds event is due.
         b.screen_x = 400;
         b.scale = 2.0f;
       },
       {}},
  };
  for (const auto& c : cases) {
    // A fresh pair for each case keeps one case's edit out of the next. The copy is equal to the
    // first picture until the change is applied.
    const AccessibleBoard before = board_with_rows(3);
    AccessibleBoard after = before;
    c.change(after);
    EXPECT_EQ(compare_boards(before, after), c.events) << c.what;
  }
}

TEST(CompareBoards, AnnouncesActivationBeforeEverythingElse) {
  AccessibleBoard before = board_with_rows(1);
  before.window_active = false;
  // Takes the focus away from the earlier picture, so the later one, with its first amount field
  // focused, must report a focus move as well as the activation.
  move_focus(before, 0);
  AccessibleBoard after = board_with_rows(1);
  at(after, copy0).name = "copied C0";
  EXPECT_EQ(compare_boards(before, after),
            (std::vector<AccessibleEvent>{event(Kind::window_activated, accessible_id_window),
                                          event(Kind::name_changed, copy0, "copy C0", "copied C0"),
                                          event(Kind::focus_moved, amount0)}));
}

TEST(CompareBoards, ReportsTheParentWhoseChildrenChanged) {
  // Row 0's amount field has the focus in both pictures, so the two differ in row 2 and nothing
  // else.
  const AccessibleBoard three = board_with_rows(3);
  AccessibleBoard two = board_with_rows(2);
  // A row gone: the window's child set shrank; nothing is said of the gone nodes.
  EXPECT_EQ(compare_boards(three, two),
            (std::vector<AccessibleEvent>{event(Kind::children_changed, accessible_id_window)}));

  // A row added, focused in its first frame: the new node has no change of
  // its own, but the focus moving to it is announced, after the window's.
  AccessibleBoard focused_new = three;
  move_focus(focused_new, accessible_id_row_part(2, RowPart::copy));
  EXPECT_EQ(
      compare_boards(two, focused_new),
      (std::vector<AccessibleEvent>{event(Kind::children_changed, accessible_id_window),
                                    event(Kind::focus_moved, accessible_id_row_part(2, RowPart::copy))}));

  // The same children in another order are the same set.
  AccessibleBoard reordered = three;
  // Swaps the labels of rows 0 and 1. Nodes are matched by id and not by position, so neither the
  // nodes nor the window's set of children count as changed.
  std::swap(reordered.nodes[3], reordered.nodes[7]);
  EXPECT_TRUE(compare_boards(three, reordered).empty());

  // A node that moves to another parent changes both parents' sets.
  AccessibleBoard moved = three;
  // The move is told through the two parents alone; the copy button itself gets no event. The
  // window comes first, as it stands before the status in the node list.
  at(moved, copy0).parent = accessible_id_status;
  EXPECT_EQ(compare_boards(three, moved),
            (std::vector<AccessibleEvent>{event(Kind::children_changed, accessible_id_window),
                                          event(Kind::children_changed, accessible_id_status)}));
}

TEST(CompareBoards, GivesEveryNodeOfAFirstPictureOnlyTheFocus) {
  const AccessibleBoard empty;
  AccessibleBoard first = board_with_rows(3);
  // With the window inactive the expected list holds the focus alone. The nodes are new, so they
  // have nothing to be compared with, and the window, itself new, does not report its children.
  first.window_active = false;
  EXPECT_EQ(compare_boards(empty, first), (std::vector<AccessibleEvent>{event(Kind::focus_moved, amount0)}));
  // In the other direction the later picture has no nodes, so there is nothing to report a change
  // for and no focused node to announce.
  EXPECT_TRUE(compare_boards(first, empty).empty());
}

}  // namespace
