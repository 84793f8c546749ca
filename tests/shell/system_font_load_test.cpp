// fontconfig is not mapped into the process before the first font search,
// which loads it and answers. A program of its own, so that nothing else
// has loaded it before it looks.

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "shell/system_font.h"

namespace {

bool fontconfig_mapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/libfontconfig.so") != std::string::npos) return true;
  }
  return false;
}

TEST(SystemFont, FontconfigIsLoadedByTheFirstSearchAndNotBefore) {
  EXPECT_FALSE(fontconfig_mapped()) << "libfontconfig is mapped before the first search";
  // The build's own Latin fonts (DejaVu) are installed, so English has a face.
  const auto found = find_system_font_for_language("en");
  ASSERT_TRUE(found.has_value()) << "fontconfig found no face for English";
  EXPECT_TRUE(std::ifstream(found->path).good()) << found->path;
  EXPECT_TRUE(fontconfig_mapped()) << "libfontconfig is not mapped after the search";
}

}  // namespace
