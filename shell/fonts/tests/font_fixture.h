// A font system of the tests: installed faces, font files told apart by their first line, a scratch folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::fonts::testing {

// Weight 0 stands for a regular face. Whatever follows widthChanged starts empty; a test that
// needs a path sets `file` afterwards.
inline platform::FaceRecord face(std::string postScript, std::string family, std::string style, double weight = 0,
                                 bool slanted = false, bool widthChanged = false) {
  return {std::move(postScript), std::move(family), std::move(style), weight, slanted, widthChanged, {}};
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "palvo-fonts-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, and it creates the folder
    // under the resulting unique name.
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    // Taking the error code keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written before
    // the path is returned.
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace palvo::shell::fonts::testing
