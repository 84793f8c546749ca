#pragma once
// The board's accessible picture (core/accessible_board.h) as its controls
// describe it during one frame, and the screen reader's requests that they
// perform in that frame. Each control adds its own nodes right after drawing
// its items, with the rectangle and the keyboard focus the toolkit gives the
// item, and takes the requests addressed to it before drawing them, so that a
// press, an edit or a focus move goes exactly the way the user's own click,
// typing or Tab would. The shell adds where the window is on the screen and
// whether it is active, and hands the picture to the platform's adapter.

#include <optional>
#include <string>
#include <vector>

#include "core/accessible_board.h"

class FrameContext;
struct ImVec2;

class AccessibleFrame {
 public:
  // Requests received between frames, for the next one.
  void receive(std::vector<AccessibleRequest> requests_between_frames);

  // Starts this frame's picture with the window node, over the whole client
  // area, and makes the received requests this frame's.
  void begin(const FrameContext& ctx);
  // Drops the requests that no control took: their node was not drawn.
  void end() { requests.clear(); }

  // Adds a child of the window over the toolkit's screen rectangle
  // `min`-`max`; the reference stays valid until the next node is added.
  AccessibleNode& add(AccessibleId id, AccessibleRole role, std::string name, const ImVec2& min,
                      const ImVec2& max, const FrameContext& ctx);
  // Whether the item just drawn holds the keyboard focus.
  [[nodiscard]] static bool item_focused();
  // The same over the item just drawn, focused when it holds the keyboard focus.
  AccessibleNode& add_item(AccessibleId id, AccessibleRole role, std::string name, const FrameContext& ctx);

  // Whether a request of `kind` for `id` came for this frame; each is taken once.
  [[nodiscard]] bool take(AccessibleRequest::Kind kind, AccessibleId id);
  // The text of the last set_text request for `id`, all of them taken; none
  // when none came.
  [[nodiscard]] std::optional<std::string> take_text(AccessibleId id);

  [[nodiscard]] const AccessibleBoard& picture() const { return board; }
  [[nodiscard]] AccessibleBoard& picture() { return board; }

 private:
  AccessibleBoard board;
  std::vector<AccessibleRequest> received;
  std::vector<AccessibleRequest> requests;  // this frame's
};
