// A small lexicon written by our own artefact writers into a temporary folder: three words, their index keys and
// the continuations of 臺灣 in the association file.
#pragma once

#include <string>
#include <string_view>

#include "lexicon.pb.h"

namespace palvo::dispatch::testing {

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

struct LexiconFiles {
  std::string trie;
  std::string dictionary;
  std::string association;
  std::string syllables;
};

// Records 1 臺 tâi (kautian), 2 臺灣 tâi-uân (kautian), 3 人 lâng (palvotv). Continuations:
//   "臺灣" 0x01 "tâi-uân": 人 lâng (weight 40, kautian), 話 uē (weight 30, palvotv);
//   "灣": 邊 pinn (weight 5, kautian).
LexiconFiles write_small_lexicon(const TempDir& dir);

engine::LexiconRequest install_request(const LexiconFiles& files);

}  // namespace palvo::dispatch::testing
