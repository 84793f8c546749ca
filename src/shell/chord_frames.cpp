#include "shell/chord_frames.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace {

// The queue holds the modifiers as ImGuiMod_ flags, besides the keys of
// either side.
bool is_modifier(ImGuiKey key) { return (key & ImGuiMod_Mask_) != 0 || ImGui::IsLRModKey(key); }

// Where this frame's input must end: at the first modifier event after a
// press of any other key; the queue's end when there is none.
int chord_end(const ImVector<ImGuiInputEvent>& queue) {
  bool pressed = false;
  for (int i = 0; i < queue.Size; ++i) {
    const ImGuiInputEvent& event = queue[i];
    if (event.Type != ImGuiInputEventType_Key) continue;
    if (is_modifier(event.Key.Key)) {
      if (pressed) return i;
    } else if (event.Key.Down) {
      pressed = true;
    }
  }
  return queue.Size;
}

}  // namespace

void new_frame_keeping_chords() {
  // Internal: ImGui's input queue is not public, and no setting spreads a
  // burst over frames at modifier changes.
  ImVector<ImGuiInputEvent>& queue = ImGui::GetCurrentContext()->InputEventsQueue;
  const int end = chord_end(queue);
  ImVector<ImGuiInputEvent> later;
  if (end < queue.Size) {
    later.reserve(queue.Size - end);
    for (int i = end; i < queue.Size; ++i) later.push_back(queue[i]);
    queue.resize(end);
  }
  ImGui::NewFrame();
  // Behind what ImGui left for its own next frames, which came before.
  for (const ImGuiInputEvent& event : later) queue.push_back(event);
}
