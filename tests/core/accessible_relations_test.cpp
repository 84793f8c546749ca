/*
 * Checks which node describes another on the board: an amount field is described by the result of
 * its own row, refresh by the status, and the other nodes tried by none. The pictures hold ids,
 * parents and roles but no texts or bounds, so the answers cannot depend on those. described_by
 * turns the pointer from describing_node into an optional id, which lets the tables state "none"
 * as a plain value.
 */
#include "core/accessible_relations.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

AccessibleNode node(AccessibleId id, AccessibleRole role) {
  AccessibleNode made;
  made.id = id;
  // The window is the root and gets parent 0; every other node hangs directly under it.
  made.parent = id == accessible_id_window ? 0 : accessible_id_window;
  made.role = role;
  return made;
}

// The board's nodes: window, heading, subtitle, two rows, status, refresh.
AccessibleBoard board_of_two_rows() {
  AccessibleBoard board;
  board.nodes = {node(accessible_id_window, AccessibleRole::window),
                 node(accessible_id_heading, AccessibleRole::heading),
                 node(accessible_id_subtitle, AccessibleRole::label)};
  for (std::uint32_t row = 0; row < 2; ++row) {
    board.nodes.push_back(node(accessible_id_row_part(row, RowPart::label), AccessibleRole::label));
    board.nodes.push_back(node(accessible_id_row_part(row, RowPart::amount), AccessibleRole::text_field));
    board.nodes.push_back(node(accessible_id_row_part(row, RowPart::result), AccessibleRole::label));
    board.nodes.push_back(node(accessible_id_row_part(row, RowPart::copy), AccessibleRole::button));
  }
  board.nodes.push_back(node(accessible_id_status, AccessibleRole::status));
  board.nodes.push_back(node(accessible_id_refresh, AccessibleRole::button));
  return board;
}

// A null pointer becomes nullopt, so a case without a describing node is compared like the others
// and nothing null is dereferenced.
std::optional<AccessibleId> described_by(const AccessibleBoard& board, AccessibleId id) {
  const AccessibleNode* source = describing_node(board, id);
  return source != nullptr ? std::optional(source->id) : std::nullopt;
}

// Both rows are tried, so an answer that always gave row 0's result would fail at row 1. The
// relation runs one way: results and the status describe others but are described by none
// themselves.
TEST(DescribingNode, FieldsByTheirResultRefreshByTheStatus) {
  const AccessibleBoard board = board_of_two_rows();
  struct Case {
    AccessibleId id;
    std::optional<AccessibleId> source;
  };
  const std::optional<AccessibleId> none;
  for (const Case& c : {
           Case{accessible_id_row_part(0, RowPart::amount), accessible_id_row_part(0, RowPart::result)},
           Case{accessible_id_row_part(1, RowPart::amount), accessible_id_row_part(1, RowPart::result)},
           Case{accessible_id_refresh, accessible_id_status},
           Case{accessible_id_row_part(0, RowPart::copy), none},
           Case{accessible_id_row_part(1, RowPart::result), none},
           Case{accessible_id_row_part(0, RowPart::label), none},
           Case{accessible_id_window, none},
           Case{accessible_id_status, none},
           Case{accessible_id_row_part(2, RowPart::amount), none},  // a row the picture does not hold
           Case{0, none},
       }) {
    // The id is printed because the cases have no names.
    EXPECT_EQ(described_by(board, c.id), c.source) << c.id;
  }
}

TEST(DescribingNode, NoneWhenTheDescribingNodeIsMissing) {
  AccessibleBoard board = board_of_two_rows();
  // Removes one source of each sort, the status and row 1's result, while the nodes they describe
  // stay on the board.
  std::erase_if(board.nodes, [](const AccessibleNode& n) {
    return n.id == accessible_id_status || n.id == accessible_id_row_part(1, RowPart::result);
  });
  EXPECT_EQ(described_by(board, accessible_id_refresh), std::nullopt);
  EXPECT_EQ(described_by(board, accessible_id_row_part(1, RowPart::amount)), std::nullopt);
  // Row 0 keeps its result, so a gap in one row must not affect another.
  EXPECT_EQ(described_by(board, accessible_id_row_part(0, RowPart::amount)),
            accessible_id_row_part(0, RowPart::result));
}

}  // namespace
