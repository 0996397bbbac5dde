// The learned phrases as the typing path reads them, held in memory by the store's reader until the file
// changes. A phonetic-symbol key asks for the phrases under hundreds of keys; the held phrases answer them in
// microseconds. The view is read whole once per data version and answers exactly what the statements over the
// file answer: per key its five strongest phrases (learn count, then last update, then the order the keys were
// stored in).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userdata/custom_entry.h"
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

  // No search key names a stored phrase.
  bool empty() const { return groups_.empty(); }

  // Per key in order its strongest phrases, each phrase once over all keys; an error when a phrase under an
  // asked key does not decode.
  std::expected<std::vector<LearnedPhraseRow>, SqliteError> rows_matching_any(
      const std::vector<CustomSearchKey>& keys) const;

  // The same for keys of one family and form given by their texts.
  std::expected<std::vector<LearnedPhraseRow>, SqliteError> rows_under_keys(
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
  struct Group {
    std::uint32_t key_offset = 0;  // family, NUL, form, NUL, key text in `text_`
    std::uint32_t key_length = 0;
    std::uint32_t first = 0;  // into `picks_`
    std::uint32_t count = 0;
    std::uint32_t member_first = 0;  // into `members_`
    std::uint32_t member_count = 0;
    bool broken = false;
  };
  std::string_view key_of(const Group& group) const {
    return std::string_view(text_).substr(group.key_offset, group.key_length);
  }
  const Group* find(std::string_view key) const;
  // Adds the phrases of the group of `key` (family, NUL, form, NUL, text) not yet in `rows`; false when one of
  // them does not decode.
  bool add_rows_of(std::string_view key, std::vector<LearnedPhraseRow>& rows) const;

  std::size_t rows_per_key_ = 0;
  std::vector<LearnedPhraseRow> phrases_;
  std::string text_;
  std::vector<Group> groups_;
  std::vector<std::uint32_t> picks_;  // phrase indices, strongest first per group
  std::vector<std::uint32_t> members_;  // every phrase of each group, in the order its keys were stored
  // Per phrase: its strength (0 the strongest; equal for equal learn count and update time), whether it decodes,
  // and its groups, ascending (so by family, form and key text).
  std::vector<std::uint32_t> strength_;
  std::vector<std::uint8_t> broken_;
  std::vector<std::uint32_t> phrase_group_start_;
  std::vector<std::uint32_t> phrase_groups_;
  // Open addressing over the groups: 1 + the group's index, 0 for a free slot.
  std::vector<std::uint32_t> slots_;
};

// The view a reader holds, with the data version it was read at.
struct HeldLearnedView {
  std::int64_t data_version = -1;
  read_round::VersionCheck version_check;
  std::optional<LearnedView> view;
};

// The reader's view, read again first when the file changed since it was read.
std::expected<const LearnedView*, SqliteError> current_view(Connection& reader, std::size_t rows_per_key);

}  // namespace palvo::userdata::learned_phrases
