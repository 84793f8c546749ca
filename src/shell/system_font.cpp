// The platform's font service: fontconfig on Linux. It is asked for its best
// sans-serif face for a language, and the answer counts only when that face
// really covers the language, since fontconfig always returns some font.

#include "shell/system_font.h"

#ifdef TESSAVO_USE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#ifdef TESSAVO_USE_FONTCONFIG

namespace {

const FcChar8* fc_text(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

std::optional<FontFileRef> covering_face(FcPattern* match, const std::string& language) {
  FcLangSet* languages = nullptr;
  if (FcPatternGetLangSet(match, FC_LANG, 0, &languages) != FcResultMatch ||
      FcLangSetHasLang(languages, fc_text(language)) != FcLangEqual) {
    return std::nullopt;
  }
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return std::nullopt;
  int index = 0;
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  return FontFileRef{reinterpret_cast<const char*>(file), index};
}

}  // namespace

std::optional<FontFileRef> find_system_font_for_language(const std::string& language) {
  // A configuration of our own, destroyed afterwards, so that fontconfig's
  // font list does not stay in memory for the rest of the run.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return std::nullopt;

  std::optional<FontFileRef> found;
  if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"))) {
    FcPatternAddString(pattern, FC_LANG, fc_text(language));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      found = covering_face(match, language);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return found;
}

#else

std::optional<FontFileRef> find_system_font_for_language(const std::string& /*language*/) { return std::nullopt; }

#endif
