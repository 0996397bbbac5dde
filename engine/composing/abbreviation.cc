#include "engine/composing/abbreviation.h"

#include "engine/composing/recase.h"
#include "engine/composing/shadow.h"
#include "engine/composing/syllabifier.h"
#include "engine/composing/text_utils.h"
#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/phonetics/custom_search.h"
#include "engine/phonetics/keys.h"
#include "engine/phonetics/letter_case.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/reading_forms.h"
#include "engine/ranking/sort_key.h"

namespace palvo::composing::continuous::abbreviation {
namespace {

namespace candidate = lexicon::continuous::candidate;
constexpr std::uint8_t kTps = 2;
constexpr std::uint8_t kAbbrev = ranking::sort_key::kMatchAbbreviation;

bool eligible(std::string_view buffer, std::uint8_t mode) {
  if (text::char_count(buffer) < 2) return false;
  if (mode == 0 || mode == 1) {
    for (const char ch : buffer) {
      if (!text::is_ascii_letter(static_cast<unsigned char>(ch))) return false;
    }
    return true;
  }
  if (mode != kTps) return false;
  for (std::size_t i = 0; i < buffer.size();) {
    std::size_t len = 0;
    if (!text::is_bopomofo(text::decode_at(buffer, i, &len))) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::vector<RawCandidate> abbreviation_candidates(std::string_view buffer, std::uint8_t mode,
                                                  const ContinuousFetchCtx& ctx) {
  if (!eligible(buffer, mode)) return {};
  std::string key(syllabifier::family_prefix(mode));
  key += shadow::lookup_form(buffer);
  const auto abbrev_key = phonetics::key_family::abbrev_family_key(key);
  if (!abbrev_key) return {};
  const auto end = static_cast<std::uint32_t>(buffer.size());

  std::vector<RawCandidate> list;
  if (ctx.index && ctx.reader) {
    const lexicon::continuous::RecordFilter filter{ctx.filter_mask};
    for (const std::uint32_t id : ctx.index->lookup_exact(*abbrev_key)) {
      auto record = ctx.reader->record(id);
      if (!record || !filter.admits(*record)) continue;
      const std::uint16_t sources = filter.effective_sources(*record);
      list.push_back(candidate::record_to_candidate(std::move(*record), sources, 0, end, *ctx.frequencies, ctx.now_ms,
                                                    *ctx.context_ranks, kAbbrev));
    }
  }
  if (!ctx.custom.empty()) {
    const std::size_t colon = abbrev_key->find(':');
    constexpr std::string_view kMarker = "-abbrev";
    if (colon != std::string::npos && colon >= kMarker.size() &&
        std::string_view(*abbrev_key).substr(colon - kMarker.size(), kMarker.size()) == kMarker) {
      const std::string_view family = std::string_view(*abbrev_key).substr(0, colon - kMarker.size());
      const std::string_view letters = std::string_view(*abbrev_key).substr(colon + 1);
      for (const auto& entry : ctx.custom) {
        bool matches = false;
        for (const auto& k : phonetics::custom_search::derive_custom_search_keys(entry.roman)) {
          if (k.family == family && k.form == "abbrev" && k.key == letters) matches = true;
        }
        if (!matches || !ctx.pin.admits_custom(entry.roman, mode)) continue;
        list.push_back(candidate::custom_entry_to_candidate(entry, 0, end, *ctx.frequencies, ctx.now_ms,
                                                            *ctx.context_ranks, kAbbrev, mode));
      }
    }
  }
  candidate::dedupe_by_roman_hanji_span(list, ctx.khinsiann);
  list = ranking::sort_key::sort_by_candidate_key(std::move(list), end,
                                                  [](const RawCandidate& c) { return c.rank_facts(); });
  if (const std::uint8_t letter_case = recase::raw_segment_letter_case(buffer); letter_case != 0) {
    for (RawCandidate& c : list) c.roman = phonetics::case_transform::raise_case(c.roman, letter_case, mode);
  }
  if (ctx.khinsiann) {
    for (RawCandidate& c : list) {
      if (!c.hanji) continue;
      const std::string rendered = lexicon::continuous::forms::render_hanji_khinsiann(*c.hanji, c.canonical_tl, true);
      if (!rendered.empty()) c.hanji = rendered;
    }
  }
  return list;
}

}  // namespace palvo::composing::continuous::abbreviation
