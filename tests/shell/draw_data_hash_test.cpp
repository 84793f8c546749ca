#include "shell/draw_data_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include <imgui.h>

namespace {

// A headless ImGui context whose frames draw one small window.
class Frames {
 public:
  Frames() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(620, 360);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{1}));
  }
  ~Frames() { ImGui::DestroyContext(); }
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;

  // The hash of a frame that shows `content` in a fixed window; by default
  // the text "100".
  static std::uint64_t hash(const std::function<void()>& content = [] { ImGui::Text("100"); }) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("board");
    content();
    ImGui::End();
    ImGui::Render();
    return hash_draw_data(*ImGui::GetDrawData());
  }
};

}  // namespace

TEST(HashDrawData, EqualFramesHashEqual) {
  const Frames frames;
  Frames::hash();  // the first frames measure and settle the window
  Frames::hash();
  const std::uint64_t first = Frames::hash();
  EXPECT_EQ(Frames::hash(), first);
  EXPECT_EQ(Frames::hash(), first);
}

TEST(HashDrawData, AnythingThePaintDependsOnChangesTheHash) {
  struct Case {
    const char* name;
    std::function<void()> setting;  // changed before the frame, if any
    std::function<void()> content;  // what the window shows instead of "100", if any
  };
  const auto text = [] { ImGui::Text("100"); };
  const std::vector<Case> cases = {
      {"a character of the text", {}, [] { ImGui::Text("101"); }},
      {"a colour only", {}, [] { ImGui::TextColored(ImVec4(1, 0, 0, 1), "100"); }},
      {"a place only",
       {},
       [] {
         ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 1);
         ImGui::Text("100");
       }},
      {"the clip rectangle only",
       {},
       [] {
         ImGui::PushClipRect(ImVec2(12, 12), ImVec2(150, 90), true);
         ImGui::Text("100");
         ImGui::PopClipRect();
       }},
      {"the texture only", [] { ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{2})); },
       {}},
      {"the display size only", [] { ImGui::GetIO().DisplaySize = ImVec2(621, 360); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Frames frames;
    Frames::hash();
    Frames::hash();
    const std::uint64_t plain = Frames::hash();
    if (c.setting) c.setting();
    EXPECT_NE(Frames::hash(c.content ? c.content : text), plain);
  }
}
