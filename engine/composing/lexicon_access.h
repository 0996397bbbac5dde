#pragma once
// How the composing engine reaches the installed dictionary: a view of the three parts it reads, lent for
// the length of one call under the lexicon's read lock. The installed lexicon is the default source; tests
// hand in dictionaries of their own.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/composing/commit_text.h"
#include "engine/composing/kept_rows.h"
#include "engine/composing/lattice.h"
#include "engine/composing/syllable_lookup.h"
#include "engine/composing/walk.h"
#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/short_keys.h"
#include "engine/phonetics/custom_search.h"
#include "engine/phonetics/display.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/ranked_pool.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::composing {

// Answers that depend only on the installed dictionary, lent from one call to the next: a keystroke looks at
// nearly the same buffer as the one before it.
struct LookupMemo {
  SyllableAnswers syllables;
  continuous::walk::EdgeMemo edges;
  // The user's rows of the conversion's edge keys and words, kept while the stores answer the same.
  conversion::KeptEdgeRows edge_rows;
  conversion::KeptWordRows word_rows;

  // The continuous keys of a listed buffer, kept for the next listing (a fetch lists twice once the stores know a
  // listed word) and built from the last buffer's as far as the two begin the same
  // (`shadow::keys::continuous_keys_after`).
  const shadow::keys::ContinuousKeys& continuous_keys(std::string_view buffer, std::uint8_t mode,
                                                      const SyllableLookup& inventory);
  // `shadow::keys::whole_buffer_span_key` of the last buffer asked for, with and without the one-syllable pins of
  // `inventory` (the memo's own dictionary's): a listing asks it in several steps, and a fetch lists twice.
  // Valid until the next call.
  const std::optional<shadow::keys::SpanKey>& whole_buffer_key(std::string_view buffer, std::uint8_t mode,
                                                               const SyllableLookup* inventory);

  // The continuous keys of the conversion's head, built from the last head's as far as the two begin the same
  // (`shadow::keys::continuous_keys_after`): each closing key built the lattice and keys of the whole head again.
  // Valid until the next call.
  const shadow::keys::ContinuousKeys& conversion_keys(std::string_view head, const SyllableLookup& inventory);

  // `canonical_tl_form` of the last lead's reading: a fetch's two listings mostly lead with the same words, and
  // a phrase's reading is long; the forms of its syllables are kept for the next key's lead. Valid until the next
  // call.
  const std::string& lead_canonical(std::string_view roman, std::uint8_t mode);

  // Which positions of a phonetic-symbol buffer's shadow a run of syllables reaches
  // (`shadow::lattice::reachable_positions`), taken from the last shadow asked for as far as it begins the same,
  // with its syllable steps: each keystroke asked it of the whole buffer again.
  std::vector<bool> reachable_tps_positions(const shadow::lattice::ShadowLattice& shadow,
                                            const SyllableLookup& inventory);

  // Records a look-up admits, remembered for the most recent keys: phrases begin with the same few initials, and
  // each of those reaches hundreds of readings. They are de-duplicated as `dedupe_records` does under the
  // context's khinsiann setting, and follow key, filter, pin and that setting.
  // The records the partial-prefix fetch admits under `key`; for a key the short-key table covers, taken from
  // its ids when no tone pin applies (the same records in the same order, without streaming the index).
  const std::vector<lexicon::continuous::AdmittedRecord>& partial_prefix_records(
      std::string_view key, const lexicon::continuous::ContinuousFetchCtx& ctx);
  // The records an abbreviation key (such as "tl-abbrev:ts") finds under the filter; from the short-key table's
  // ids when it holds the key.
  const std::vector<lexicon::continuous::AdmittedRecord>& abbreviation_records(
      std::string_view key, const lexicon::continuous::ContinuousFetchCtx& ctx);
  // The same records with the order they take when nothing is stored for them (worked out by the first pool
  // over them), kept for the latest `kPlainOrders` answers. Both stay valid until the next call.
  struct OrderedRecords {
    const std::vector<lexicon::continuous::AdmittedRecord>& records;
    lexicon::continuous::candidate::PlainOrder& plain;
  };
  OrderedRecords ordered_partial_prefix_records(std::string_view key,
                                                const lexicon::continuous::ContinuousFetchCtx& ctx);
  OrderedRecords ordered_abbreviation_records(std::string_view key,
                                              const lexicon::continuous::ContinuousFetchCtx& ctx);

  // The records the exact step finds under a span key (`exact_records_for_key`: they follow key, barriers, filter
  // and pin alone), kept for the span keys of the last listings: a fetch lists twice once the stores know a listed
  // word, and the second listing looked every key up again. Forgotten all at once past kKeptExactKeys answers; an
  // answer stays valid until the next call.
  const std::vector<lexicon::continuous::AdmittedRecord>& exact_records(
      std::string_view key, std::span<const std::uint32_t> barriers, std::uint32_t filter_mask,
      const lexicon::continuous::TonePin& pin, const lexicon::continuous::ContinuousFetchCtx& ctx);

  // The syllable conversions of the look-ups so far: each keystroke's look-up meets hundreds of readings, and
  // converting their syllables to phonetic symbols again each time was most of a symbol keystroke. Forgotten
  // all at once past kKeptSyllables.
  lexicon::continuous::forms::SyllableForms& syllable_forms();

  // The search keys `derive_custom_search_keys` gives a custom entry's reading: the listings of a short key meet
  // the same entries on every keystroke, and deriving their keys again was most of such a keystroke. Forgotten
  // all at once past kKeptSearchKeys readings.
  const std::vector<phonetics::custom_search::CustomSearchKey>& custom_search_keys(const std::string& roman);

  // The readings custom entries are matched under (`forms::custom_entry_reading`), kept as the search keys are.
  lexicon::continuous::forms::CustomReadings custom_readings;
  // The shown form of the last buffer a preedit was made of.
  derived::DisplayMemo display_forms;
  // `custom_initials` of a custom entry's reading in a family (0 TL, 1 POJ, 2 TPS), kept as
  // `custom_search_keys` are.
  const std::string& custom_initials(const std::string& roman, std::uint8_t family);

  // Bounds: keys, and records over all keys (a record takes about a hundred bytes); syllables (a few hundred
  // bytes each). Past the first two an answer is not dropped but kept as the ids of its records (four bytes a
  // record), up to kCompactKeys answers and kCompactIds ids: a short key reaches hundreds of records and the
  // keys of a day's typing did not fit the full bound, so they were looked up again and again; records made
  // again from kept ids skip the index, the short-key table, the refused records and the de-duplication.
  static constexpr std::size_t kRememberedKeys = 1024;
  static constexpr std::size_t kRememberedRecords = 32768;
  static constexpr std::size_t kCompactKeys = 8192;
  static constexpr std::size_t kCompactIds = 262144;
  static constexpr std::size_t kKeptSyllables = 8192;
  static constexpr std::size_t kKeptSearchKeys = 4096;
  static constexpr std::size_t kKeptExactKeys = 64;
  // The latest answers keep the plain order of their records (a fetch's two listings, and the keystrokes after,
  // list the same keys again); older ones drop it, and a pool over them works it out again.
  static constexpr std::size_t kPlainOrders = 512;

  // How many answers were made again from kept ids (for tests).
  std::size_t answers_from_ids() const { return answers_from_ids_; }

  // The installed lexicon's precomputed short-key answers, when it has them; they live as long as the state the
  // memo belongs to.
  const lexicon::short_keys::ShortKeyTable* short_keys = nullptr;

  LookupMemo() = default;
  LookupMemo(std::size_t remembered_keys, std::size_t remembered_records, std::size_t compact_keys = kCompactKeys,
             std::size_t compact_ids = kCompactIds)
      : remembered_keys_(remembered_keys),
        remembered_records_bound_(remembered_records),
        compact_keys_(compact_keys),
        compact_ids_bound_(compact_ids) {}

 private:
  enum class RecordsKind : std::uint8_t { PartialPrefix, Abbreviation };
  struct Remembered {
    RecordsKind kind;
    std::string key;
    std::uint32_t filter_mask = 0;
    lexicon::continuous::TonePin pin;
    bool khinsiann = false;
    std::vector<lexicon::continuous::AdmittedRecord> records;  // while in `remembered_`
    std::vector<std::uint32_t> ids;                            // while in `compact_`: the records' ids, in order
    bool compact = false;
    std::unique_ptr<lexicon::continuous::candidate::PlainOrder> plain;  // for the latest answers
  };
  static std::string remembered_key(RecordsKind kind, std::string_view key);
  Remembered& remembered(
      RecordsKind kind, std::string_view key, const lexicon::continuous::TonePin& pin,
      const lexicon::continuous::ContinuousFetchCtx& ctx,
      const std::function<std::vector<lexicon::continuous::AdmittedRecord>()>& find);
  void keep_within_bounds();
  // The front answer, the plain order of the one that has just passed `kPlainOrders` dropped.
  Remembered& brought_to_front();
  // An answer's records with its plain order, an empty one when it has none.
  static OrderedRecords ordered(Remembered& r);
  std::list<Remembered> remembered_;  // most recent first, with their records
  std::list<Remembered> compact_;     // most recent first, with their ids only
  // Kind and key text → the entries under them (one per filter, pin and setting asked for), in either list.
  std::unordered_multimap<std::string, std::list<Remembered>::iterator> remembered_index_;
  std::size_t remembered_records_ = 0;
  std::size_t compact_ids_ = 0;
  std::size_t answers_from_ids_ = 0;
  std::size_t remembered_keys_ = kRememberedKeys;
  std::size_t remembered_records_bound_ = kRememberedRecords;
  std::size_t compact_keys_ = kCompactKeys;
  std::size_t compact_ids_bound_ = kCompactIds;

  lexicon::continuous::forms::SyllableForms syllable_forms_;
  std::unordered_map<std::string, std::vector<phonetics::custom_search::CustomSearchKey>> search_keys_;
  std::unordered_map<std::string, std::string> initials_[3];  // tl, poj, tps

  struct ExactAnswer {
    std::uint32_t filter_mask = 0;
    lexicon::continuous::TonePin pin;
    std::vector<lexicon::continuous::AdmittedRecord> records;
  };
  // Key text and barriers → the answers under them (one per filter and pin asked for).
  std::unordered_multimap<std::string, ExactAnswer> exact_;

  shadow::keys::KeysTrail listing_keys_;
  struct LastWholeKey {
    bool filled = false;
    std::string buffer;
    std::uint8_t mode = 0;
    std::optional<shadow::keys::SpanKey> key;
    bool same_unpinned = false;  // the key is the other kind's too
  };
  LastWholeKey whole_keys_[2];  // without, with the inventory's pins
  // One buffer's keys, its lattice steps and where its keys end (a few kilobytes for the longest composition).
  shadow::keys::KeysTrail conversion_keys_;

  struct LastReach {
    bool filled = false;
    std::string text;
    std::vector<std::size_t> barriers;
    std::vector<bool> reached;
    syllabifier::StepTrail steps;
  };
  LastReach last_reach_;
  struct LastLead {
    bool filled = false;
    std::uint8_t mode = 0;
    std::string roman;
    std::string canonical;
    phonetics::display_rewrite::CanonicalTokens tokens;  // a lead grows by a word a key: its syllables recur
  };
  LastLead last_lead_;
};

struct LexiconView {
  const lexicon::CandidateIndex* index = nullptr;                          // may be absent
  const lexicon::dictionary_reader::DictionaryReader* reader = nullptr;  // may be absent
  const SyllableLookup* syllables = nullptr;                              // may be absent
  LookupMemo* memo = nullptr;  // absent for tests' dictionaries and while another call holds it
};

class LexiconAccess {
 public:
  virtual ~LexiconAccess() = default;
  // Calls `use` with the view while the dictionary stays valid; false (and no call) when nothing is installed.
  virtual bool with_lexicon(const std::function<void(const LexiconView&)>& use) const = 0;
};

// The process-wide installed lexicon, read under its read lock. It keeps one memo for the installed state and
// lends it to one call at a time; a new install starts a new memo.
class InstalledLexicon final : public LexiconAccess {
 public:
  bool with_lexicon(const std::function<void(const LexiconView&)>& use) const override;
  static const InstalledLexicon& instance();

 private:
  mutable std::atomic<bool> memo_lent_{false};
  // Touched only by the call that holds the memo:
  mutable std::weak_ptr<const lexicon::handle::EngineState> memo_owner_;
  mutable std::unique_ptr<LookupMemo> memo_;
};

}  // namespace palvo::composing
