// The learned phrases as the typing path reads them, held in memory by the store's reader. A phonetic-symbol key
// asks for the phrases under hundreds of keys; the held phrases answer them in microseconds. The view is read
// whole once, then kept current by reading again only the phrases the change log names, and answers exactly
// what the statements over the file answer: per key its five strongest phrases (learn count, then last update,
// then the order the keys were stored in).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/common/hash.h"
#include "engine/userdata/change_log.h"
#include "engine/userdata/custom_entry.h"
#include "engine/userdata/keyed_memo.h"
#include "engine/userdata/learned_phrases.h"
#include "engine/userdata/read_round.h"
#include "engine/userdata/sqlite.h"

namespace palvo::userdata::learned_phrases {

class LearnedView {
 public:
  // Reads every search key with its phrase on the reader. Keys whose family, form or text is not text are left
  // out (no look-up meets them); a look-up fails, as the statement does, when a phrase it would return does not
  // decode.
  static std::expected<LearnedView, SqliteError> load(Connection& reader, std::size_t rows_per_key);

  // Past this many phrases read again at once, the phrases are read whole instead.
  static constexpr std::size_t kMaxPatchedPhrases = 1024;

  // Reads the phrases of the ids again (the change log named them) with their keys.
  std::expected<void, SqliteError> patch(Connection& reader, std::span<const std::int64_t> ids);

  // No search key names a stored phrase.
  bool empty() const { return groups_.empty(); }

  // Per key in order its strongest phrases, each phrase once over all keys; an error when a phrase under an
  // asked key does not decode.
  std::expected<std::vector<LearnedPhraseRow>, SqliteError> rows_matching_any(
      const std::vector<CustomSearchKey>& keys) const;

  // The same for keys of one family and form given by their texts.
  std::expected<std::vector<LearnedPhraseRow>, SqliteError> rows_under_keys(
      std::string_view family, std::string_view form, const std::vector<std::string>& keys) const;

  // The same key by key with the phrases' ids; a key's list is nothing when one of its phrases does not decode.
  std::vector<std::optional<std::vector<KeyedLearnedRow>>> rows_under_each_key(
      std::string_view family, std::string_view form, const std::vector<std::string>& keys) const;

  // The phrases under the untoned key (`family`, "notone", `key`), each paired with every key of its own in
  // `toned_form` (per phrase by key text), strongest first with ties in stored order: of the first `limit` pairs,
  // those whose toned key `agrees`, each phrase once; an error when one of those does not decode.
  std::expected<std::vector<LearnedPhraseRow>, SqliteError> untoned_rows(
      std::string_view family, std::string_view key, std::string_view toned_form, std::size_t limit,
      const std::function<bool(std::string_view)>& agrees) const;

  std::size_t rows_per_key() const { return rows_per_key_; }
  std::size_t held_bytes() const;

 private:
  struct Phrase {
    LearnedPhraseRow row;
    keyed_memo::SortValue learn_count;
    keyed_memo::SortValue updated_at;
    bool broken = false;
    // Its keys (family, NUL, form, NUL, key text) as held by `groups_`, ascending: a group lives while a phrase
    // is among its members.
    std::vector<const std::string*> keys;
  };
  struct Member {
    std::int64_t rowid = 0;  // of the key row: the statement walks a key's rows in this order
    std::int64_t phrase = 0;
  };
  struct Group {
    std::vector<Member> members;     // by rowid
    std::vector<std::int64_t> picks;  // the strongest, at most rows_per_key
    bool broken = false;              // a pick does not decode
  };

  // Below 0 when phrase `a` ranks before `b` in the look-up's order, 0 on a tie.
  static int rank(const Phrase& a, const Phrase& b);
  static void read_phrase(const Statement& statement, int first, Phrase& phrase);
  const Group* find(std::string_view key) const;
  void add_key(std::int64_t id, std::string key, std::int64_t rowid);
  static void sort_keys(Phrase& phrase);
  void pick(Group& group);
  // Adds the phrases of the group of `key` (family, NUL, form, NUL, text) not yet in `rows`; false when one of
  // them does not decode.
  bool add_rows_of(std::string_view key, std::vector<LearnedPhraseRow>& rows) const;

  std::size_t rows_per_key_ = 0;
  std::unordered_map<std::int64_t, Phrase> phrases_;
  common::TextMap<Group> groups_;
};

// The view a reader holds.
using HeldLearnedView = change_log::HeldView<LearnedView>;

// The reader's view, brought up to date first when the file changed since: the phrases the change log names are
// read again, or all of them when the log cannot tell.
std::expected<const LearnedView*, SqliteError> current_view(Connection& reader, std::size_t rows_per_key);

}  // namespace palvo::userdata::learned_phrases
