#pragma once
// Hands free heap memory back to the system. The font build frees tens of
// megabytes at once (FreeType's working memory, the atlas's CPU pixels), some
// of it in the arena of the thread that prepared the fonts, which the C
// library would otherwise keep resident for the rest of the run.

void give_back_free_heap();
