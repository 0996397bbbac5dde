/*
 * Walks one in-memory file tree through planting, reading, failing, writing and removing, and
 * checks the results and error texts a caller would get from the disk. The steps share that tree,
 * so each relies on what the earlier ones left in it.
 */
#include <gtest/gtest.h>

#include "shell/platform/testing/memory_files.h"

namespace palvo::shell::platform {
namespace {

TEST(MemoryFiles, BehavesAsTheLocalFilesDo) {
  testing::MemoryFiles files;
  files.add_file("/home/a/words.csv", "tâi,臺\n");
  files.add_special("/home/a/pipe");
  ASSERT_TRUE(files.create_directories("/home/a/.local/share/palvo"));
  EXPECT_TRUE(files.is_directory("/home/a/.local/share"));

  // The UTF-8 content is longer than three bytes, so a size of 3 shows that the limit truncates
  // the read instead of failing it.
  EXPECT_EQ(files.read_regular("/home/a/words.csv", 3)->size(), 3u) << "reads stop at the limit";
  EXPECT_EQ(files.read_regular("/home/a/pipe", 10).error(), "not a regular file");
  EXPECT_EQ(files.read_regular("/home/a/.local", 10).error(), "not a regular file");
  EXPECT_EQ(files.read_regular("/home/a/missing", 10).error(), "No such file or directory");
  files.fail("/home/a/words.csv", "Permission denied");
  EXPECT_EQ(files.read_regular("/home/a/words.csv", 10).error(), "Permission denied");

  const std::vector<std::uint8_t> bytes{1, 2};
  ASSERT_TRUE(files.write_atomically("/home/a/.local/share/palvo/x", bytes));
  ASSERT_TRUE(files.remove_all("/home/a/.local/share/palvo"));
  // Removal takes the file below the directory with it but leaves the parent.
  EXPECT_FALSE(files.content("/home/a/.local/share/palvo/x"));
  EXPECT_FALSE(files.is_directory("/home/a/.local/share/palvo"));
  EXPECT_TRUE(files.is_directory("/home/a/.local/share"));
}

}  // namespace
}  // namespace palvo::shell::platform
