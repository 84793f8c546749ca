#include "shell/draw_data_hash.h"

#include <cstddef>
#include <cstring>

#include <imgui.h>

namespace {

// Word-at-a-time multiply-and-fold mixing: a frame's buffers are a few
// hundred kilobytes, which this goes through in well under a millisecond.
class Hasher {
 public:
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, p + i, sizeof word);
      mix(word);
    }
    if (i < size) {
      std::uint64_t tail = 0;
      std::memcpy(&tail, p + i, size - i);
      mix(tail);
    }
    mix(size);  // so that where one buffer ends is part of the hash
  }

  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }

  [[nodiscard]] std::uint64_t result() const { return state; }

 private:
  void mix(std::uint64_t word) {
    state = (state ^ word) * 0x9E3779B97F4A7C15ULL;
    state ^= state >> 29;
  }

  std::uint64_t state = 0xCBF29CE484222325ULL;
};

}  // namespace

std::uint64_t hash_draw_data(const ImDrawData& draw_data) {
  Hasher h;
  h.value(draw_data.Valid);
  h.value(draw_data.DisplayPos.x);
  h.value(draw_data.DisplayPos.y);
  h.value(draw_data.DisplaySize.x);
  h.value(draw_data.DisplaySize.y);
  h.value(draw_data.FramebufferScale.x);
  h.value(draw_data.FramebufferScale.y);
  h.value(draw_data.CmdListsCount);
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    h.bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.size_in_bytes()));
    h.bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.size_in_bytes()));
    h.value(list.CmdBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      h.value(cmd.ClipRect.x);
      h.value(cmd.ClipRect.y);
      h.value(cmd.ClipRect.z);
      h.value(cmd.ClipRect.w);
      // The texture as the command names it: its identifier may not be
      // assigned yet when the renderer is still to create it.
      h.value(reinterpret_cast<std::uintptr_t>(cmd.TexRef._TexData));
      h.value(cmd.TexRef._TexID);
      h.value(cmd.VtxOffset);
      h.value(cmd.IdxOffset);
      h.value(cmd.ElemCount);
      h.value(cmd.UserCallback);
      h.value(cmd.UserCallbackData);
    }
  }
  return h.result();
}

bool has_texture_updates(const ImDrawData& draw_data) {
  if (draw_data.Textures == nullptr) return false;
  for (const ImTextureData* texture : *draw_data.Textures) {
    if (texture->Status != ImTextureStatus_OK) return true;
  }
  return false;
}
