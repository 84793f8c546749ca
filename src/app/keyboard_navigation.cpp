#include "app/keyboard_navigation.h"

#include <imgui.h>
#include <imgui_internal.h>

void steer_keyboard_navigation() {
  // Internal: the window-list shortcut is configured only on the context.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  g.ConfigNavWindowingKeyNext = 0;
  g.ConfigNavWindowingKeyPrev = 0;
}
