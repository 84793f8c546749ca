#include "shell/draw_data_hash.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "bare_imgui.h"

namespace {

// A headless ImGui context whose frames draw one small window, with a
// renderer that takes the font textures when told to.
class Frames {
 public:
  // What a renderer does after painting: every texture request served.
  static void serve_textures() {
    for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
      if (texture->Status == ImTextureStatus_WantCreate) texture->SetTexID(1);
      if (texture->Status == ImTextureStatus_WantDestroy) {
        texture->SetStatus(ImTextureStatus_Destroyed);
      } else if (texture->Status != ImTextureStatus_Destroyed) {
        texture->SetStatus(ImTextureStatus_OK);
      }
    }
  }

  // Renders a frame that shows `content` in a fixed window; by default the
  // text "100".
  static const ImDrawData& render(const std::function<void()>& content = [] { ImGui::Text("100"); }) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("board");
    content();
    ImGui::End();
    ImGui::Render();
    return *ImGui::GetDrawData();
  }

  static std::uint64_t hash(const std::function<void()>& content = [] { ImGui::Text("100"); }) {
    const std::uint64_t h = hash_draw_data(render(content));
    serve_textures();
    return h;
  }

 private:
  BareImGui context;
};

void image(ImTextureID id) { ImGui::Image(ImTextureRef(id), ImVec2(10, 10)); }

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

  // The texture alone, everything else the same.
  const Frames frames;
  Frames::hash([] { image(7); });
  const std::uint64_t seven = Frames::hash([] { image(7); });
  EXPECT_EQ(Frames::hash([] { image(7); }), seven);
  EXPECT_NE(Frames::hash([] { image(8); }), seven);
}

// Glyphs rasterised for a frame reach the texture after the draw data is
// made: such a frame must paint even when its draw data hash the same.
TEST(HashDrawData, TextureRequestsAreSeenUntilTheRendererServesThem) {
  const Frames frames;
  EXPECT_TRUE(has_texture_updates(Frames::render())) << "the atlas is yet to be created";
  Frames::serve_textures();
  EXPECT_FALSE(has_texture_updates(Frames::render()));
  Frames::serve_textures();
  EXPECT_TRUE(has_texture_updates(Frames::render([] { ImGui::Text("\xe2\x82\xac 42"); })))
      << "new glyphs go up to the texture";
  Frames::serve_textures();
  EXPECT_FALSE(has_texture_updates(Frames::render([] { ImGui::Text("\xe2\x82\xac 42"); })));
}
