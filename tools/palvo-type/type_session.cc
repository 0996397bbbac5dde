/*
 * Runs one typing session: each key becomes at most a few engine requests, and the answers update
 * the local state and yield the committed texts. press chooses the action, send wraps it in a full
 * request, and apply carries out the answer's effects and fetches a new candidate list when
 * needed. The preedit, caret and composing flag are copied from the latest applied answer, while
 * the highlight and the open list exist only here. Candidates live in an arena that each fetch
 * resets, so references to them end there. open must succeed before any key is pressed.
 */
#include "tools/palvo-type/type_session.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

#include <fmt/core.h>

#include "lexicon.pb.h"
#include "user_data.pb.h"

namespace palvo::type {
namespace {

// The desktop core's composing context generation; palvo-type is its only session, so it never changes.
constexpr std::uint64_t kGeneration = 1;
// A composition cannot need more picks than it has bytes; this only guards against an engine that keeps nailing.
constexpr int kMaxPicksPerPhrase = 512;

// Clamped at zero, so a system clock set before 1970 does not put a negative time into a request.
std::int64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : ms;
}

// Compares ranges by hand rather than with isalnum, so the locale plays no part. Multi-byte
// characters fail the size test.
bool is_ascii_alnum(const std::string& text) {
  if (text.size() != 1) return false;
  const char c = text[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The snapshot the desktop core sends under default settings, for one input mode.
engine::AppConfig config_for(InputMode mode) {
  engine::AppConfig config;
  config.set_input_mode(mode == InputMode::Poj ? "poj" : mode == InputMode::Tps ? "tps" : "tl");
  config.set_oo_doubletap_enabled(true);
  config.set_nn_doubletap_enabled(true);
  config.set_is_hanji_first(true);
  config.set_candidate_display_mode(engine::CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE);
  config.set_tps_or_maps_to_er(true);
  config.set_syllable_separator(engine::SYLLABLE_SEPARATOR_HYPHEN);
  // Calling the mutable accessor is enough to mark the sub-message as present with default fields;
  // the other modes leave it absent.
  if (mode == InputMode::Tps) config.mutable_hanji_conversion();
  return config;
}

// The error_code overload does not throw: a missing file, a folder and a path that cannot be
// examined all end in the same message with the path in it.
std::expected<void, std::string> require_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return std::unexpected(fmt::format("no dictionary artefact {} (build the target `dict`)", path.string()));
  }
  return {};
}

std::string composing_failure(const std::string& error) { return fmt::format("composing request failed: {}", error); }

}  // namespace

// The arena starts in a 64 KiB block owned by this object, so a list that fits needs no further
// arena blocks. The block must outlive the arena and must not be resized, because the arena keeps
// its raw address.
CandidateList::CandidateList() : first_block_(64 * 1024) {
  google::protobuf::ArenaOptions options;
  options.initial_block = first_block_.data();
  options.initial_block_size = first_block_.size();
  arena_ = std::make_unique<google::protobuf::Arena>(options);
}

// The pointer is dropped before the reset because the cells it refers to live in the arena. After
// this call no earlier candidate reference may be used.
void CandidateList::clear() {
  cells_ = nullptr;
  arena_->Reset();
}

// Hands out the arena empty, so successive lists reuse its memory instead of piling up.
google::protobuf::Arena& CandidateList::fresh_arena() {
  clear();
  return *arena_;
}

// Matches exactly and in lower case: "TL" or an empty string gives none.
std::optional<InputMode> parse_input_mode(std::string_view text) {
  if (text == "tl") return InputMode::Tl;
  if (text == "poj") return InputMode::Poj;
  if (text == "tps") return InputMode::Tps;
  return std::nullopt;
}

// Only works out the path; TypeSession::open creates the folder. A relative or empty XDG_DATA_HOME
// is passed over in favour of HOME. For example, XDG_DATA_HOME=/data gives /data/palvo, and
// HOME=/home/u alone gives /home/u/.local/share/palvo.
std::expected<std::filesystem::path, std::string> default_user_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "palvo";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return std::unexpected("neither XDG_DATA_HOME nor HOME is an absolute path; pass --user-data DIR");
  }
  return std::filesystem::path(home) / ".local" / "share" / "palvo";
}

// Installs the dictionary, then opens the user data if a folder was given. The first failure ends
// the attempt and destroys the half-made session, so a returned session has passed every step.
std::expected<std::unique_ptr<TypeSession>, std::string> TypeSession::open(const SessionOptions& options) {
  std::unique_ptr<TypeSession> session(new TypeSession(options.mode));

  // Made absolute so that the paths sent to the engine do not depend on the working directory, and
  // messages show the full location.
  const std::filesystem::path dir = std::filesystem::absolute(options.dictionary_dir);
  engine::Request install;
  engine::InstallRequest& paths = *install.mutable_lexicon()->mutable_install();
  paths.set_trie_path((dir / "dictionary.fst").string());
  paths.set_dictionary_bin_path((dir / "dictionary.bin").string());
  paths.set_association_bin_path((dir / "association.bin").string());
  paths.set_syllable_inventory_path((dir / "syllables.fst").string());
  paths.set_dictionary_version(1);
  // Checked before the install so that a failure names the absent file. The pointers refer to
  // strings inside `install`, so this loop must stay ahead of the move below.
  for (const auto* path : {&paths.trie_path(), &paths.dictionary_bin_path(), &paths.association_bin_path(),
                           &paths.syllable_inventory_path()}) {
    if (auto present = require_file(*path); !present) return std::unexpected(present.error());
  }
  if (auto installed = session->client_.call(std::move(install)); !installed) {
    return std::unexpected(fmt::format("dictionary install failed: {}", installed.error()));
  }

  // Without a folder no user-data request is sent at all.
  if (options.user_data_dir) {
    const std::filesystem::path user_dir = std::filesystem::absolute(*options.user_data_dir);
    std::error_code error;
    // A folder that already exists is not an error; missing parents are created too.
    std::filesystem::create_directories(user_dir, error);
    if (error) {
      return std::unexpected(fmt::format("cannot create the user-data directory {}: {}", user_dir.string(),
                                         error.message()));
    }
    engine::Request open;
    open.mutable_user_data()->mutable_open()->set_directory(user_dir.string());
    if (auto opened = session->client_.call(std::move(open)); !opened) {
      return std::unexpected(fmt::format("user data could not be opened in {}: {}", user_dir.string(),
                                         opened.error()));
    }
  }
  return session;
}

// Shows both scripts when they differ, such as "臺灣 tâiuân". If either is empty or both are the
// same, the engine's display text stands alone, which avoids a doubled or half-empty cell.
std::string TypeSession::cell_text(const engine::CandidateMessage& candidate) {
  if (candidate.has_hanji() && !candidate.hanji().empty() && candidate.hanji() != candidate.roman() &&
      !candidate.roman().empty()) {
    return fmt::format("{} {}", candidate.hanji(), candidate.roman());
  }
  return candidate.display_text();
}

// Every composing request passes through here, so each one carries the generation, the
// configuration for the current mode and a fresh time. Callers fill in only the method itself.
engine::Request TypeSession::composing_request(engine::ComposingRequest method) const {
  engine::Request request;
  request.set_generation(kGeneration);
  *request.mutable_config_snapshot() = config_for(mode_);
  // The context is part of the method, so it has to be set before the method is moved into the
  // request.
  engine::NextWordContext& context = *method.mutable_next_word_context();
  context.set_generation(kGeneration);
  context.set_now_ms(now_ms());
  *request.mutable_composing() = std::move(method);
  return request;
}

// Bypasses composing_request because this is a next-word request, not a composing one. Local
// composition state is left untouched, as the answer goes through no apply.
std::expected<void, std::string> TypeSession::forget_context() {
  engine::Request request;
  request.set_generation(kGeneration);
  *request.mutable_config_snapshot() = config_for(mode_);
  request.mutable_nextword()->mutable_reset_all()->mutable_input()->set_now_ms(now_ms());
  auto answer = client_.call(std::move(request));
  if (!answer) return std::unexpected(fmt::format("resetting the next-word context failed: {}", answer.error()));
  return {};
}

// The result is moved out of the response and owns its data, so it stays valid while apply clears
// or refills the candidate arena.
std::expected<engine::ComposingResponse, std::string> TypeSession::send(engine::ComposingRequest method) {
  auto answer = client_.call(composing_request(std::move(method)));
  if (!answer) return std::unexpected(composing_failure(answer.error()));
  return std::move(*answer->mutable_composing());
}

// The result points into `arena` and dies with its next reset. The client has already refused an
// answer with a different payload member, so composing() is the one that was asked for.
std::expected<const engine::ComposingResponse*, std::string> TypeSession::send(engine::ComposingRequest method,
                                                                                google::protobuf::Arena& arena) {
  auto answer = client_.call(composing_request(std::move(method)), arena);
  if (!answer) return std::unexpected(composing_failure(answer.error()));
  return &(*answer)->composing();
}

// Brings local state in line with one answer and appends committed texts to `out` in the order of
// the effects. `answer` must not live in the candidate arena, which may be reset here. The fetch
// waits until all effects are handled, so several refresh effects cost one request.
std::expected<void, std::string> TypeSession::apply(const engine::ComposingResponse& answer,
                                                    std::vector<std::string>& out) {
  bool refetch = false;
  for (const engine::Effect& effect : answer.effect()) {
    switch (effect.kind_case()) {
      case engine::Effect::kCommitTextReplacingPreedit:
        out.push_back(effect.commit_text_replacing_preedit().text());
        break;
      case engine::Effect::kClearCandidates:
        candidates_.clear();
        highlighted_ = 0;
        list_open_ = false;
        refetch = true;  // palvo-type always shows a list while composing
        break;
      case engine::Effect::kRefreshCandidates:
        refetch = true;
        break;
      default:
        break;  // preedit comes from the answer itself; next-word decisions stay inside the core
    }
  }
  // These are overwritten on each answer, not only when an effect mentions them.
  composing_ = answer.is_composing();
  preedit_ = answer.preedit().display_text();
  // Counted in UTF-16 units, not bytes: the end of "tâi" is 3 here, though the string has 4 bytes
  // in UTF-8.
  caret_utf16_ = answer.preedit().caret_utf16();
  // Overrides any refetch noted above: once the composition has ended there is nothing to list,
  // and stale candidates must not remain pickable.
  if (!composing_) {
    candidates_.clear();
    highlighted_ = 0;
    list_open_ = false;
    return {};
  }
  if (refetch) return fetch();
  return {};
}

// Replaces the candidate list for the current caret position. It does not go through apply, so a
// fetch cannot trigger another fetch.
std::expected<void, std::string> TypeSession::fetch() {
  engine::ComposingRequest request;
  engine::FetchAtPos& query = *request.mutable_fetch_at_pos();
  query.set_now_ms(now_ms());
  // "literalRomanCandidateEnabled" is off by default: the list does not lead with the typed text.
  query.set_literal_roman_candidate_disabled(true);
  // The old highlight may lie beyond the new list, so it returns to the lead candidate, and the
  // list closes until the user opens it again.
  highlighted_ = 0;
  list_open_ = false;
  // fresh_arena drops the old cells before the request goes out, so after a failure the list is
  // empty instead of outdated.
  auto answer = send(std::move(request), candidates_.fresh_arena());
  if (!answer) return std::unexpected(answer.error());
  // Only a pointer is kept; the cells stay in the arena until its next reset.
  candidates_.cells_ = &(*answer)->continuous().candidates();
  return {};
}

// Commits one candidate and reports how the engine took it. COMMIT_OUTCOME_NAILED tells
// commit_phrase that more of the phrase may remain.
std::expected<engine::CommitOutcome, std::string> TypeSession::pick(std::size_t index,
                                                                     std::vector<std::string>& out) {
  // Covers an empty list and a slot key beyond the last candidate. The key then does nothing, and
  // no request is sent.
  if (index >= candidates_.size()) return engine::COMMIT_OUTCOME_IGNORED;
  // Valid only until apply below, which may reset the arena; everything needed is copied into the
  // request first.
  const engine::CandidateMessage& candidate = candidates_[index];
  engine::ComposingRequest request;
  engine::CommitContinuous& commit = *request.mutable_commit_continuous();
  // Tells the engine how much of the input this candidate covers; a candidate for the first word
  // of a phrase leaves the rest to be composed.
  commit.set_consumed_bytes(candidate.consumed_span_end());
  commit.set_syllable_count(candidate.syllable_count());
  commit.set_canonical_text(candidate.display_text());
  commit.set_association_tl(candidate.canonical_tl());
  const bool has_hanji = candidate.has_hanji() && !candidate.hanji().empty();
  if (has_hanji) commit.set_hanji(candidate.hanji());
  commit.set_roman(candidate.roman());
  // A romanised cell of a word that has a Han form commits the other script, so that the cell's own text goes out.
  const bool other = candidate.cell_script() == engine::CELL_SCRIPT_ROMAN && has_hanji;
  commit.set_script(other ? engine::COMMIT_SCRIPT_OTHER : engine::COMMIT_SCRIPT_LEAD);

  auto answer = send(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  if (auto applied = apply(*answer, out); !applied) return std::unexpected(applied.error());
  return answer->commit().outcome();
}

// Picks candidates until the composition ends, starting with the highlighted one. For a phrase
// covered by two candidates, the first pick is nailed, apply fetches a list for the remainder, and
// the second pick takes index 0.
std::expected<void, std::string> TypeSession::commit_phrase(std::vector<std::string>& out) {
  std::size_t index = highlighted_;
  for (int picks = 0; composing_ && picks < kMaxPicksPerPhrase; ++picks) {
    auto outcome = pick(index, out);
    if (!outcome) return std::unexpected(outcome.error());
    // Any other outcome, including an ignored pick from an empty list, would repeat without
    // progress, so the loop stops and the code below decides.
    if (*outcome != engine::COMMIT_OUTCOME_NAILED) break;
    index = 0;  // the rest of the phrase goes with its lead candidates
  }
  if (!composing_) return {};
  // Nothing to pick (or the pick was refused): the composition goes out as shown rather than being lost.
  engine::ComposingRequest request;
  // Outside the phonetic-symbol mode the fallback is the raw commit.
  if (mode_ == InputMode::Tps) {
    request.mutable_commit_as_shown();
  } else {
    request.mutable_commit_raw();
  }
  auto answer = send(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  return apply(*answer, out);
}

// Handles a character that cannot be part of the input, such as a comma. The composition and the
// text travel in one request, so the engine settles both together: "tai5uan5," gives 臺灣 followed
// by the comma.
std::expected<void, std::string> TypeSession::commit_then_insert(const std::string& text,
                                                                 std::vector<std::string>& out) {
  // With nothing composed the text goes straight out, without a request.
  if (!composing_) {
    out.push_back(text);
    return {};
  }
  engine::ComposingRequest request;
  engine::ConfirmCompositionThenInsert& confirm = *request.mutable_confirm_composition_then_insert();
  confirm.set_text(text);
  // With an empty list the candidate member stays unset, and the request holds only the text.
  if (highlighted_ < candidates_.size()) {
    const engine::CandidateMessage& candidate = candidates_[highlighted_];
    engine::CommitContinuous& commit = *confirm.mutable_candidate();
    commit.set_consumed_bytes(candidate.consumed_span_end());
    commit.set_syllable_count(candidate.syllable_count());
    commit.set_canonical_text(candidate.display_text());
    commit.set_association_tl(candidate.canonical_tl());
    if (candidate.has_hanji() && !candidate.hanji().empty()) commit.set_hanji(candidate.hanji());
    commit.set_roman(candidate.roman());
    commit.set_script(engine::COMMIT_SCRIPT_LEAD);
  }
  auto answer = send(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  return apply(*answer, out);
}

// Sends a character to the engine if the mode can compose with it; otherwise it ends the
// composition and follows it.
std::expected<void, std::string> TypeSession::type_text(const std::string& text, std::vector<std::string>& out) {
  engine::ComposingRequest request;
  if (mode_ == InputMode::Tps) {
    std::string glyph = text;
    // One byte is a key of the phonetic-symbol layout, so '2' becomes ㄉ. Longer text is taken as a
    // glyph already and passes unchanged.
    if (text.size() == 1) {
      const auto mapped = tps_glyph_for_key(text[0]);
      if (!mapped) return commit_then_insert(text, out);
      glyph = std::string(*mapped);
    }
    request.mutable_tps_key()->set_key(glyph);
  } else {
    // Hyphen and apostrophe count as input next to ASCII letters and digits; anything else,
    // including an accented letter, is inserted as text.
    if (!is_ascii_alnum(text) && text != "-" && text != "'") return commit_then_insert(text, out);
    request.mutable_append()->set_char_(text);
  }
  auto answer = send(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  return apply(*answer, out);
}

// Returns the texts this key committed, in order, which is often an empty vector. `done` starts
// out as success, so a branch that only changes local state need not set it.
std::expected<std::vector<std::string>, std::string> TypeSession::press(const Key& key) {
  std::vector<std::string> out;
  std::expected<void, std::string> done;
  const bool tps = mode_ == InputMode::Tps;
  // Rounds the highlight down to the start of its page, since slot keys count from there. With a
  // page of 9 and highlight 11 this is 9, and slot 2 picks candidate 11.
  const std::size_t page_start = highlighted_ / kPageSize * kPageSize;

  // The shared path for methods that need no local preparation: build, send, apply.
  auto simple = [&](auto&& set_method) -> std::expected<void, std::string> {
    engine::ComposingRequest request;
    set_method(request);
    auto answer = send(std::move(request));
    if (!answer) return std::unexpected(answer.error());
    return apply(*answer, out);
  };
  auto move = [&](engine::CaretDirection direction) {
    return simple([direction](engine::ComposingRequest& r) { r.mutable_move_caret()->set_direction(direction); });
  };

  switch (key.kind) {
    case KeyKind::Text:
      // Slot keys count only while the list is open; with it closed the same letters and digits
      // are typed. A slot key is used up even when its slot is empty.
      if (composing_ && list_open_) {
        if (const auto slot = slot_for_key(key.text, tps)) {
          if (auto picked = pick(page_start + *slot, out); !picked) done = std::unexpected(picked.error());
          break;
        }
      }
      done = type_text(key.text, out);
      break;
    case KeyKind::Space:
      // A plain space is text only outside a composition; inside one it picks the highlighted
      // candidate.
      if (!composing_) {
        out.emplace_back(" ");
      } else if (auto picked = pick(highlighted_, out); !picked) {
        done = std::unexpected(picked.error());
      }
      break;
    case KeyKind::Return:
      if (composing_) done = commit_phrase(out);
      break;
    case KeyKind::Backspace:
      if (composing_) done = simple([](engine::ComposingRequest& r) { r.mutable_delete_backward(); });
      break;
    case KeyKind::Escape:
      // Takes two presses when the list is open: the first closes it locally without asking the
      // engine, the second discards the composition.
      if (list_open_) {
        list_open_ = false;
      } else if (composing_) {
        done = simple([](engine::ComposingRequest& r) { r.mutable_reset(); });
      }
      break;
    case KeyKind::Left:
      if (composing_) done = move(engine::CARET_DIRECTION_LEFT);
      break;
    case KeyKind::Right:
      if (composing_) done = move(engine::CARET_DIRECTION_RIGHT);
      break;
    case KeyKind::Home:
      if (composing_) done = move(engine::CARET_DIRECTION_START);
      break;
    case KeyKind::End:
      if (composing_) done = move(engine::CARET_DIRECTION_END);
      break;
    case KeyKind::Down:
    case KeyKind::Tab:
      // The first press opens the list where the highlight stands, and later ones move it. The
      // empty check also keeps the modulo from dividing by zero.
      if (composing_ && !candidates_.empty()) {
        if (list_open_) highlighted_ = (highlighted_ + 1) % candidates_.size();
        list_open_ = true;
      }
      break;
    case KeyKind::Up:
      if (composing_ && !candidates_.empty()) {
        // The size is added before subtracting because the index is unsigned: from 0 in a list of
        // 5 this gives (0 + 5 - 1) % 5 = 4, the last candidate.
        if (list_open_) highlighted_ = (highlighted_ + candidates_.size() - 1) % candidates_.size();
        list_open_ = true;
      }
      break;
    case KeyKind::CommitLiteral:
      if (composing_) done = simple([](engine::ComposingRequest& r) { r.mutable_commit_as_typed(); });
      break;
    // Changes nothing in the session, so an open composition is neither committed nor reset.
    case KeyKind::Quit:
      break;
  }
  if (!done) return std::unexpected(done.error());
  return out;
}

}  // namespace palvo::type
