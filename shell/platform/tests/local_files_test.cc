/*
 * Runs LocalFiles against the real disk, in a fresh temporary folder for each test that is deleted
 * afterwards. The tests cover read limits, refusal of what is not a regular file, folder
 * permissions, whole-file replacement and repeated removal.
 */
#include "shell/platform/local_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace palvo::shell::platform {
namespace {

class LocalFilesTest : public ::testing::Test {
 protected:
  LocalFilesTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "palvo-files-XXXXXX").string();
    // mkdtemp fills in the X's in place and returns a pointer into `pattern`; the assignment
    // copies the path before that string goes away.
    root_ = ::mkdtemp(pattern.data());
  }
  ~LocalFilesTest() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  LocalFiles files_;
};

TEST_F(LocalFilesTest, ReadsStopAtTheLimitAndRefuseWhatIsNotAFile) {
  const auto path = root_ / "ten";
  std::ofstream(path) << "0123456789";
  struct Case {
    std::uint64_t limit;
    std::size_t got;
  };
  // The limits fall at zero, below, exactly at and above the 10 bytes stored; reaching a limit is
  // not an error.
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{10, 10}, Case{11, 10}}) {
    auto bytes = files_.read_regular(path, c.limit);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes->size(), c.got) << c.limit;
  }
  EXPECT_EQ(files_.read_regular(root_, 10).error(), "not a regular file");
  EXPECT_EQ(files_.read_regular(root_ / "none", 10).error(), "No such file or directory");
  // A plain blocking open of a FIFO with no writer would hang, so this also checks that the read
  // returns.
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(files_.read_regular(root_ / "fifo", 10).error(), "not a regular file");
}

TEST_F(LocalFilesTest, FoldersAreMadePrivateAndWritesReplaceWhole) {
  const auto folder = root_ / "a" / "b" / "palvo";
  ASSERT_TRUE(files_.create_directories(folder));
  ASSERT_TRUE(files_.create_directories(folder)) << "an existing folder is fine";
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions: owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  std::ofstream(root_ / "plain") << "x";
  EXPECT_FALSE(files_.create_directories(root_ / "plain" / "below")) << "a file is in the way";

  const auto target = folder / "data";
  const std::vector<std::uint8_t> first{1, 2, 3}, second{4};
  ASSERT_TRUE(files_.write_atomically(target, first));
  ASSERT_TRUE(files_.write_atomically(target, second));
  EXPECT_EQ(*files_.read_regular(target, 100), second);
  // The folder must hold just `data` after two writes.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file is left";

  ASSERT_TRUE(files_.remove_all(root_ / "a"));
  EXPECT_FALSE(files_.is_directory(root_ / "a"));
  EXPECT_TRUE(files_.remove_all(root_ / "a")) << "a missing path is fine";
}

}  // namespace
}  // namespace palvo::shell::platform
