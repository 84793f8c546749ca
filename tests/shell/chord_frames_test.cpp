#include "shell/chord_frames.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "bare_imgui.h"

namespace {

// A headless ImGui context fed as ImGui's GLFW back end feeds it (before each
// key, the modifiers as they stand, then the key), whose frames note the
// presses of A, C and 1 with the modifiers held then.
class Keyboard {
 public:
  explicit Keyboard(std::function<void()> frame_content = [] {}) : content(std::move(frame_content)) {}

  void down(ImGuiKey key) { send(key, true); }
  void up(ImGuiKey key) { send(key, false); }

  void frame() {
    new_frame_keeping_chords();
    const ImGuiIO& io = ImGui::GetIO();
    for (const ImGuiKey key : {ImGuiKey_1, ImGuiKey_A, ImGuiKey_C}) {
      if (!ImGui::IsKeyPressed(key, false)) continue;
      std::string chord = io.KeyCtrl ? "Ctrl+" : "";
      if (io.KeyShift) chord += "Shift+";
      seen.push_back(chord + ImGui::GetKeyName(key));
    }
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("board");
    content();
    ImGui::End();
    ImGui::Render();
  }

  // Frames until no input waits (internal: no public call tells whether any
  // does), within a bound.
  void settle() {
    for (int i = 0; i < 30 && !ImGui::GetCurrentContext()->InputEventsQueue.empty(); ++i) frame();
  }

  std::vector<std::string> seen;

 private:
  void send(ImGuiKey key, bool is_down) {
    if (key == ImGuiKey_LeftCtrl) ctrl = is_down;
    if (key == ImGuiKey_LeftShift) shift = is_down;
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiMod_Ctrl, ctrl);
    io.AddKeyEvent(ImGuiMod_Shift, shift);
    io.AddKeyEvent(key, is_down);
  }

  BareImGui context;
  std::function<void()> content;
  bool ctrl = false;
  bool shift = false;
};

// Ctrl+A, then Ctrl+C as xdotool sends a chord (the modifier let go before
// the key), the copy's Ctrl taken by a frame of its own and the rest queued
// together behind it, as a slow frame leaves them.
void select_all_then_copy(Keyboard& k) {
  k.down(ImGuiKey_LeftCtrl);
  k.down(ImGuiKey_A);
  k.up(ImGuiKey_LeftCtrl);
  k.up(ImGuiKey_A);
  k.settle();
  k.down(ImGuiKey_LeftCtrl);
  k.frame();
  k.down(ImGuiKey_C);
  k.up(ImGuiKey_LeftCtrl);
  k.up(ImGuiKey_C);
}

}  // namespace

TEST(NewFrameKeepingChords, EachPressKeepsTheModifiersItWasPressedWith) {
  struct Case {
    const char* name;
    void (*keys)(Keyboard&);
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"select all, then copy", select_all_then_copy, {"Ctrl+A", "Ctrl+C"}},
      {"a plain key, then Ctrl pressed while it is down",
       [](Keyboard& k) {
         k.down(ImGuiKey_C);
         k.down(ImGuiKey_LeftCtrl);
         k.up(ImGuiKey_C);
         k.up(ImGuiKey_LeftCtrl);
       },
       {"C"}},
      {"typing across a shifted key, queued whole",
       [](Keyboard& k) {
         k.down(ImGuiKey_1);
         k.up(ImGuiKey_1);
         k.down(ImGuiKey_LeftShift);
         k.down(ImGuiKey_A);
         k.up(ImGuiKey_LeftShift);
         k.up(ImGuiKey_A);
         k.down(ImGuiKey_C);
         k.up(ImGuiKey_C);
       },
       {"1", "Shift+A", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Keyboard keyboard;
    c.keys(keyboard);
    keyboard.settle();
    EXPECT_EQ(keyboard.seen, c.expected);
  }
}

// The fault as the user met it: a text field's select all and copy put the
// field's text on the clipboard.
TEST(NewFrameKeepingChords, FieldCopiesAfterSelectAll) {
  static std::string clipboard;
  clipboard = "old";
  char amount[16] = "100";
  bool focus = true;
  Keyboard keyboard([&amount, &focus] {
    if (focus) ImGui::SetKeyboardFocusHere();
    focus = false;
    ImGui::InputText("##amount", amount, sizeof amount);
  });
  ImGui::GetPlatformIO().Platform_SetClipboardTextFn = [](ImGuiContext*, const char* text) { clipboard = text; };
  // The field takes text a frame or two after the focus.
  for (int i = 0; i < 3; ++i) keyboard.frame();
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);

  select_all_then_copy(keyboard);
  keyboard.settle();
  EXPECT_EQ(clipboard, "100");
  EXPECT_STREQ(amount, "100");
}
