#pragma once
// The font atlas's texture, uploaded by the shell rather than by the OpenGL 3
// back end, which always uploads four bytes a pixel. Where the context can
// swizzle a texture's channels (OpenGL 3.3, or ARB_texture_swizzle) the atlas
// goes up as its one coverage channel, read as white with that alpha, a
// quarter of the size; elsewhere as RGBA32, as the back end would. The CPU
// copy of the pixels is let go once the texture holds them.
//
// The texture is the one the atlas's TexID names; nothing else is kept.

// Replaces the current atlas's texture with its pixels, building the atlas
// if needed. Needs the window's OpenGL context current.
void upload_font_texture();

// Deletes the atlas's texture, before the renderer and the context go.
void release_font_texture();

// Whether the current context takes the atlas as one channel.
[[nodiscard]] bool font_texture_is_single_channel();
