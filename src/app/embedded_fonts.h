#pragma once
// The embedded Latin fonts, generated from the build settings.

#include <cstddef>

extern const unsigned char tessavo_latin_font[];
extern const std::size_t tessavo_latin_font_size;
extern const unsigned char tessavo_mono_font[];
extern const std::size_t tessavo_mono_font_size;
