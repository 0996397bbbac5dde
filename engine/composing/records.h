#pragma once
// The plain records of a composition: picked words, the cached conversion of the buffer, where a candidate
// listing starts, and the user's rows with the port through which the engine reads them. Every position is a
// byte offset into UTF-8 text on a character boundary.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/ranking/raw_candidate.h"
#include "engine/ranking/score.h"

namespace palvo::composing {

// A word already fixed inside the composition (a pick, or a converted word nailed as shown).
struct NailedSegment {
  std::string shown_text;
  std::string picked_text;
  std::string typed_text;  // the buffer bytes it covered; taking it back restores exactly these
  std::string reading;
  std::optional<std::string> hanji;
  std::uint64_t span_start = 0;  // place in the concatenation of all nailed typed texts
  std::uint64_t span_end = 0;
  bool picked = false;
  std::uint8_t syllable_count = 0;

  friend bool operator==(const NailedSegment&, const NailedSegment&) = default;
};

// One word of the conversion of the buffer.
struct ConvertedSegment {
  std::string text;     // the Han form, else the typed span without spaces
  std::string reading;  // empty for an unmatched stretch and for unconverted pieces
  std::optional<std::string> hanji;
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive; includes the spaces after the last syllable
  std::uint8_t syllable_count = 0;

  friend bool operator==(const ConvertedSegment&, const ConvertedSegment&) = default;
};

struct Conversion {
  std::vector<ConvertedSegment> segments;  // never empty
  std::uint32_t filter_mask = 0xFFFFFFFF;
  bool custom_dictionary_disabled = false;
  bool khinsiann_in_hanji = false;

  friend bool operator==(const Conversion&, const Conversion&) = default;
};

struct ReopenLastNailed {
  friend bool operator==(const ReopenLastNailed&, const ReopenLastNailed&) = default;
};
struct InBuffer {
  std::uint64_t from = 0;
  friend bool operator==(const InBuffer&, const InBuffer&) = default;
};
using WordListStart = std::variant<InBuffer, ReopenLastNailed>;

// The user's rows handed to one candidate query.
struct UserRows {
  ranking::score::FrequencyMap frequency;
  std::vector<lexicon::CustomEntry> custom;
  std::vector<lexicon::LearnedEntry> learned;
};

// What the stored rows of edge keys are read from now: while the marks stay the same, each key's rows do. A
// mark of 0 stands for a source that answers nothing (no store, an empty one, or custom entries turned off).
struct EdgeRowsMarks {
  std::uint64_t custom = 0;
  std::uint64_t learned = 0;
  friend bool operator==(const EdgeRowsMarks&, const EdgeRowsMarks&) = default;
};

// The rows of one edge key alone, each with what tells it apart: an entry found under two keys has the same id
// under both while the marks stay.
struct EdgeKeyRows {
  std::vector<std::pair<std::uint64_t, lexicon::CustomEntry>> custom;
  std::vector<std::pair<std::uint64_t, lexicon::LearnedEntry>> learned;
  bool learned_unreadable = false;  // a look-up of keys that include this one finds no learned entry at all
};

struct EdgeRowsByKey {
  EdgeRowsMarks marks;
  std::vector<EdgeKeyRows> rows;  // one per asked key
};

// Stored frequencies with what they were read under: the mark of the stored rows (while it stays, so do they)
// and the clock, in seconds since the epoch, that stored times ahead of it were held to.
struct MarkedFrequencies {
  ranking::score::FrequencyMap frequency;
  std::uint64_t mark = 0;
  std::int64_t now_s = 0;
};

// How the engine reads the user's stored rows for one request. Implemented outside the engine; every call
// answers at once and never fails (a source that cannot answer contributes nothing).
class ConversionFrequency {
 public:
  virtual ~ConversionFrequency() = default;
  // Custom and learned entries filed under the key texts; the frequency map stays empty.
  virtual UserRows rows_for_edge_keys(const std::vector<std::string>& keys) = 0;
  virtual ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& words) = 0;
  virtual std::int64_t now_ms() = 0;

  // For rows kept from one request to the next; a port without them keeps nothing. Both answer nothing when a
  // source cannot be read now.
  virtual std::optional<EdgeRowsMarks> edge_rows_marks() { return std::nullopt; }
  // `rows_for_edge_keys` key by key: the rows of several keys are the keys' lists in order, each custom entry and
  // each learned entry (by id) once, and no learned entry at all when one of the keys' is unreadable.
  virtual std::optional<EdgeRowsByKey> rows_for_each_edge_key(const std::vector<std::string>& /*keys*/) {
    return std::nullopt;
  }
  // `rows_for_words` with its mark and clock; nothing from a port that keeps no mark or cannot be read now. Both
  // file a word's rows under its learning key (`phonetics::khinsiann::learning_hanji_key`).
  virtual std::optional<MarkedFrequencies> marked_rows_for_words(const std::vector<std::string>& /*words*/) {
    return std::nullopt;
  }
};

}  // namespace palvo::composing
