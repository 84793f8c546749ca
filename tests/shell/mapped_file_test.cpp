// The font file reader the program uses: every byte as in the file, and the
// same failures as a whole read.

#include "shell/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class MapWholeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("tessavo_map_whole_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path write(const std::string& name, const std::vector<unsigned char>& content) const {
    const auto path = dir / name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
  }

  std::filesystem::path dir;
};

TEST_F(MapWholeFile, GivesEveryByteAndOutlivesTheFile) {
  std::vector<unsigned char> content(100'000);
  // 7919 is odd, so each run of 256 bytes holds every value once, starting 0, 239, 222; a shifted
  // or missing byte shows up.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>((i * 7919) % 256);
  const auto path = write("font.ttc", content);

  std::optional<FontBytes> mapped = map_whole_file(path.string());
  ASSERT_TRUE(mapped);
  // Taken before the reset below, so from then on the copy alone must keep the bytes readable.
  const FontBytes copy = *mapped;
  mapped.reset();
  // The mapping stays valid through any copy, also once the file is gone.
  std::filesystem::remove(path);
  EXPECT_EQ(copy, FontBytes(content));
  // The file's name is already gone here, so the pages have to come back without opening the path
  // again.
  copy.release_pages();
  EXPECT_EQ(copy, FontBytes(content)) << "released pages are read again";

  // An empty file is a success with no bytes, unlike the failures below, which give no value.
  EXPECT_EQ(map_whole_file(write("empty.ttf", {}).string()), FontBytes{});
}

TEST_F(MapWholeFile, FailsForMissingFilesAndDirectories) {
  EXPECT_FALSE(map_whole_file((dir / "missing.ttc").string()).has_value());
  EXPECT_FALSE(map_whole_file(dir.string()).has_value());
  EXPECT_FALSE(map_whole_file("").has_value());
}

}  // namespace
