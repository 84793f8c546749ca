// The platform's font service: fontconfig on Linux. It is asked for its best
// sans-serif face for a language, and the answer counts only when that face
// really covers the language, since fontconfig always returns some font.
// libfontconfig.so.1 is loaded by the first search, which runs on the font
// worker, so that the start does not wait for it (and the expat it brings);
// without it the answer is none, as when fontconfig knows no such face.

#include "shell/system_font.h"

#ifdef TESSAVO_USE_FONTCONFIG
#include <mutex>

#include <fontconfig/fontconfig.h>

#include "shell/library_symbols.h"
#endif

#ifdef TESSAVO_USE_FONTCONFIG

namespace {

// The functions the search calls, from the loaded library.
struct Fontconfig {
  decltype(&FcInitLoadConfigAndFonts) init_load_config_and_fonts;
  decltype(&FcConfigDestroy) config_destroy;
  decltype(&FcConfigSubstitute) config_substitute;
  decltype(&FcDefaultSubstitute) default_substitute;
  decltype(&FcNameParse) name_parse;
  decltype(&FcFontMatch) font_match;
  decltype(&FcPatternAddString) pattern_add_string;
  decltype(&FcPatternGetLangSet) pattern_get_lang_set;
  decltype(&FcPatternGetString) pattern_get_string;
  decltype(&FcPatternGetInteger) pattern_get_integer;
  decltype(&FcPatternDestroy) pattern_destroy;
  decltype(&FcLangSetHasLang) lang_set_has_lang;
};

std::once_flag fontconfig_loaded;
// Written once under fontconfig_loaded; trivially destroyed.
Fontconfig fontconfig{};
bool fontconfig_usable = false;

// The library's table, or none when it cannot be loaded whole. Only the
// first call loads; it is never unloaded.
const Fontconfig* load_fontconfig() {
  std::call_once(fontconfig_loaded, [] {
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    fontconfig_usable = look_up(library, "FcInitLoadConfigAndFonts", fontconfig.init_load_config_and_fonts) &&
                        look_up(library, "FcConfigDestroy", fontconfig.config_destroy) &&
                        look_up(library, "FcConfigSubstitute", fontconfig.config_substitute) &&
                        look_up(library, "FcDefaultSubstitute", fontconfig.default_substitute) &&
                        look_up(library, "FcNameParse", fontconfig.name_parse) &&
                        look_up(library, "FcFontMatch", fontconfig.font_match) &&
                        look_up(library, "FcPatternAddString", fontconfig.pattern_add_string) &&
                        look_up(library, "FcPatternGetLangSet", fontconfig.pattern_get_lang_set) &&
                        look_up(library, "FcPatternGetString", fontconfig.pattern_get_string) &&
                        look_up(library, "FcPatternGetInteger", fontconfig.pattern_get_integer) &&
                        look_up(library, "FcPatternDestroy", fontconfig.pattern_destroy) &&
                        look_up(library, "FcLangSetHasLang", fontconfig.lang_set_has_lang);
  });
  return fontconfig_usable ? &fontconfig : nullptr;
}

const FcChar8* fc_text(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

std::optional<FontFileRef> covering_face(const Fontconfig& fc, FcPattern* match,
                                         const std::string& language) {
  FcLangSet* languages = nullptr;
  if (fc.pattern_get_lang_set(match, FC_LANG, 0, &languages) != FcResultMatch ||
      fc.lang_set_has_lang(languages, fc_text(language)) != FcLangEqual) {
    return std::nullopt;
  }
  FcChar8* file = nullptr;
  if (fc.pattern_get_string(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
    return std::nullopt;
  int index = 0;
  if (fc.pattern_get_integer(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  return FontFileRef{reinterpret_cast<const char*>(file), index};
}

}  // namespace

std::optional<FontFileRef> find_system_font_for_language(const std::string& language) {
  const Fontconfig* loaded = load_fontconfig();
  if (loaded == nullptr) return std::nullopt;
  const Fontconfig& fc = *loaded;
  // A configuration of our own, destroyed afterwards, so that fontconfig's
  // font list does not stay in memory for the rest of the run.
  FcConfig* config = fc.init_load_config_and_fonts();
  if (config == nullptr) return std::nullopt;

  std::optional<FontFileRef> found;
  if (FcPattern* pattern = fc.name_parse(reinterpret_cast<const FcChar8*>("sans-serif"))) {
    fc.pattern_add_string(pattern, FC_LANG, fc_text(language));
    fc.config_substitute(config, pattern, FcMatchPattern);
    fc.default_substitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = fc.font_match(config, pattern, &result)) {
      found = covering_face(fc, match, language);
      fc.pattern_destroy(match);
    }
    fc.pattern_destroy(pattern);
  }
  fc.config_destroy(config);
  return found;
}

#else

std::optional<FontFileRef> find_system_font_for_language(const std::string& /*language*/) {
  return std::nullopt;
}

#endif
