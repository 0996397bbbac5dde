// One typing session against the core, as the input-method framework and the client application together would
// run it: keys become composing requests (the desktop core's key model, simplified), answers become the preedit,
// the candidate list and committed text.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "composing.pb.h"
#include "tools/palvo-type/engine_client.h"
#include "tools/palvo-type/keys.h"

namespace palvo::type {

enum class InputMode { Tl, Poj, Tps };

std::optional<InputMode> parse_input_mode(std::string_view text);  // "tl", "poj", "tps"

struct SessionOptions {
  InputMode mode = InputMode::Tl;
  std::filesystem::path dictionary_dir;                // the four artefacts
  std::optional<std::filesystem::path> user_data_dir;  // none: typing without user data
};

// Where user data lives: $XDG_DATA_HOME/palvo when that is an absolute path, else $HOME/.local/share/palvo.
std::expected<std::filesystem::path, std::string> default_user_data_dir();

// The cells of the latest listing, kept in the arena its answer was parsed into: a listing holds dozens of cells
// of a handful of strings each, and parsing and freeing them one string at a time was a fifth of a keystroke.
class CandidateList {
 public:
  CandidateList();
  std::size_t size() const { return cells_ == nullptr ? 0 : static_cast<std::size_t>(cells_->size()); }
  bool empty() const { return size() == 0; }
  const engine::CandidateMessage& operator[](std::size_t i) const { return cells_->Get(static_cast<int>(i)); }

 private:
  friend class TypeSession;
  void clear();
  // Empties the list and hands out the arena for the next answer.
  google::protobuf::Arena& fresh_arena();

  std::vector<char> first_block_;  // reused by every listing; larger ones grow the arena for a while
  std::unique_ptr<google::protobuf::Arena> arena_;
  const google::protobuf::RepeatedPtrField<engine::CandidateMessage>* cells_ = nullptr;
};

class TypeSession {
 public:
  static constexpr std::size_t kPageSize = 9;

  // Installs the dictionary and, when asked, opens (creating on demand) the user-data directory.
  static std::expected<std::unique_ptr<TypeSession>, std::string> open(const SessionOptions& options);

  // Applies one key; answers the texts it committed into the document, in order.
  std::expected<std::vector<std::string>, std::string> press(const Key& key);

  // Makes the core forget the word committed last, as moving to another document does: the next phrase's
  // candidates are then not ranked as continuations of it.
  std::expected<void, std::string> forget_context();

  bool composing() const { return composing_; }
  const std::string& preedit() const { return preedit_; }
  std::uint32_t caret_utf16() const { return caret_utf16_; }
  const CandidateList& candidates() const { return candidates_; }
  std::size_t highlighted() const { return highlighted_; }
  // Slot keys pick only once the user has moved into the list (arrows or Tab), as in the real key model.
  bool list_open() const { return list_open_; }
  InputMode mode() const { return mode_; }

  // The text a candidate cell shows: Han form with its romanisation, or the romanisation alone.
  static std::string cell_text(const engine::CandidateMessage& candidate);

 private:
  explicit TypeSession(InputMode mode) : mode_(mode) {}

  engine::Request composing_request(engine::ComposingRequest method) const;
  std::expected<engine::ComposingResponse, std::string> send(engine::ComposingRequest method);
  // The same, with the answer parsed into `arena`, which owns it.
  std::expected<const engine::ComposingResponse*, std::string> send(engine::ComposingRequest method,
                                                                    google::protobuf::Arena& arena);
  // Applies an answer's effects; fetches the list again when the answer asks for it.
  std::expected<void, std::string> apply(const engine::ComposingResponse& answer, std::vector<std::string>& out);
  std::expected<void, std::string> fetch();
  std::expected<engine::CommitOutcome, std::string> pick(std::size_t index, std::vector<std::string>& out);
  std::expected<void, std::string> commit_phrase(std::vector<std::string>& out);
  std::expected<void, std::string> commit_then_insert(const std::string& text, std::vector<std::string>& out);
  std::expected<void, std::string> type_text(const std::string& text, std::vector<std::string>& out);

  InputMode mode_;
  EngineClient client_;
  bool composing_ = false;
  std::string preedit_;
  std::uint32_t caret_utf16_ = 0;
  CandidateList candidates_;
  std::size_t highlighted_ = 0;
  bool list_open_ = false;
};

}  // namespace palvo::type
