/*
 * Finds a control's describing node by reversing the id arithmetic, then looks it up in the board.
 */
#include "core/accessible_relations.h"

const AccessibleNode* describing_node(const AccessibleBoard& board, AccessibleId id) {
  if (id == accessible_id_refresh) return find_node(board, accessible_id_status);
  const AccessibleId first_row_part = accessible_id_row_part(0, RowPart::label);
  // Below 16 the unsigned subtraction would wrap.
  if (id < first_row_part) return nullptr;
  // Id 21 gives row 1, amount, so node 22 describes it.
  const std::uint32_t row = (id - first_row_part) / 4U;
  if (id != accessible_id_row_part(row, RowPart::amount)) return nullptr;
  return find_node(board, accessible_id_row_part(row, RowPart::result));
}
