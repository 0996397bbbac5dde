#include "desktop/core/engine/answer_reader.h"

namespace palvo_desktop_core::engine::answer_reader {
namespace {

using transition::Effect;

enum WireType : std::uint32_t { kVarint = 0, kSixtyFourBit = 1, kLengthDelimited = 2, kThirtyTwoBit = 5 };

// Every read answers false on anything the generic road should see instead; nothing is ever read past `end_`.
class Cursor {
 public:
  Cursor(const std::uint8_t* at, const std::uint8_t* end) : at_(at), end_(end) {}

  bool done() const { return at_ == end_; }

  bool varint(std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 10; ++i) {
      if (at_ == end_) return false;
      const std::uint8_t byte = *at_++;
      if (i == 9 && byte > 1) return false;
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if (byte < 0x80) return true;
    }
    return false;
  }

  bool key(int& number, std::uint32_t& wire_type) {
    std::uint64_t key = 0;
    if (!varint(key) || key > 0xFFFFFFFFull) return false;
    wire_type = static_cast<std::uint32_t>(key & 7);
    number = static_cast<int>(key >> 3);
    return number != 0 && (wire_type <= kLengthDelimited || wire_type == kThirtyTwoBit);
  }

  // The bytes of a length-delimited field, as a cursor of their own.
  bool delimited(Cursor& inner) {
    std::uint64_t length = 0;
    if (!varint(length) || length > static_cast<std::uint64_t>(end_ - at_)) return false;
    inner = Cursor(at_, at_ + length);
    at_ += length;
    return true;
  }

  bool text(std::string& out) {
    Cursor inner(nullptr, nullptr);
    if (!delimited(inner)) return false;
    out.assign(reinterpret_cast<const char*>(inner.at_), static_cast<std::size_t>(inner.end_ - inner.at_));
    return true;
  }

  bool uint32(std::uint32_t& out) {
    std::uint64_t value = 0;
    if (!varint(value)) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
  }

  // An undeclared field. Groups are left to the generic road.
  bool skip(std::uint32_t wire_type) {
    switch (wire_type) {
      case kVarint: {
        std::uint64_t ignored = 0;
        return varint(ignored);
      }
      case kSixtyFourBit: return advance(8);
      case kThirtyTwoBit: return advance(4);
      case kLengthDelimited: {
        Cursor ignored(nullptr, nullptr);
        return delimited(ignored);
      }
      default: return false;
    }
  }

 private:
  bool advance(std::size_t count) {
    if (count > static_cast<std::size_t>(end_ - at_)) return false;
    at_ += count;
    return true;
  }

  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// Walks the fields of one message: `declared(number, wire_type, cursor)` answers whether it read the field,
// false to give up; -1 for a number it does not declare, which is skipped.
template <class Declared>
bool each_field(Cursor cursor, Declared&& declared) {
  while (!cursor.done()) {
    int number = 0;
    std::uint32_t wire_type = 0;
    if (!cursor.key(number, wire_type)) return false;
    const int read = declared(number, wire_type, cursor);
    if (read == 0) return false;
    if (read < 0 && !cursor.skip(wire_type)) return false;
  }
  return true;
}

constexpr int kRead = 1;
constexpr int kGiveUp = 0;
constexpr int kUndeclared = -1;

int outcome(bool read) { return read ? kRead : kGiveUp; }

// A field of a message that declares nothing: every field is undeclared.
bool empty_message(Cursor cursor) {
  return each_field(cursor, [](int, std::uint32_t, Cursor&) { return kUndeclared; });
}

bool preedit(Cursor cursor, ComposingTransition& transition) {
  return each_field(cursor, [&](int number, std::uint32_t wire_type, Cursor& at) {
    switch (number) {
      case 1: return outcome(wire_type == kLengthDelimited && at.text(transition.raw_input));
      case 2: return outcome(wire_type == kLengthDelimited && at.text(transition.display_text));
      case 3: return outcome(wire_type == kVarint && at.uint32(transition.caret_utf16));
      default: return kUndeclared;
    }
  });
}

// One engine effect; `kind` is the member read last (0 for none), as a oneof keeps it: another member replaces
// the effect, the same member merges into it.
bool effect(Cursor cursor, Effect& kept, int& kind) {
  using Kind = Effect::Kind;
  return each_field(cursor, [&](int number, std::uint32_t wire_type, Cursor& at) {
    const auto become = [&](Kind as) {
      if (kind != number) kept = Effect{as, {}, 0};
      kind = number;
    };
    switch (number) {
      case 1: {  // update_preedit
        Cursor inner(nullptr, nullptr);
        if (wire_type != kLengthDelimited || !at.delimited(inner)) return kGiveUp;
        become(Kind::UpdatePreedit);
        return outcome(each_field(inner, [&](int field, std::uint32_t type, Cursor& in) {
          switch (field) {
            case 1: return outcome(type == kLengthDelimited && in.text(kept.text));
            case 2: return outcome(type == kVarint && in.uint32(kept.caret_utf16));
            default: return kUndeclared;
          }
        }));
      }
      case 3: {  // commit_text_replacing_preedit
        Cursor inner(nullptr, nullptr);
        if (wire_type != kLengthDelimited || !at.delimited(inner)) return kGiveUp;
        become(Kind::CommitText);
        return outcome(each_field(inner, [&](int field, std::uint32_t type, Cursor& in) {
          if (field == 1) return outcome(type == kLengthDelimited && in.text(kept.text));
          return kUndeclared;
        }));
      }
      case 2:    // clear_preedit_without_commit
      case 5:    // clear_candidates
      case 6:    // refresh_candidates
      case 7: {  // reset_candidate_context
        Cursor inner(nullptr, nullptr);
        if (wire_type != kLengthDelimited || !at.delimited(inner) || !empty_message(inner)) return kGiveUp;
        become(number == 2   ? Kind::ClearPreedit
               : number == 5 ? Kind::ClearCandidates
               : number == 6 ? Kind::RefreshCandidates
                             : Kind::ResetCandidateContext);
        return kRead;
      }
      case 8:
      case 9:
      case 10:
      case 12:  // the next-word members: rare, logged or checked deeper by the generic road
        return kGiveUp;
      default: return kUndeclared;
    }
  });
}

// Reads into `out`, an element of an earlier list or a fresh one: every field is reset first, but the texts keep
// their buffers, so a list read over the last one allocates only for texts longer than before.
bool candidate(Cursor cursor, ContinuousCandidate& out) {
  using CellScript = ContinuousCandidate::CellScript;
  out.display_text.clear();
  out.roman.clear();
  out.canonical_tl.clear();
  out.tps_text.clear();
  if (out.hanji) out.hanji->clear();
  out.cell_script = CellScript::Paired;
  out.consumed_span_end = 0;
  out.syllable_count = 0;
  bool has_hanji = false;
  const bool read = each_field(cursor, [&](int number, std::uint32_t wire_type, Cursor& at) {
    switch (number) {
      case 2: return outcome(wire_type == kVarint && at.uint32(out.consumed_span_end));
      case 3: return outcome(wire_type == kVarint && at.uint32(out.syllable_count));
      case 4: return outcome(wire_type == kLengthDelimited && at.text(out.display_text));
      case 8: return outcome(wire_type == kLengthDelimited && at.text(out.roman));
      case 9:
        if (wire_type != kLengthDelimited) return kGiveUp;
        if (!out.hanji) out.hanji.emplace();
        has_hanji = true;
        return outcome(at.text(*out.hanji));
      case 10: return outcome(wire_type == kLengthDelimited && at.text(out.canonical_tl));
      case 11: return outcome(wire_type == kLengthDelimited && at.text(out.tps_text));
      case 12: {
        std::uint64_t value = 0;
        if (wire_type != kVarint || !at.varint(value)) return kGiveUp;
        switch (static_cast<std::int32_t>(value)) {  // an open enumeration: any other value reads as paired
          case 1: out.cell_script = CellScript::Han; break;
          case 2: out.cell_script = CellScript::Roman; break;
          default: out.cell_script = CellScript::Paired; break;
        }
        return kRead;
      }
      default: return kUndeclared;
    }
  });
  if (!has_hanji) out.hanji.reset();
  return read;
}

// The candidate list being read: the first `filled` elements are this answer's, the rest are elements of an
// earlier list still to be read over (and dropped when the answer has fewer).
struct CandidateList {
  std::vector<ContinuousCandidate> elements;
  std::size_t filled = 0;
};

bool continuous(Cursor cursor, CandidateList& list) {
  // Counted first, so the list is allocated once: growing it moved every candidate read so far.
  std::size_t count = 0;
  each_field(cursor, [&](int number, std::uint32_t wire_type, Cursor&) {
    if (number == 1 && wire_type == kLengthDelimited) ++count;
    return kUndeclared;
  });
  list.elements.reserve(list.filled + count);
  return each_field(cursor, [&](int number, std::uint32_t wire_type, Cursor& at) {
    if (number != 1) return kUndeclared;
    Cursor inner(nullptr, nullptr);
    if (wire_type != kLengthDelimited || !at.delimited(inner)) return kGiveUp;
    if (list.filled == list.elements.size()) list.elements.emplace_back();
    return outcome(candidate(inner, list.elements[list.filled++]));
  });
}

// One occurrence of the composing member, merged into what earlier occurrences gave.
bool composing(Cursor cursor, ContinuousFetchResult& result, CandidateList& list, bool& listed) {
  return each_field(cursor, [&](int number, std::uint32_t wire_type, Cursor& at) {
    switch (number) {
      case 1: {
        Cursor inner(nullptr, nullptr);
        return outcome(wire_type == kLengthDelimited && at.delimited(inner) && preedit(inner, result.transition));
      }
      case 2: {
        Cursor inner(nullptr, nullptr);
        if (wire_type != kLengthDelimited || !at.delimited(inner)) return kGiveUp;
        Effect kept;
        int kind = 0;
        if (!effect(inner, kept, kind)) return kGiveUp;
        if (kind != 0) result.transition.effects.push_back(std::move(kept));
        return kRead;
      }
      case 4: {
        std::uint64_t value = 0;
        if (wire_type != kVarint || !at.varint(value)) return kGiveUp;
        result.transition.composing = value != 0;
        return kRead;
      }
      case 5: {
        Cursor inner(nullptr, nullptr);
        if (wire_type != kLengthDelimited || !at.delimited(inner)) return kGiveUp;
        listed = true;
        return outcome(continuous(inner, list));
      }
      case 6:  // a commit resolution: commit answers go the generic road
        return kGiveUp;
      default: return kUndeclared;
    }
  });
}

}  // namespace

std::optional<ContinuousFetchResult> read_composing_answer(std::span<const std::uint8_t> bytes, std::uint32_t id,
                                                           std::vector<ContinuousCandidate> storage) {
  constexpr int kComposing = 11;
  std::uint32_t answered_id = 0;
  std::int32_t error = 0;
  bool answered_composing = false;
  ContinuousFetchResult result;
  CandidateList list{std::move(storage), 0};
  bool listed = false;  // a continuous member was read
  const bool read = each_field(Cursor(bytes.data(), bytes.data() + bytes.size()),
                               [&](int number, std::uint32_t wire_type, Cursor& at) {
    switch (number) {
      case 1: return outcome(wire_type == kVarint && at.uint32(answered_id));
      case 2: {
        std::uint64_t value = 0;
        if (wire_type != kVarint || !at.varint(value)) return kGiveUp;
        error = static_cast<std::int32_t>(value);
        return kRead;
      }
      case kComposing: {
        Cursor inner(nullptr, nullptr);
        if (wire_type != kLengthDelimited || !at.delimited(inner)) return kGiveUp;
        answered_composing = true;
        return outcome(composing(inner, result, list, listed));
      }
      case 10:
      case 12:
      case 13:
      case 14:
      case 15:  // another payload member, even one a later composing member would replace
        return kGiveUp;
      default: return kUndeclared;
    }
  });
  if (!read || answered_id != id || error != 0 || !answered_composing) return std::nullopt;
  if (listed) {
    list.elements.resize(list.filled);
    result.candidates.emplace(std::move(list.elements));
  }
  return result;
}

}  // namespace palvo_desktop_core::engine::answer_reader
