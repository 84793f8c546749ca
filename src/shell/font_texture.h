#pragma once
// The font atlas's textures, created and updated by the shell rather than by
// the OpenGL back ends, which take only four bytes a pixel. Where the context
// can swizzle a texture's channels (OpenGL 3.3, or ARB_texture_swizzle with
// one-channel textures) the atlas keeps and uploads its one coverage
// channel, read as white with that alpha: a quarter of the memory, in the
// atlas's CPU copy and in the texture (which llvmpipe keeps in the
// process). Elsewhere the atlas stays RGBA32 and the back end serves it.

struct ImDrawData;

// Picks the atlas's pixel format for the current context, before the atlas
// makes its first texture.
void choose_font_texture_format();

// Serves the one-channel textures' requests in `draw_data` (create, update,
// destroy) before the back end sees them; the back end deletes what is left
// when it shuts down, as it deletes its own. Returns whether any texture had
// a request: loading glyphs frees FreeType's working memory and a grown
// atlas its old pixels, worth handing back once the frame is shown. Needs
// the context current.
bool serve_font_textures(ImDrawData& draw_data);
