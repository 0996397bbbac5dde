/*
 * Turns the composing state into the candidates sent back for it. The state decides which text is
 * listed, the dictionary view and the user's rows give raw candidates for it, and these are
 * adjusted to the display settings before they become response cells. Raw candidates wait in the
 * answer's `unbuilt`, so cells can be written at once or by a later call. Writing them empties
 * `unbuilt`, so whatever needs the raw candidates must read them first, and a second build adds
 * nothing.
 */
#include "engine/composing/listing.h"

#include <algorithm>
#include <unordered_set>

#include "engine/composing/assembly.h"
#include "engine/composing/text_utils.h"
#include "engine/lexicon/source_filter.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/input_mode.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"
#include "engine/ranking/sort_key.h"

namespace palvo::composing::listing {

namespace {

using lexicon::continuous::RawCandidate;


// Asks about the configured input only. The listing's `mode` can be TPS without it, when the typed
// text itself is phonetic symbols.
bool is_tps_input(const engine::AppConfig& config) {
  return config.input_mode() == "tps" || config.input_mode() == "TPS";
}

// The main block, Extension A, the supplementary ideographs through Extension G, and the
// compatibility ideographs. Phonetic symbols lie outside these ranges, so a symbol buffer is still
// looked up.
bool is_han(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x3134F) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

bool has_han(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 1;
    if (is_han(text::decode_at(s, i, &n))) return true;
    // Steps at least one byte, so a decode that reports length zero cannot stall the loop.
    i += std::max<std::size_t>(n, 1);
  }
  return false;
}

// Drops rows without Han text or reading. Of rows with the same Han text and an equal reading the
// first stays, so the incoming order decides which one is used.
std::vector<lexicon::LearnedEntry> usable_learned(const std::vector<lexicon::LearnedEntry>& rows) {
  std::vector<lexicon::LearnedEntry> kept;
  for (const auto& row : rows) {
    if (row.hanji.empty() || row.canonical_tl.empty()) continue;
    const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const lexicon::LearnedEntry& k) {
      return k.hanji == row.hanji && phonetics::reading_key::roman_reading_eq(k.canonical_tl, row.canonical_tl);
    });
    if (!repeated) kept.push_back(row);
  }
  return kept;
}

// An empty string and no value are different answers: the first is the explicit choice of no
// separator, the second is given for TPS input and for settings not named here.
std::optional<std::string> separator_of(const engine::AppConfig& config) {
  if (is_tps_input(config)) return std::nullopt;
  switch (config.syllable_separator()) {
    case engine::SYLLABLE_SEPARATOR_NONE:
      return std::string();
    case engine::SYLLABLE_SEPARATOR_SPACE:
      return std::string(" ");
    default:
      return std::nullopt;
  }
}

// Output of both scripts gives false whatever else is set. Without it, TPS mode or input gives
// true, and other input gives true only when Han comes first and the display is neither roman-only
// nor combined.
bool hanji_dedupe_of(std::uint8_t mode, const engine::AppConfig& config) {
  if (mode == phonetics::kModeTps || config.output_both_scripts()) return !config.output_both_scripts();
  if (is_tps_input(config)) return true;
  if (config.is_hanji_first()) {
    const auto display = config.candidate_display_mode();
    return display != engine::CANDIDATE_DISPLAY_MODE_ROMAN_ONLY && display != engine::CANDIDATE_DISPLAY_MODE_COMBINED;
  }
  return false;
}

std::uint8_t syllables_of_display(std::string_view d) {
  const auto hyphens = static_cast<std::size_t>(std::count(d.begin(), d.end(), '-'));
  // One hyphen, as in "tai-uan", makes two syllables. The cap keeps a very long text from wrapping
  // round in the eight-bit count.
  return static_cast<std::uint8_t>(std::min<std::size_t>(hyphens + 1, 255));
}

// The literal romanisation of the listing text put first, replacing plain candidates that repeat it.
void add_literal(std::vector<RawCandidate>& list, std::string_view text, std::uint8_t mode,
                 const engine::AppConfig& config, const ListingTexts& texts) {
  std::string d = texts.derived_display(text);
  if (d.empty()) return;
  std::string t = texts.learning_text(text, config);
  RawCandidate literal;
  // Must read `t` before the next line moves it away.
  literal.canonical_tl = phonetics::display_rewrite::canonical_tl_form(t, mode);
  literal.text = std::move(t);
  literal.span = {0, static_cast<std::uint32_t>(text.size())};
  literal.syllable_count = syllables_of_display(d);
  literal.context_rank = ranking::context::kNoContextRank;
  literal.match_kind = ranking::sort_key::kMatchExact;
  literal.roman = std::move(d);
  // Only candidates without Han go. One with Han and the same romanisation has to survive for the
  // twin search below.
  std::erase_if(list, [&](const RawCandidate& c) { return !c.hanji && c.roman == literal.roman; });
  const auto display = config.candidate_display_mode();
  if (display == engine::CANDIDATE_DISPLAY_MODE_ROMAN_ONLY || display == engine::CANDIDATE_DISPLAY_MODE_COMBINED) {
    // In these displays the literal, being first, takes the romanisation and the twin's own roman
    // cell or row is dropped later. The literal therefore carries the twin's text and canonical
    // reading.
    const auto twin = std::find_if(list.begin(), list.end(),
                                   [&](const RawCandidate& c) { return c.hanji && c.roman == literal.roman; });
    if (twin != list.end()) {
      literal.text = twin->text;
      literal.canonical_tl = twin->canonical_tl;
    }
  }
  list.insert(list.begin(), std::move(literal));
}

void keep_first_roman(std::vector<RawCandidate>& list) {
  std::unordered_set<std::string> seen;
  std::erase_if(list, [&](const RawCandidate& c) { return !seen.insert(c.roman).second; });
}

// Combined mode: a Han cell for each new Han form, a roman cell for each new romanisation.
void split_combined(engine::ContinuousResponse& continuous) {
  std::unordered_set<std::string> hanji_seen;
  std::unordered_set<std::string> roman_seen;
  google::protobuf::RepeatedPtrField<engine::CandidateMessage> cells;
  for (auto& cell : *continuous.mutable_candidates()) {
    // Empty forms never enter the sets. With a literal "tai-uan" followed by two different Han
    // forms read "tai-uan", the result is one roman cell and two Han cells.
    const bool new_hanji = cell.has_hanji() && !cell.hanji().empty() && hanji_seen.insert(cell.hanji()).second;
    const bool new_roman = !cell.roman().empty() && roman_seen.insert(cell.roman()).second;
    // The Han cell is a copy because the roman cell below may still need the source, which it then
    // moves from.
    if (new_hanji) {
      auto* han = cells.Add();
      *han = cell;
      han->set_cell_script(engine::CELL_SCRIPT_HANJI);
    }
    if (new_roman) {
      auto* roman = cells.Add();
      *roman = std::move(cell);
      roman->set_cell_script(engine::CELL_SCRIPT_ROMAN);
    }
  }
  continuous.mutable_candidates()->Swap(&cells);
}

}  // namespace

// Gives the text to list and its offset in the buffer. Reopening puts the last nailed segment's
// typed text before the buffer: "tai" and "uan" list as "taiuan" at offset 0.
std::pair<std::string, std::uint64_t> listed(const WordListStart& start, const std::vector<NailedSegment>& nailed,
                                             std::string_view buffer) {
  if (std::holds_alternative<ReopenLastNailed>(start)) {
    std::string text = nailed.empty() ? std::string() : nailed.back().typed_text;
    text += buffer;
    return {std::move(text), 0};
  }
  // `substr` throws when the start lies past the end. A start of 9 in a buffer of 5 bytes becomes
  // 5 and lists an empty text.
  const std::uint64_t from = std::min<std::uint64_t>(std::get<InBuffer>(start).from, buffer.size());
  return {std::string(buffer.substr(from)), from};
}

ListingText listing_text_of(const EngineState& state, const engine::AppConfig& config) {
  ListingText out;
  // A missing start lists the whole buffer like `InBuffer{0}`, but stays missing in the result,
  // since `segment_listing` depends on it.
  out.start = listing_basis::start_of(state, config);
  auto [text, offset] = listed(out.start.value_or(InBuffer{0}), state.nailed, state.buffer);
  out.text = std::move(text);
  out.offset = offset;
  return out;
}

void to_message(RawCandidate&& c, const engine::AppConfig& config, engine::CandidateMessage& cell) {
  // Has to come before the moves below, as it reads both the Han text and the romanisation.
  if (is_tps_input(config)) {
    if (c.hanji && !c.hanji->empty()) {
      cell.set_tps_text(*c.hanji);
    } else {
      cell.set_tps_text(
          phonetics::api::tl_numeric_to_tps(phonetics::tone_render::to_tone_number(c.roman), config.tps_or_maps_to_er()));
    }
  }
  cell.set_display_text(std::move(c.text));
  cell.set_roman(std::move(c.roman));
  cell.set_canonical_tl(std::move(c.canonical_tl));
  if (c.hanji) cell.set_hanji(std::move(*c.hanji));
  cell.set_consumed_span_end(c.span.second);
  cell.set_syllable_count(c.syllable_count);
  cell.set_cell_script(engine::CELL_SCRIPT_PAIRED);
}

// Without a state the answer holds only the preedit and the composing flag, and `unbuilt` stays
// unset, so building cells from it does nothing.
ListingAnswer list_candidates(const EngineSnapshot& snapshot, const intent::FetchAtPos& fetch,
                              const engine::AppConfig& config, const LexiconAccess& lexicon,
                              const ListingTexts& texts) {
  ListingAnswer answer;
  *answer.response.mutable_preedit() = fetch.preedit ? *fetch.preedit : texts.preedit(snapshot.state, config);
  answer.response.set_is_composing(snapshot.state.has_value());
  if (!snapshot.state) return answer;
  const EngineState& state = *snapshot.state;

  const ListingText listing = listing_text_of(state, config);
  const std::string_view text = listing.text;
  std::vector<RawCandidate> list;
  // Han text in the listing is never looked up.
  if (!has_han(text)) {
    std::uint8_t mode = phonetics::api::composing_mode(config.input_mode());
    const bool reopened = listing.start && std::holds_alternative<ReopenLastNailed>(*listing.start);
    // Phonetic symbols switch the mode to TPS whatever input is configured. A reopened listing
    // tests the joined text; any other tests the whole buffer, even when only its tail is listed.
    if (phonetics::tps::is_zhuyin(reopened ? text : std::string_view(state.buffer))) mode = phonetics::kModeTps;

    const std::vector<lexicon::LearnedEntry> learned = usable_learned(fetch.user_rows.learned);
    continuous::assemble::AssemblyInputs in;
    in.buffer = text;
    in.mode = mode;
    // With no sources configured every filter bit is set.
    in.filter_mask = config.has_dictionary_sources()
                         ? lexicon::dictionary_filters::dictionary_filter_bitmask(config.dictionary_sources())
                         : 0xFFFFFFFF;
    in.frequencies = &fetch.user_rows.frequency;
    // Without a context the shared empty ranks stand in, so the pointer is not null.
    in.context = fetch.context ? fetch.context.get() : &ranking::context::ContextRanks::empty();
    in.now_ms = fetch.now_ms;
    in.custom = fetch.user_rows.custom;
    in.learned = learned;
    in.khinsiann = config.khinsiann_in_hanji();
    in.segment_listing = listing.start.has_value();
    in.separator = separator_of(config);
    in.lowercase_nasal_marker = config.force_lowercase_nasal_marker();
    in.hanji_dedupe = hanji_dedupe_of(mode, config);
    // Not installed: no candidates, and nothing to report.
    lexicon.with_lexicon([&](const LexiconView& view) { list = continuous::assemble::assemble_candidates(view, in); });

    // Runs even if the look-up gave nothing, so the literal can be the only candidate. TPS mode
    // gets none.
    if (!fetch.literal_roman_candidate_disabled && (mode == phonetics::kModeTl || mode == phonetics::kModePoj)) {
      add_literal(list, text, mode, config, texts);
    }
    // Comes after the literal is put first, so the literal is the one kept for its romanisation.
    if ((mode == phonetics::kModeTl || mode == phonetics::kModePoj) &&
        config.candidate_display_mode() == engine::CANDIDATE_DISPLAY_MODE_ROMAN_ONLY) {
      keep_first_roman(list);
    }
    // Spans so far count from the start of the listed text, the literal's included. With offset 3,
    // a span of 0 to 5 becomes 3 to 8 in the buffer.
    if (listing.offset != 0) {
      const auto shift = static_cast<std::uint32_t>(listing.offset);
      for (RawCandidate& c : list) {
        c.span.first += shift;
        c.span.second += shift;
      }
    }
  }

  // Collected after the shift, so the span ends are buffer positions, and before any cells are
  // built, since that moves the texts out of the candidates.
  ListedAbbreviations remembered;
  remembered.basis = ListingBasis{listing.start, state.buffer, state.nailed};
  for (const RawCandidate& c : list) {
    if (c.match_kind == ranking::sort_key::kMatchAbbreviation) {
      remembered.entries.push_back({c.span.second, c.text, c.canonical_tl});
    }
  }

  answer.listing = std::move(remembered);
  answer.unbuilt = std::move(list);
  if (!fetch.cells_deferred) build_cells(answer, config);
  return answer;
}

namespace {

void write_cells(std::optional<std::vector<RawCandidate>>& unbuilt, const engine::AppConfig& config,
                 engine::ComposingResponse& response) {
  if (!unbuilt) return;
  auto* continuous = response.mutable_continuous();
  continuous->mutable_candidates()->Reserve(static_cast<int>(unbuilt->size()));
  for (RawCandidate& c : *unbuilt) to_message(std::move(c), config, *continuous->add_candidates());
  // Marks the candidates as used up: their strings have been moved into the cells.
  unbuilt.reset();
  // Splitting compares cells with one another, so it waits until all of them are written.
  if (config.candidate_display_mode() == engine::CANDIDATE_DISPLAY_MODE_COMBINED && !is_tps_input(config)) {
    split_combined(*continuous);
  }
}

}  // namespace

void build_cells(ListingAnswer& answer, const engine::AppConfig& config) {
  write_cells(answer.unbuilt, config, answer.response);
}

// Replaces everything `into` held. Cells built earlier come along with the response; otherwise
// they are written straight into `into`.
void build_cells_into(ListingAnswer& answer, const engine::AppConfig& config, engine::ComposingResponse& into) {
  into = std::move(answer.response);
  write_cells(answer.unbuilt, config, into);
}

// Lists each display text once, in first-seen order, from the raw candidates or, once these are
// used up, from the cells. In combined display it may build the cells itself and so change
// `answer`.
std::vector<std::string> distinct_display_texts(ListingAnswer& answer, const engine::AppConfig& config) {
  // Combined cells drop candidates that show nothing new: the cells say which are left.
  if (answer.unbuilt && config.candidate_display_mode() == engine::CANDIDATE_DISPLAY_MODE_COMBINED &&
      !is_tps_input(config)) {
    build_cells(answer, config);
  }
  std::vector<std::string> words;
  // The views point at strings inside `answer`, which stay put during the loops. Strings in
  // `words` can move as it grows.
  std::unordered_set<std::string_view> seen;
  const auto add = [&](const std::string& text) {
    if (seen.insert(text).second) words.push_back(text);
  };
  if (answer.unbuilt) {
    for (const RawCandidate& c : *answer.unbuilt) add(c.text);
  } else {
    for (const auto& cell : answer.response.continuous().candidates()) add(cell.display_text());
  }
  return words;
}

}  // namespace palvo::composing::listing
