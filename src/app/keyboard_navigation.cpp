#include "app/keyboard_navigation.h"

#include <imgui.h>
#include <imgui_internal.h>

void steer_keyboard_navigation() {
  ImGuiContext& g = *ImGui::GetCurrentContext();

  // ImGui 1.86 tabs forward from the focused item only while a text field is
  // active; from a focused button its Tab starts again at the first item.
  // The request built this frame is still unscored, so it is turned into a
  // walk onward from the focused item when that item shows its ring (with
  // the ring hidden, nothing has the focus the user can see, and the walk
  // starts at the first item).
  const bool tabbing = g.NavMoveScoringItems && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0 &&
                       (g.NavMoveFlags & ImGuiNavMoveFlags_FocusApi) == 0;
  if (tabbing && g.NavTabbingDir == 0 && g.NavId != 0 && !g.NavDisableHighlight) g.NavTabbingDir = +1;

  // Tab moves the keyboard focus, so it shows the ring, as the arrow keys do;
  // ImGui leaves the ring hidden after the mouse was used.
  if (ImGui::IsKeyPressedMap(ImGuiKey_Tab) && !g.IO.KeyCtrl && !g.IO.KeyAlt) {
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
  }

  // Ctrl+Tab would pick among windows with a list of their titles; the board
  // is the only window, so the pick is dropped before the list is drawn at
  // the end of the frame.
  g.NavWindowingTarget = nullptr;
  g.NavWindowingTargetAnim = nullptr;
  g.NavWindowingTimer = 0.0f;
  g.NavWindowingHighlightAlpha = 0.0f;
}
