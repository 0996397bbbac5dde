#pragma once
// The installed lexicon: the four artefacts behind one read-write lock. Install does all file work without the
// lock and takes the write lock only to exchange the whole state. A look-up takes the read lock just long
// enough to pin the current state and then reads it unlocked, so long searches never hold an install back
// and nested look-ups cannot deadlock; a replaced state is unmapped when its last reader lets go. A failed
// install leaves the previous state serving (there is no poisoned state).
//
//   auto rows = handle::state().with_state([&](const handle::EngineState& s) { ... });
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/lexicon/association_reader.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/lexicon/lexicon_error.h"
#include "engine/lexicon/mapped_file.h"
#include "engine/lexicon/prefix_index.h"
#include "engine/lexicon/short_keys.h"
#include "engine/lexicon/syllable_inventory.h"

namespace palvo::lexicon::paths {

// A NUL byte anywhere: PathContainsNul; otherwise empty or not starting with "/": PathNotAbsolute.
std::expected<std::string, LexiconError> validate(std::string_view path);

}  // namespace palvo::lexicon::paths

namespace palvo::lexicon::handle {

struct LexiconPaths {
  std::string prefix_index;
  std::string dictionary;
  std::string association;
  std::optional<std::string> syllable_inventory;  // none: installed without one

  // Validates in the order prefix index, record file, association file, syllable inventory (when not empty).
  static std::expected<LexiconPaths, LexiconError> validate(std::string_view trie_path,
                                                            std::string_view dictionary_bin_path,
                                                            std::string_view association_bin_path,
                                                            std::string_view syllable_inventory_path);
};

// One installed lexicon. Immutable once built; each reader reads from the mapping kept beside it.
struct EngineState {
  std::optional<dictionary_reader::DictionaryReader> dictionary_reader;
  std::optional<association_reader::AssociationReader> association_reader;
  std::optional<prefix_index::PrefixIndex> prefix_index;
  std::optional<syllable_inventory::SyllableInventory> syllable_inventory;
  // The precomputed short-key answers, when "short_keys.bin" lies beside the record file and was computed from
  // this prefix index and record file; absent otherwise (the look-ups then work everything out).
  std::optional<short_keys::ShortKeyTable> short_keys;
  std::uint32_t dictionary_version = 0;

  MappedFile dictionary_file;
  MappedFile association_file;
};

struct InstallStats {
  std::uint64_t dictionary_record_count = 0;
  std::uint64_t prefix_index_entry_count = 0;
};

// Maps and checks the artefacts in the order prefix index, record file, association file, syllable inventory;
// the first failure is answered and nothing later is opened. Then "short_keys.bin" beside the record file is
// taken up when it opens and belongs to these files; when it is missing, damaged or another build's, the
// install goes on without it. Each file must be a regular file: it is opened
// with O_CLOEXEC | O_NONBLOCK first so that a FIFO or device is refused without blocking.
std::expected<std::unique_ptr<EngineState>, LexiconError> load(const LexiconPaths& paths,
                                                               std::uint32_t dictionary_version);

class Lexicon {
 public:
  Lexicon() = default;
  Lexicon(const Lexicon&) = delete;
  Lexicon& operator=(const Lexicon&) = delete;

  // Validates, loads and replaces the whole state; on failure the state stays as it was.
  std::expected<InstallStats, LexiconError> install(std::string_view trie_path, std::string_view dictionary_bin_path,
                                                    std::string_view association_bin_path,
                                                    std::string_view syllable_inventory_path,
                                                    std::uint32_t dictionary_version);
  // Exchanges the state; the old one is released after the write lock.
  void replace(std::unique_ptr<EngineState> state);

  // The installed state, pinned: it stays mapped while the pointer lives, even when an install replaces it
  // meanwhile. Null while nothing is installed.
  std::shared_ptr<const EngineState> snapshot() const {
    std::shared_lock lock(mutex_);
    return state_;
  }

  // f(const EngineState*) over one pinned state; the pointer is null while nothing is installed. A look-up
  // sees one lexicon from start to end, and install never waits for it.
  template <class F>
  auto read(F&& f) const {
    const std::shared_ptr<const EngineState> pinned = snapshot();
    return std::forward<F>(f)(pinned.get());
  }

  // f(const EngineState&) over one pinned state, or NotInitialized while nothing is installed. f may answer a
  // plain value or a std::expected<_, LexiconError>.
  template <class F>
  auto with_state(F&& f) const {
    using R = std::invoke_result_t<F, const EngineState&>;
    using Out = std::conditional_t<is_expected<R>::value, R, std::expected<R, LexiconError>>;
    const std::shared_ptr<const EngineState> pinned = snapshot();
    if (!pinned) return Out(std::unexpected(LexiconError::not_initialized()));
    return Out(std::forward<F>(f)(*pinned));
  }

  bool installed() const { return snapshot() != nullptr; }

 private:
  template <class T>
  struct is_expected : std::false_type {};
  template <class T>
  struct is_expected<std::expected<T, LexiconError>> : std::true_type {};

  mutable std::shared_mutex mutex_;
  std::shared_ptr<const EngineState> state_;
};

// The process-wide lexicon slot, created empty on first use.
Lexicon& state();

}  // namespace palvo::lexicon::handle
