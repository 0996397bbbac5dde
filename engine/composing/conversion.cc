/*
 * Converts typed zhuyin into words with hanji and keeps those words in step with the buffer as it
 * is edited. set_continuous is the way in: it builds the next state, lets compute choose between
 * keeping the old words and converting again, and stores the result in the slot. Conversion
 * reaches only as far as the last closing end, the point where a syllable is finished by a tone
 * mark or a space, and text after it stays as typed. Offsets of converted words are byte positions
 * in the buffer. pieces_before and nailed_as_shown turn such words into nailed segments when a
 * later word is picked.
 */
#include "engine/composing/conversion.h"

#include <algorithm>
#include <span>
#include <unordered_set>

#include "engine/composing/lattice.h"
#include "engine/composing/text_utils.h"
#include "engine/composing/walk.h"
#include "engine/lexicon/source_filter.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/tables.h"
#include "engine/phonetics/tps.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::composing::conversion {
namespace {

// Lets a word own the spaces behind it. In "ab  c", position 2 gives 4; without a space at p, the
// result is p itself.
std::size_t spaces_after(std::string_view buffer, std::size_t p) {
  std::size_t end = p;
  while (end < buffer.size() && buffer[end] == ' ') ++end;
  return end;
}

// Covers a stretch with no converted word. The spaces are dropped from the text but stay inside
// start and end, so the piece still accounts for each byte of the buffer.
ConvertedSegment unconverted_piece(std::string_view buffer, std::size_t from, std::size_t to) {
  ConvertedSegment piece;
  piece.text = text::without_spaces(buffer.substr(from, to - from));
  piece.start = from;
  piece.end = to;
  piece.syllable_count = 0;
  return piece;
}

// Counts characters, not bytes; a zhuyin symbol takes three bytes in UTF-8.
bool too_long(std::string_view buffer) { return text::char_count(buffer) > kMaxCompositionChars; }

}  // namespace

std::uint32_t filter_mask_of(const engine::AppConfig& config) { return lexicon::dictionary_filters::composing_mask(config); }

// Compares the settings stored with a conversion with the current ones. A difference in one of
// them can change the words or how they are rendered, so the old words must then not be reused. A
// new setting that affects convert has to be stored and compared here as well.
bool settings_match(const Conversion& conversion, const engine::AppConfig& config) {
  return conversion.filter_mask == filter_mask_of(config) &&
         conversion.custom_dictionary_disabled == config.custom_dictionary_disabled() &&
         conversion.khinsiann_in_hanji == config.khinsiann_in_hanji();
}

namespace {

// The closing end of an edge ending at shadow position e, if it closes.
std::optional<std::size_t> closing_end_at(const shadow::lattice::ShadowLattice& lattice, std::string_view buffer,
                                          std::size_t e) {
  const std::size_t end = spaces_after(buffer, lattice.offsets[e]);
  bool tone_closed = false;
  // The last character before the position decides whether a tone mark finished the syllable.
  // Position 0 has no such character.
  if (e > 0) {
    const std::size_t before = text::prev_char_start(lattice.text, e);
    tone_closed = text::is_tps_tone_mark(text::decode_at(lattice.text, before));
  }
  const bool on_space = std::binary_search(lattice.space_barriers.begin(), lattice.space_barriers.end(), e);
  // At a space barrier, either a tone mark or a space in the buffer closes the syllable; elsewhere
  // only a tone mark does. If the barrier maps to byte 5 and byte 5 is a space, the end returned
  // is 6.
  const bool closes = on_space ? (tone_closed || (end > 0 && buffer[end - 1] == ' ')) : tone_closed;
  if (!closes) return std::nullopt;
  return end;
}

}  // namespace

// Yields one entry for each closing edge, in edge order, so the same end can appear more than
// once.
std::vector<std::size_t> closing_ends(std::string_view buffer, const SyllableLookup& inventory) {
  const auto lattice = shadow::lattice::build_shadow_lattice_with_barriers(buffer, inventory, phonetics::kModeTps);
  std::vector<std::size_t> out;
  for (const auto& [s, e] : lattice.edges) {
    if (const auto end = closing_end_at(lattice, buffer, e)) out.push_back(*end);
  }
  return out;
}

std::vector<std::size_t> closing_end_set(std::string_view buffer, const SyllableLookup& inventory, LookupMemo* memo) {
  // Every edge end is a position reachable from 0, and the closing rule looks at the end alone.
  const auto shadow = shadow::lattice::shadow_of(buffer, phonetics::kModeTps);
  const std::vector<bool> reached = memo ? memo->reachable_tps_positions(shadow, inventory)
                                         : shadow::lattice::reachable_positions(shadow, inventory, phonetics::kModeTps);
  std::vector<std::size_t> out;
  // Position 0 is reachable but ends no edge, so the scan starts at 1.
  for (std::size_t e = 1; e < reached.size(); ++e) {
    if (!reached[e]) continue;
    if (const auto end = closing_end_at(shadow, buffer, e)) out.push_back(*end);
  }
  // Different positions can lead to the same buffer end once the spaces behind them are skipped,
  // and unique only removes neighbours, hence the sort.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Converts buffer[0, end) into words that follow each other without gaps. It gives no result when
// the end is missing or out of range, when a part of the lexicon is absent, when the whole buffer
// is too long, or when no walk through the keys is found.
std::optional<std::vector<ConvertedSegment>> convert(const LexiconView& lexicon, ConversionFrequency* port,
                                                     std::uint32_t filter_mask, const engine::AppConfig& config,
                                                     std::string_view buffer, std::optional<std::size_t> end) {
  if (!end || !lexicon.index || !lexicon.reader || !lexicon.syllables) return std::nullopt;
  if (*end > buffer.size() || too_long(buffer)) return std::nullopt;
  const std::string_view head = buffer.substr(0, *end);
  std::optional<shadow::keys::ContinuousKeys> own_keys;
  // The keys come from the memo or are built into own_keys, which is declared outside the
  // expression so that the reference stays valid to the end of the function.
  const shadow::keys::ContinuousKeys& keys =
      lexicon.memo ? lexicon.memo->conversion_keys(head, *lexicon.syllables)
                   : own_keys.emplace(shadow::keys::build_continuous_keys(head, *lexicon.syllables, phonetics::kModeTps));
  // The keys must reach exactly to the requested end, or the words would not cover the whole
  // stretch.
  if (keys.offsets.empty() || keys.offsets.back() != *end) return std::nullopt;

  // Owns the user's rows when there is no memo. The spans and the frequency pointer below look
  // into it, so it must live until the walk is done.
  UserRows rows;
  // The user's entries and the stored frequencies: kept by the memo from key to key, else in `rows`.
  std::span<const lexicon::CustomEntry> custom;
  std::span<const lexicon::LearnedEntry> learned;
  // Points at the member itself, so rows assigned later are seen through it. Without a port the
  // map stays empty and the walk runs on the dictionary without user data.
  const ranking::score::FrequencyMap* frequency = &rows.frequency;
  lexicon::continuous::ContinuousFetchCtx ctx;
  ctx.index = lexicon.index;
  ctx.reader = lexicon.reader;
  ctx.filter_mask = filter_mask;
  ctx.khinsiann = config.khinsiann_in_hanji();
  ctx.input_mode = phonetics::kModeTps;
  if (lexicon.memo) ctx.lent_forms = &lexicon.memo->syllable_forms();
  if (port) {
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    const continuous::walk::EdgeMemo::EdgeTexts* seen_before = nullptr;  // the words already listed, when kept apart
    // Lists a word once, however many edges or entries lead to it. With the memo, words already in
    // its own list are skipped through has_word, because they were never put into seen.
    const auto add = [&](std::string word) {
      if (seen_before && seen_before->has_word(word)) return;
      if (seen.insert(word).second) words.push_back(std::move(word));
    };
    if (lexicon.memo) {
      // The edges before the last closed syllable were looked up on earlier keys; the memo holds their texts and
      // words, and what the last conversion made of them.
      const auto& texts = continuous::walk::edge_bodies_and_words(keys, ctx, lexicon.memo->edges,
                                                                  continuous::walk::EdgeMemo::Lane::Conversion);
      const auto kept = lexicon.memo->edge_rows.rows_for_edge_keys(*port, texts.bodies);
      custom = kept.custom;
      learned = kept.learned;
      // A copy, so that the words from custom and learned entries added below do not end up in the
      // memo's list.
      words = texts.words;
      seen_before = &texts;
    } else {
      // Without a memo, the words of each edge are looked up here, so that the frequencies of all
      // homophones competing for the same keys can be fetched in one request.
      rows = port->rows_for_edge_keys(continuous::walk::edge_toneless_bodies(keys, phonetics::kModeTps));
      custom = rows.custom;
      learned = rows.learned;
      std::vector<std::string> found;
      for (const auto& [s, e] : keys.edges) {
        const auto edge = continuous::walk::edge_lookup(keys, s, e, phonetics::kModeTps);
        if (!edge) continue;
        found.clear();
        lexicon::continuous::exact::homophone_words_for_key(
            ctx, filter_mask, edge->span_key.pin, edge->span_key.key, edge->span_key.key_barriers,
            lexicon::continuous::Span{edge->buffer_start, edge->buffer_end}, found);
        for (auto& word : found) add(std::move(word));
      }
    }
    // User entries can hold words the dictionary lacks, so they join the list before the
    // frequencies are fetched. An entry without hanji is listed under its canonical roman form.
    for (const auto& entry : custom) {
      if (entry.hanji) {
        add(*entry.hanji);
      } else {
        add(phonetics::display_rewrite::canonical_tl_form(entry.roman, phonetics::tps::is_zhuyin(entry.roman) ? phonetics::kModeTps : 0));
      }
    }
    for (const auto& entry : learned) add(entry.hanji);
    if (lexicon.memo) {
      frequency = &lexicon.memo->word_rows.rows_for_words(*port, words);
    } else {
      rows.frequency = port->rows_for_words(words);
    }
    ctx.now_ms = port->now_ms();
  }
  ctx.frequencies = frequency;
  ctx.custom = custom;
  ctx.learned = learned;

  // Uses the same memo lane as the lookup above, so the edges found there can serve the walk.
  const auto walked =
      continuous::walk::walk_buffer(keys, *lexicon.syllables, ctx, lexicon.memo ? &lexicon.memo->edges : nullptr,
                                    continuous::walk::EdgeMemo::Lane::Conversion);
  if (!walked) return std::nullopt;
  std::vector<ConvertedSegment> segments;
  segments.reserve(walked->spans.size());
  // Each word starts where the one before ended and takes the spaces behind it. With walk ends at
  // bytes 3 and 7 and a space at byte 3, the words are 0 to 4 and 4 to 7. compute depends on this
  // when it checks that old words are contiguous.
  std::size_t s = 0;
  for (std::size_t i = 0; i < walked->spans.size(); ++i) {
    const auto& choice = walked->choices[i];
    const std::size_t e = spaces_after(buffer, keys.offsets[walked->spans[i].second]);
    ConvertedSegment segment;
    if (choice.hanji) {
      std::string rendered =
          lexicon::continuous::forms::render_hanji_khinsiann(*choice.hanji, choice.canonical_tl, config.khinsiann_in_hanji());
      // An empty rendering would make the word vanish from the display, so the plain hanji stands
      // in for it.
      if (rendered.empty()) rendered = *choice.hanji;
      segment.text = rendered;
      segment.hanji = std::move(rendered);
    } else {
      // A choice without hanji shows what was typed and leaves segment.hanji unset, though it
      // still gets a reading.
      segment.text = text::without_spaces(buffer.substr(s, e - s));
    }
    segment.reading = choice.canonical_tl;
    segment.syllable_count = choice.syllable_count;
    segment.start = s;
    segment.end = e;
    segments.push_back(std::move(segment));
    s = e;
  }
  return segments;
}

// Keeps the old words an edit did not touch: those ending within the first p unchanged bytes stay
// in place, and those starting at or after the old caret are shifted. Words overlapping the edited
// stretch are dropped.
std::vector<ConvertedSegment> words_outside_the_edit(const std::vector<ConvertedSegment>& old, std::size_t p,
                                                     std::size_t old_caret, std::size_t caret) {
  std::vector<ConvertedSegment> kept;
  for (const ConvertedSegment& segment : old) {
    if (segment.end <= p) {
      kept.push_back(segment);
    } else if (segment.start >= old_caret) {
      ConvertedSegment moved = segment;
      // With the old caret at 6 and the new one at 9, a word from 6 to 12 moves to 9 to 15.
      // Subtracting first is fine for unsigned offsets, because start is at least old_caret here.
      moved.start = moved.start - old_caret + caret;
      moved.end = moved.end - old_caret + caret;
      kept.push_back(std::move(moved));
    }
  }
  return kept;
}

// Covers buffer[0, limit) completely, filling gaps between words with unconverted pieces. For
// words 0 to 3 and 6 to 9 and limit 9, the result is 0 to 3, 3 to 6 and 6 to 9. With limit 8 the
// second word does not fit, and 3 to 8 becomes a single unconverted piece.
std::vector<ConvertedSegment> pieces_before(const std::vector<ConvertedSegment>& segments, std::string_view buffer,
                                            std::size_t limit) {
  std::vector<ConvertedSegment> out;
  limit = std::min(limit, buffer.size());
  std::size_t p = 0;
  for (const ConvertedSegment& segment : segments) {
    if (segment.end > limit) continue;
    if (segment.start > p) out.push_back(unconverted_piece(buffer, p, segment.start));
    out.push_back(segment);
    p = segment.end;
  }
  if (p < limit) out.push_back(unconverted_piece(buffer, p, limit));
  return out;
}

// Fixes a converted word as a nailed segment whose span continues from the last one. typed_text
// keeps the spaces from the buffer while the shown text has none, so the span still counts all the
// typed bytes.
NailedSegment nailed_as_shown(const ConvertedSegment& segment, std::string_view buffer,
                              const std::vector<NailedSegment>& nailed) {
  NailedSegment out;
  out.shown_text = segment.text;
  out.picked_text = segment.text;
  const std::size_t start = std::min<std::size_t>(segment.start, buffer.size());
  // Clamping start and end keeps substr within the buffer, even for offsets beyond its end.
  const std::size_t end = std::clamp<std::size_t>(segment.end, start, buffer.size());
  out.typed_text = std::string(buffer.substr(start, end - start));
  out.reading = segment.reading;
  out.hanji = segment.hanji;
  out.span_start = nailed.empty() ? 0 : nailed.back().span_end;
  out.span_end = out.span_start + out.typed_text.size();
  // The user did not choose this word, and next_word_terminal clears the next-word context when it
  // meets such a segment.
  out.picked = false;
  out.syllable_count = segment.syllable_count;
  return out;
}

// Looks at the nailed words too, so the answer stays true when all the zhuyin has been nailed and
// the buffer is empty.
bool is_requested_for_composition(const std::vector<NailedSegment>& nailed, std::string_view buffer,
                                  const engine::AppConfig& config) {
  if (!config.has_hanji_conversion()) return false;
  if (phonetics::tps::is_zhuyin(buffer)) return true;
  return std::any_of(nailed.begin(), nailed.end(),
                     [](const NailedSegment& s) { return phonetics::tps::is_zhuyin(s.typed_text); });
}

}  // namespace palvo::composing::conversion

namespace palvo::composing::transition {
namespace {

// Length of the longest common prefix of two texts, compared a character at a time.
std::size_t common_prefix_chars(std::string_view a, std::string_view b) {
  std::size_t p = 0;
  while (p < a.size() && p < b.size()) {
    const std::size_t la = text::char_len_at(a, p);
    const std::size_t lb = text::char_len_at(b, p);
    // Steps by whole characters, so the result is a character boundary. ㄅ and ㄆ share their first
    // two UTF-8 bytes; comparing bytes would give 2, while this gives 0.
    if (la != lb || a.substr(p, la) != b.substr(p, lb)) break;
    p += la;
  }
  return p;
}

// Picks the cheapest way to the words for the new buffer: keep the old ones, keep those outside
// the edit, or convert again. An empty optional means that no conversion applies.
// lexicon.syllables must not be null.
std::optional<std::vector<ConvertedSegment>> compute(const std::optional<EngineState>& old, const std::string& buffer,
                                                     std::size_t caret, const engine::AppConfig& config,
                                                     std::uint32_t mask, ConversionFrequency* port,
                                                     const LexiconView& lexicon) {
  const SyllableLookup& inventory = *lexicon.syllables;
  // Converts from the front up to the furthest closing end, ignoring the old words.
  const auto fresh = [&]() -> std::optional<std::vector<ConvertedSegment>> {
    const auto end = [&]() -> std::optional<std::size_t> {
      const auto ends = conversion::closing_end_set(buffer, inventory, lexicon.memo);
      if (ends.empty()) return std::nullopt;
      return *std::max_element(ends.begin(), ends.end());
    }();
    if (!end) return std::nullopt;
    return conversion::convert(lexicon, port, mask, config, buffer, end);
  };
  const Conversion* old_conversion = old && old->conversion ? &*old->conversion : nullptr;
  if (!old_conversion || !conversion::settings_match(*old_conversion, config)) return fresh();

  const std::string& b0 = old->buffer;
  const std::size_t c0 = std::min(old->caret, b0.size());
  const auto& segments = old_conversion->segments;

  if (caret >= buffer.size()) {
    // Typing at the end: the words up to the last closing end stay while that prefix is unchanged.
    const auto ends = conversion::closing_end_set(buffer, inventory, lexicon.memo);
    if (ends.empty()) return std::nullopt;
    const std::size_t e = *std::max_element(ends.begin(), ends.end());
    // The old words are reused only if they run from 0 to p0 without gaps, no syllable has closed
    // beyond p0, and the text up to there is the same. If they cover 6 bytes and an unfinished
    // symbol is typed at 6 to 9, the furthest end is still 6 and the words stay as they are.
    const std::size_t p0 = segments.empty() ? 0 : segments.back().end;
    bool contiguous = !segments.empty() && segments.front().start == 0;
    for (std::size_t i = 1; contiguous && i < segments.size(); ++i) contiguous = segments[i].start == segments[i - 1].end;
    if (p0 <= b0.size() && text::is_char_boundary(b0, p0) && contiguous && e == p0 && e <= buffer.size() &&
        std::string_view(b0).substr(0, e) == std::string_view(buffer).substr(0, e)) {
      return segments;
    }
    return conversion::convert(lexicon, port, mask, config, buffer, e);
  }

  // An edit before the caret: applies only when everything after the caret is unchanged.
  if (!text::is_char_boundary(buffer, caret) || !text::is_char_boundary(b0, c0) ||
      std::string_view(buffer).substr(caret) != std::string_view(b0).substr(c0)) {
    return fresh();
  }
  // Both sides stop at their caret, so the prefix cannot run into the shared text behind it.
  const std::size_t p = common_prefix_chars(std::string_view(b0).substr(0, c0), std::string_view(buffer).substr(0, caret));
  std::vector<ConvertedSegment> retained = conversion::words_outside_the_edit(segments, p, c0, caret);
  // lo and hi bound the unconverted stretch around the caret: the end of the last kept word before
  // it and the start of the first one after it.
  std::size_t lo = 0;
  std::size_t hi = buffer.size();
  for (const auto& s : retained) {
    if (s.end <= caret) lo = std::max<std::size_t>(lo, s.end);
    if (s.start >= caret) hi = std::min<std::size_t>(hi, s.start);
  }
  if (lo >= hi) return retained;
  const auto ends = conversion::closing_end_set(buffer, inventory, lexicon.memo);
  // A closing end counts only if it lies beyond the kept word on the left and not before the
  // caret. With lo 3, caret 6 and hi 9, ends from 6 to 9 count and an end at 3 does not.
  const std::size_t from = std::max(lo + 1, caret);
  const bool closes_inside = std::any_of(ends.begin(), ends.end(), [&](std::size_t x) { return from <= x && x <= hi; });
  // While the syllable being edited is unfinished, the words around it stay put and the stretch
  // between them shows as typed.
  if (!closes_inside) return retained;
  // Once it closes, the whole buffer up to the furthest end is converted again, not just the
  // stretch, so words on either side may change as well.
  return conversion::convert(lexicon, port, mask, config, buffer, *std::max_element(ends.begin(), ends.end()));
}

}  // namespace

// Replaces the state in the slot. The old state is left there until the end, because compute
// compares the new buffer and caret with it.
void set_continuous(std::optional<EngineState>& slot, std::string buffer, std::size_t caret,
                    std::vector<NailedSegment> nailed, const engine::AppConfig& config, ConversionFrequency* port,
                    const LexiconAccess& lexicon) {
  // Has to come before the buffer is moved from in the next line.
  caret = std::min(caret, buffer.size());
  EngineState next{std::move(buffer), caret, std::move(nailed), std::nullopt};
  // Without the setting, without zhuyin, or beyond the length limit, the state is stored with no
  // conversion and the text stays as typed.
  if (!config.has_hanji_conversion() || !phonetics::tps::is_zhuyin(next.buffer) ||
      text::char_count(next.buffer) > conversion::kMaxCompositionChars) {
    slot = std::move(next);
    return;
  }
  const std::uint32_t mask = conversion::filter_mask_of(config);
  // Only the caret or the nailed words changed, so the words are copied and no lookup is needed.
  if (slot && slot->conversion && conversion::settings_match(*slot->conversion, config) && slot->buffer == next.buffer) {
    next.conversion = *slot->conversion;
    slot = std::move(next);
    return;
  }
  std::optional<std::vector<ConvertedSegment>> result;
  lexicon.with_lexicon([&](const LexiconView& view) {
    if (!view.syllables) return;
    const MemoSyllables memo(*view.syllables, view.memo ? &view.memo->syllables : nullptr);
    LexiconView remembered = view;
    // Points at a local wrapper, so this view is valid only inside the callback. The result owns
    // its texts and can leave it.
    remembered.syllables = &memo;
    result = compute(slot, next.buffer, next.caret, config, mask, port, remembered);
  });
  if (result && !result->empty()) {
    for (const auto& segment : *result) {
      // A converted word is a unit, so a caret strictly inside it moves to its end: for a word
      // from 3 to 9, caret 5 becomes 9, while 3 and 9 stay.
      if (segment.start < next.caret && next.caret < segment.end) {
        next.caret = segment.end;
        break;
      }
    }
    // The settings are stored with the words so that settings_match can later tell whether they
    // still hold.
    next.conversion = Conversion{std::move(*result), mask, config.custom_dictionary_disabled(), config.khinsiann_in_hanji()};
  }
  slot = std::move(next);
}

void set_continuous_walked_afresh(std::optional<EngineState>& slot, std::string buffer, std::size_t caret,
                                  std::vector<NailedSegment> nailed, const engine::AppConfig& config,
                                  ConversionFrequency* port, const LexiconAccess& lexicon) {
  // With the slot empty, compute finds no old words and converts the whole buffer. The buffer and
  // nailed segments are taken by value, so emptying the slot does not destroy them.
  slot.reset();
  set_continuous(slot, std::move(buffer), caret, std::move(nailed), config, port, lexicon);
}

}  // namespace palvo::composing::transition
