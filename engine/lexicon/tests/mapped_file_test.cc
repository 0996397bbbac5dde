/*
 * Checks that a file opened for reading is exposed as bytes with its exact size, that opening
 * fails with the right kind and wording, and that lexicon errors give exact display texts. The
 * mapping tests put real files into a per-process temporary directory, open them by path and look
 * at either the mapped bytes or the error. The error-text tests need no files and compare whole
 * strings, so a change in wording fails here.
 */
#include "engine/lexicon/mapped_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/lexicon/lexicon_error.h"

namespace palvo::lexicon {
namespace {

namespace fs = std::filesystem;

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory;
    // tests within one process reuse the name, since TearDown removes it after each.
    dir_ = fs::temp_directory_path() / ("palvo-mapped-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a reader.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  fs::path dir_;
};

TEST_F(MappedFileTest, MapsTheWholeFileReadOnly) {
  // The length 6 is needed because of the NUL inside: without it the string would end after
  // "PKDB".
  const std::string path = write("dictionary.bin", std::string("PKDB\0\x06", 6));
  auto file = MappedFile::open_readonly(path);
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->size(), 6u);
  EXPECT_EQ(file->bytes()[0], 'P');
  EXPECT_EQ(file->bytes()[5], 6);
  MappedFile moved = std::move(*file);
  EXPECT_EQ(moved.size(), 6u);
  // Reading the moved-from object is intended: it must report size 0 rather than keep describing
  // bytes now held by moved.
  EXPECT_EQ(file->size(), 0u);
}

TEST_F(MappedFileTest, EmptyFileIsNotMapped) {
  auto file = MappedFile::open_readonly(write("empty.fst", ""));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size(), 0u);
  EXPECT_TRUE(file->bytes().empty());
}

TEST_F(MappedFileTest, FailuresCarryTheirTexts) {
  const std::string missing = (dir_ / "association.bin").string();
  auto file = MappedFile::open_readonly(missing);
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().kind(), MmapErrorKind::Open);
  EXPECT_EQ(file.error().text(), "open `" + missing + "`: No such file or directory (os error 2)");
  // The lexicon wraps it, so the path stands twice.
  EXPECT_EQ(LexiconError::mmap(missing, file.error()).text,
            "mmap `" + missing + "`: open `" + missing + "`: No such file or directory (os error 2)");

  // Opening a directory for reading succeeds on POSIX, so the refusal comes after the open and has
  // kind Map, not Open.
  auto directory = MappedFile::open_readonly(dir_.string());
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().kind(), MmapErrorKind::Map);
  EXPECT_EQ(directory.error().text(), "mmap `" + dir_.string() + "`: not a regular file");

  // A FIFO with no writer must neither block the open nor be mapped.
  const std::string fifo = (dir_ / "syllables.fst").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto pipe = MappedFile::open_readonly(fifo);
  ASSERT_FALSE(pipe.has_value());
  EXPECT_EQ(pipe.error().text(), "mmap `" + fifo + "`: not a regular file");
}

TEST(LexiconErrorText, KindsAndDisplayTexts) {
  struct Case {
    LexiconError error;
    LexiconErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {LexiconError::path_contains_nul(std::string("/a\0b", 4)), LexiconErrorKind::PathContainsNul,
       std::string("path `/a\0b` contains a NUL byte", 31)},
      {LexiconError::path_not_absolute(""), LexiconErrorKind::PathNotAbsolute, "path `` is not absolute"},
      {LexiconError::path_not_absolute("rel/\xFF.fst"), LexiconErrorKind::PathNotAbsolute,
       "path `rel/\xEF\xBF\xBD.fst` is not absolute"},
      {LexiconError::not_initialized(), LexiconErrorKind::NotInitialized, "not initialized — call install before search"},
      {LexiconError::invalid_binary_format("x"), LexiconErrorKind::InvalidBinaryFormat, "invalid binary format: x"},
      {LexiconError::internal("install: state lock poisoned"), LexiconErrorKind::Internal,
       "internal lexicon error: install: state lock poisoned"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind, c.kind);
    EXPECT_EQ(c.error.text, c.text);
  }
  // The two bytes E8 87 begin a three-byte character that "/" cuts short. Each of them becomes its
  // own U+FFFD, not one for the pair, and the valid characters around them stay as they are.
  EXPECT_EQ(display_path("/臺灣/\xE8\x87/a"), "/臺灣/\xEF\xBF\xBD\xEF\xBF\xBD/a");
}

}  // namespace
}  // namespace palvo::lexicon
