#pragma once
// What the board says only by its layout: the label that shows a control's
// outcome. An amount field is described by its row's result and the refresh
// button by the status line, so that a listener on the control hears the
// outcome, and hears it change while staying there. Adapters serve this as
// the control's description (and, where the platform has them, as relations).

#include "core/accessible_board.h"

// The node whose name describes node `id`, or none.
[[nodiscard]] const AccessibleNode* describing_node(const AccessibleBoard& board, AccessibleId id);
