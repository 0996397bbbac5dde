/*
 * Adapts the phonetics functions, the association dictionary and the user association store to the
 * interfaces the next-word engine reads from. A NextWordSources opens the user store when it is
 * constructed, and its services then combine that store with two adapters shared by the whole
 * process. Dictionary lookups build a key from the word and its reading, query the lexicon state
 * and turn the entries into hits. The services borrow the store, so they must not be used after
 * their NextWordSources is gone.
 */
#include "engine/dispatch/nextword_services.h"

#include <algorithm>
#include <limits>

#include "engine/common/log.h"
#include "engine/common/unicode.h"
#include "engine/dispatch/user_associations.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/keys.h"
#include "engine/phonetics/khinsiann.h"
#include "engine/phonetics/syllable.h"
#include "engine/userdata/handle.h"

namespace palvo::dispatch {
namespace {

constexpr std::string_view kContextCategory = "dispatch::context";
// Keeps the low nine bits of a source mask, so that it fits the reader's 16-bit argument:
// 0xFFFFFFFF becomes 0x01FF, and 0x0200 becomes 0.
constexpr std::uint16_t kNineSources = 0x01FF;

// Holds no dictionary itself; each call goes to the process-wide lexicon.
class BundledContinuations final : public nextword::ContinuationSource {
 public:
  std::vector<nextword::AssociationHit> bundled_continuations(std::string_view word, std::string_view roman,
                                                              std::uint64_t limit,
                                                              std::uint32_t mask) const override {
    return context::bundled_continuations(word, roman, limit, mask);
  }
};

// Built on first use, which C++ makes thread-safe, and kept until the process exits, so the
// services can refer to it without owning it.
const PhoneticsReadings& readings() {
  static const PhoneticsReadings instance;
  return instance;
}

const BundledContinuations& continuations() {
  static const BundledContinuations instance;
  return instance;
}

}  // namespace

std::string PhoneticsReadings::derive_notone(std::string_view reading) const {
  return phonetics::derivation::derive_notone(reading);
}

bool PhoneticsReadings::roman_reading_eq(std::string_view a, std::string_view b) const {
  return phonetics::reading_key::roman_reading_eq(a, b);
}

std::optional<std::string> PhoneticsReadings::render_hanji_khinsiann(std::string_view hanji,
                                                                     std::string_view reading, bool enabled) const {
  const auto rendered = phonetics::khinsiann::render_hanji_khinsiann(hanji, reading, enabled);
  // An unchanged rendering is reported as no value, so the caller can tell it from a rewritten
  // text.
  if (!rendered.is_changed()) return std::nullopt;
  return rendered.to_string();
}

std::string PhoneticsReadings::rewrite_display_poj(std::string_view reading) const {
  return phonetics::display_rewrite::rewrite_display(reading, /*to_poj=*/true, /*tl_input=*/false,
                                                     /*lowercase=*/false);
}

std::string PhoneticsReadings::syllable_joiner_display(std::string_view reading, std::string_view joiner) const {
  return phonetics::separators::syllable_joiner_display(reading, joiner);
}

namespace context {

std::vector<nextword::AssociationHit> bundled_continuations(std::string_view word, std::string_view roman,
                                                            std::uint64_t limit, std::uint32_t mask) {
  return bundled_continuations_in(lexicon::handle::state(), word, roman, limit, mask);
}

std::vector<nextword::AssociationHit> bundled_continuations_in(const lexicon::handle::Lexicon& lexicon,
                                                               std::string_view word, std::string_view roman,
                                                               std::uint64_t limit, std::uint32_t mask) {
  // Clamped before narrowing, since a plain cast would turn a limit of 0x100000000 into 0.
  const auto look_up_limit =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::uint32_t>::max()));
  const auto source_bits = static_cast<std::uint16_t>(mask & kNineSources);
  // Compares the full mask, not the cut one: 0x01FF sets all nine bits but does not count as every
  // source.
  const bool all_sources = mask == nextword::kAllSources;
  // The state stays pinned (and mapped) until the entries are copied out.
  return lexicon.read([&](const lexicon::handle::EngineState* state) -> std::vector<nextword::AssociationHit> {
    if (state == nullptr || !state->association_reader) {
      const lexicon::LexiconError why = state == nullptr
                                            ? lexicon::LexiconError::not_initialized()
                                            : lexicon::LexiconError::internal("association reader unavailable");
      log::debug(kContextCategory, "assoc.bundled_lookup_skipped: {}", why.text);
      return {};
    }
    const auto key = phonetics::khinsiann::learning_hanji_key(word);
    const std::string_view hanji_key = key.view();
    // An empty key has no last character, and without this return the fallback below would call
    // back() on an empty list.
    if (hanji_key.empty()) return {};
    const auto& reader = *state->association_reader;
    std::vector<lexicon::association_reader::AssociationEntry> entries;
    if (!roman.empty()) {
      std::string full_key(hanji_key);
      // The separator marks where the word ends, so that "ab" with "c" and "a" with "bc" give
      // different keys.
      full_key.push_back('\x01');
      full_key.append(roman);
      entries = reader.lookup(full_key, look_up_limit, source_bits, all_sources);
    }
    // Reached without a reading as well as after a miss. For a key of two characters XY, only Y is
    // looked up; a key of one character is looked up whole.
    if (entries.empty()) {
      const unicode::CharSpan last = unicode::char_spans(hanji_key).back();
      entries = reader.lookup(hanji_key.substr(last.offset, last.length), look_up_limit, source_bits, all_sources);
    }
    std::vector<nextword::AssociationHit> hits;
    hits.reserve(entries.size());
    for (auto& entry : entries) {
      // The hit carries the word as the caller gave it, even when only its last character was
      // looked up.
      hits.push_back(nextword::AssociationHit{std::string(word), std::move(entry.next_word),
                                              std::move(entry.next_tl), entry.weight});
    }
    return hits;
  });
}

}  // namespace context

std::unique_ptr<nextword::UserAssociations> open_user_associations() {
  return open_user_associations(userdata::handle::UserDataHandle::process());
}

std::unique_ptr<nextword::UserAssociations> open_user_associations(const userdata::handle::UserDataHandle& handle) {
  const auto opened = handle.instance();
  if (!opened) return nullptr;
  return std::make_unique<user_data::UserAssociationRows>(opened->stores);
}

// The store is opened once, here: every services call on this object shares it, and user data that
// opens later is not picked up.
NextWordSources::NextWordSources() : user_associations_(open_user_associations()) {}

nextword::NextWordServices NextWordSources::services(nextword::EngineHandle& engine) const {
  return nextword::NextWordServices{
      .engine = engine,
      .readings = readings(),
      .continuations = continuations(),
      .user_associations = user_associations_.get(),
  };
}

}  // namespace palvo::dispatch
