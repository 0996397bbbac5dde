#pragma once
// The types exchanged at the composing engine's entry: the sixteen intents, the remembered candidate listing,
// what a mutating intent produced, and the engine's error.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "composing.pb.h"
#include "engine/composing/engine_state.h"
#include "engine/composing/records.h"
#include "engine/ranking/context.h"

namespace palvo::composing {

enum class CommitScript : std::uint8_t { Lead, Other, Hanji, Roman };
enum class CaretDirection : std::uint8_t { Left, Right, Start, End };

struct ContinuousPick {
  std::string canonical_text;
  std::string association_tl;
  std::optional<std::string> hanji;
  std::size_t consumed_bytes = 0;
  std::uint8_t syllable_count = 0;  // saturated at 255
  std::optional<CommitScript> script;
  std::string roman;
  friend bool operator==(const ContinuousPick&, const ContinuousPick&) = default;
};

// A fetch's context of the previous word with what it was made of: the word, the dictionary its continuations
// were looked up in and the user's continuations of it.
struct KeptContext {
  std::string word;
  std::string reading;
  std::weak_ptr<const void> dictionary;
  std::vector<std::pair<std::string, std::string>> typed;
  std::shared_ptr<const ranking::context::ContextRanks> ranks;
};

namespace intent {
struct Start { std::string text; };
struct Append { std::string ch; };
struct AppendHyphen {};
struct DeleteBackward {};
struct CommitRaw {};
struct CommitPreeditThenInsertExternal { std::string text; };
struct ConfirmCompositionThenInsert {
  std::optional<ContinuousPick> candidate;
  std::string text;
  bool auto_space_enabled = false;
  bool candidate_spacing_enabled = false;
};
struct Reset {};
struct FetchAtPos {
  std::int64_t now_ms = 0;
  bool literal_roman_candidate_disabled = false;
  UserRows user_rows;
  std::shared_ptr<const ranking::context::ContextRanks> context;  // none: no context
  // The candidates are left as they are listed (`ListingAnswer::unbuilt`), for a caller that may list again.
  bool cells_deferred = false;
  // The preedit of the listed composition, when a listing of the same snapshot made it before: a fetch lists
  // twice once the stores know a listed word.
  std::optional<engine::ComposingResponse::Preedit> preedit;
};
struct CommitContinuous { ContinuousPick pick; };
struct CommitPrediction {
  std::optional<CommitScript> script;
  std::string roman;
  std::string hanji;
  std::string canonical_tl;
};
struct TelexKey { std::string key; };
struct TpsKey { std::string key; };
struct MoveCaret { std::optional<CaretDirection> direction; };
struct CommitAsShown {};
struct CommitAsTyped {};
}  // namespace intent

// In declaration order; the index is the variant number.
using Intent = std::variant<intent::Start, intent::Append, intent::AppendHyphen, intent::DeleteBackward,
                            intent::CommitRaw, intent::CommitPreeditThenInsertExternal,
                            intent::ConfirmCompositionThenInsert, intent::Reset, intent::FetchAtPos,
                            intent::CommitContinuous, intent::CommitPrediction, intent::TelexKey, intent::TpsKey,
                            intent::MoveCaret, intent::CommitAsShown, intent::CommitAsTyped>;

// The composition a candidate listing was built for.
struct ListingBasis {
  std::optional<WordListStart> start;
  std::string buffer;
  std::vector<NailedSegment> nailed;
  friend bool operator==(const ListingBasis&, const ListingBasis&) = default;
};

struct ListedAbbreviation {
  std::uint32_t span_end = 0;
  std::string display;
  std::string canonical_tl;
  friend bool operator==(const ListedAbbreviation&, const ListedAbbreviation&) = default;
};

struct ListedAbbreviations {
  ListingBasis basis;
  std::vector<ListedAbbreviation> entries;
  friend bool operator==(const ListedAbbreviations&, const ListedAbbreviations&) = default;
};

// What a commit used, for the frequency and learned-phrase stores.
struct Usage {
  std::string hanji;
  std::string canonical_tl;
  std::optional<std::string> learned_text;
  bool listed = false;
};

struct Applied {
  engine::ComposingResponse response;
  std::optional<lexicon::LearnedEntry> learned;
  std::optional<Usage> usage;
};

enum class ComposingErrorKind : std::uint8_t {
  MissingMethod,  // "composing request missing method"
  Invariant,      // a refused request; nothing changed
  Internal,       // a fault inside the engine; the composition was reset
};

struct ComposingError {
  ComposingErrorKind kind;
  std::string text;

  static ComposingError missing_method();
  static ComposingError too_long(std::size_t chars);
  static ComposingError internal(std::string_view what);
};

// A copy of the engine for a listing query.
struct EngineSnapshot {
  std::optional<ListedAbbreviations> listed;
  std::optional<EngineState> state;
};

}  // namespace palvo::composing
