#pragma once
// A bare Dear ImGui context for tests of the shell's pieces, current while it
// lives: a 620 x 360 display, 60 frames a second and the Latin test font
// (TESSAVO_TEST_FONT_FILE), with textures left to the test's own renderer.

#include <imgui.h>

class BareImGui {
 public:
  BareImGui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.DisplaySize = ImVec2(620, 360);
    io.DeltaTime = 1.0f / 60.0f;
    io.Fonts->AddFontFromFileTTF(TESSAVO_TEST_FONT_FILE, 13.0f);
  }
  ~BareImGui() { ImGui::DestroyContext(); }
  BareImGui(const BareImGui&) = delete;
  BareImGui& operator=(const BareImGui&) = delete;
};
