/*
 * Turns a buffer of initials into one ranked pool of candidates. `abbreviation_pool` drives the
 * work: `abbreviation_key` checks the buffer and builds the key, custom entries are matched by
 * comparing `custom_initials` with the letters of that key, and dictionary records come from
 * `abbreviation_records` or from the lent memo. Letter case and Han rendering are attached to the
 * pool as later steps, so they run only on candidates that are taken.
 */
#include "engine/composing/abbreviation.h"

#include <utility>

#include "engine/common/unicode.h"
#include "engine/composing/lexicon_access.h"
#include "engine/composing/recase.h"
#include "engine/composing/shadow.h"
#include "engine/composing/syllabifier.h"
#include "engine/composing/text_utils.h"
#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/phonetics/custom_search.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/keys.h"
#include "engine/phonetics/letter_case.h"
#include "engine/phonetics/tables.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/ranked_pool.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::composing::continuous::abbreviation {
namespace {

namespace candidate = lexicon::continuous::candidate;
constexpr std::uint8_t kAbbrev = ranking::sort_key::kMatchAbbreviation;

// Decides whether a buffer can be initials at all. In modes 0 and 1 a single digit, hyphen or
// space rules it out: "ts" passes, "t" and "ts5" do not. Modes other than these and TPS are
// refused.
bool eligible(std::string_view buffer, std::uint8_t mode) {
  if (text::char_count(buffer) < 2) return false;
  if (mode == 0 || mode == 1) {
    for (const char ch : buffer) {
      if (!text::is_ascii_letter(static_cast<unsigned char>(ch))) return false;
    }
    return true;
  }
  if (mode != phonetics::kModeTps) return false;
  for (std::size_t i = 0; i < buffer.size();) {
    std::size_t len = 0;
    if (!text::is_bopomofo(text::decode_at(buffer, i, &len))) return false;
    i += len;
  }
  return true;
}

}  // namespace

// Builds the ordinary family key from the buffer's look-up form, then turns it into the
// abbreviation form; `abbreviation_pool` takes that form apart again at the marker and the colon.
std::optional<std::string> abbreviation_key(std::string_view buffer, std::uint8_t mode) {
  if (!eligible(buffer, mode)) return std::nullopt;
  std::string key(syllabifier::family_prefix(mode));
  key += shadow::lookup_form(buffer);
  return phonetics::key_family::abbrev_family_key(key);
}

std::string custom_initials(std::string_view roman, std::uint8_t family) {
  // As `derive_custom_search_keys` reads a reading: phonetic symbols or any romanisation to marked TL first.
  const std::string tl = phonetics::tps::is_zhuyin(roman)
                             ? phonetics::tps::from_zhuyin(roman)
                             : phonetics::display_rewrite::rewrite_display(roman, false, false, false);
  if (family == phonetics::kModeTl) return phonetics::derivation::derive_abbrev(tl);
  if (family == phonetics::kModePoj) {
    return phonetics::derivation::derive_abbrev(phonetics::display_rewrite::rewrite_display(tl, true, false, false));
  }
  // Phonetic symbols: the first symbol (not a tone mark) of each piece, for readings of two pieces or more.
  std::vector<std::string_view> pieces;
  // The loop runs one step past the end so that the last piece is closed too: "tai-uan" gives
  // [0,3) and [4,7). Neighbouring breaks yield no empty piece, because `i > start` fails between
  // them. The pieces are views into `tl`.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= tl.size(); ++i) {
    if (i < tl.size() && tl[i] != '\t' && tl[i] != ' ' && tl[i] != '-') continue;
    if (i > start) pieces.push_back(std::string_view(tl).substr(start, i - start));
    start = i + 1;
  }
  if (pieces.size() < 2) return {};
  std::string out;
  for (const std::string_view piece : pieces) {
    bool found = false;
    for (const char32_t c :
         unicode::decode(phonetics::tps::to_zhuyin(phonetics::tone_render::to_tone_number(piece), true))) {
      if (unicode::is_white_space(c) || c == '-' || phonetics::tps::is_tps_tone_mark(c)) continue;
      unicode::append_utf8(out, c);
      found = true;
      break;
    }
    // One piece without a usable symbol empties the whole result; dropping just that piece would
    // let the entry match a shorter abbreviation.
    if (!found) return {};
  }
  return out;
}

std::vector<AdmittedRecord> admitted_records(std::span<const std::uint32_t> ids, const ContinuousFetchCtx& ctx) {
  std::vector<AdmittedRecord> records;
  if (!ctx.reader) return records;
  const lexicon::continuous::RecordFilter filter{ctx.filter_mask};
  // Room for all at once: growing a list of records moves every record made so far.
  records.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ctx.reader->prefetch_ahead(i, ids.size(), [&](std::size_t k) { return ids[k]; });
    const auto record = ctx.reader->record_view(ids[i]);
    // Ids without a record and records the filter refuses are skipped, so positions in the result
    // need not line up with positions in `ids`.
    if (!record || !filter.admits(*record)) continue;
    records.push_back({record->to_record(), filter.effective_sources(*record)});
  }
  return records;
}

std::vector<AdmittedRecord> abbreviation_records(std::string_view key, const ContinuousFetchCtx& ctx) {
  if (!ctx.index || !ctx.reader) return {};
  return admitted_records(ctx.index->lookup_exact(key), ctx);
}

// Nothing is returned only when the buffer is no abbreviation; when it is one but nothing matches,
// the result is a pool without candidates.
std::optional<RankedPool> abbreviation_pool(std::string_view buffer, std::uint8_t mode, const ContinuousFetchCtx& ctx,
                                            LookupMemo* memo) {
  const auto abbrev_key = abbreviation_key(buffer, mode);
  if (!abbrev_key) return std::nullopt;
  const auto end = static_cast<std::uint32_t>(buffer.size());

  std::vector<RawCandidate> entries;
  if (!ctx.custom.empty()) {
    const std::size_t colon = abbrev_key->find(':');
    constexpr std::string_view kMarker = "-abbrev";
    // Splits the key back into family and letters: in "tl-abbrev:ts" the colon is at 9 and the
    // marker takes 7 bytes, leaving "tl" and "ts". The size test must come first, since the
    // unsigned subtraction would wrap.
    if (colon != std::string::npos && colon >= kMarker.size() &&
        std::string_view(*abbrev_key).substr(colon - kMarker.size(), kMarker.size()) == kMarker) {
      const std::string_view family = std::string_view(*abbrev_key).substr(0, colon - kMarker.size());
      const std::string_view letters = std::string_view(*abbrev_key).substr(colon + 1);
      // Only the family's own initials are needed, far cheaper to derive than every key of the reading.
      const std::uint8_t family_code = family == "tl" ? phonetics::kModeTl
                                       : family == "poj" ? phonetics::kModePoj
                                                         : phonetics::kModeTps;
      // `family_code` falls back to TPS for any other name, so this flag keeps an unknown family
      // from being matched as TPS.
      const bool known = family == "tl" || family == "poj" || family == "tps";
      for (const auto& entry : ctx.custom) {
        if (!known) break;
        const std::string own = memo ? std::string() : custom_initials(entry.roman, family_code);
        const std::string& initials = memo ? memo->custom_initials(entry.roman, family_code) : own;
        bool matches = !initials.empty() && initials == letters;
        // The match is one-way and all or nothing: every U+311C in the entry's initials is
        // replaced, so letters that mix the two symbols where the entry has only U+311C do not
        // match.
        if (!matches && family_code == phonetics::kModeTps && initials.find("\u311C") != std::string::npos) {
          matches = unicode::replace_all(initials, "\u311C", "\u311B") == letters;
        }
        // The tone pin is checked before the canonical reading and the candidate are built, which
        // spares that work for refused entries.
        if (!matches || !ctx.pin.admits_custom(entry.roman, mode, ctx.forms())) continue;
        std::string canonical = candidate::custom_canonical_tl(ctx, entry.roman, mode);
        entries.push_back(candidate::custom_entry_to_candidate(entry, std::move(canonical), 0, end, *ctx.frequencies,
                                                               ctx.now_ms, *ctx.context_ranks, kAbbrev));
      }
    }
  }
  std::optional<RankedPool> pool;
  if (memo) {
    const auto kept = memo->ordered_abbreviation_records(*abbrev_key, ctx);
    pool.emplace(std::span(kept.records), kept.plain, std::move(entries), Span{0, end}, kAbbrev, end, ctx);
  } else {
    pool.emplace(abbreviation_records(*abbrev_key, ctx), std::move(entries), Span{0, end}, kAbbrev, end, ctx);
  }
  if (const std::uint8_t letter_case = recase::raw_segment_letter_case(buffer); letter_case != 0) {
    // Captured by value because the step runs when a candidate is taken, after this function has
    // returned.
    pool->then([letter_case, mode](RawCandidate& c) {
      c.roman = phonetics::case_transform::raise_case(c.roman, letter_case, mode);
    });
  }
  // `assemble_candidates` renders its list before it adds abbreviations, so these candidates get
  // their rendering here. An empty rendering leaves the Han text as it was.
  if (ctx.khinsiann) {
    pool->then([](RawCandidate& c) {
      if (!c.hanji) return;
      const std::string rendered = lexicon::continuous::forms::render_hanji_khinsiann(*c.hanji, c.canonical_tl, true);
      if (!rendered.empty()) c.hanji = rendered;
    });
  }
  return pool;
}

}  // namespace palvo::composing::continuous::abbreviation
