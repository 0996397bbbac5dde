/*
 * Turns file paths into one installed lexicon. Install checks the paths, load maps and opens the
 * files into a fresh EngineState, and replace swaps that state into the shared slot. Each step
 * hands its first error straight up, and the slot is touched only by the final swap. Inside load
 * the order matters: a mapping has to reach its lasting owner before a reader is opened over it,
 * and the short-key table comes last because it is compared with the bytes of both the index and
 * the record file.
 */
#include "engine/lexicon/lexicon_state.h"

#include <filesystem>

#include "engine/common/log.h"

namespace palvo::lexicon {
namespace paths {

std::expected<std::string, LexiconError> validate(std::string_view path) {
  // A view can carry a NUL, but a C string made from it would end there: "/a\0b" would name "/a".
  if (path.find('\0') != std::string_view::npos) return std::unexpected(LexiconError::path_contains_nul(path));
  if (path.empty() || path.front() != '/') return std::unexpected(LexiconError::path_not_absolute(path));
  return std::string(path);
}

}  // namespace paths

namespace handle {
namespace {

// Refuses anything but a regular file before the mapping opens it: opening a FIFO for reading without
// O_NONBLOCK would wait for a writer and stall the engine.
std::expected<void, LexiconError> check_regular_file(const std::string& path) {
  // Only the verdict is kept: the descriptor closes on return, and open_readonly opens and checks
  // the file again for itself.
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(LexiconError::mmap(path, file.error()));
  return {};
}

// Both steps fail with the Mmap kind, so only the text tells a failed open from a failed mapping.
std::expected<MappedFile, LexiconError> map(const std::string& path) {
  if (auto checked = check_regular_file(path); !checked) return std::unexpected(checked.error());
  auto file = MappedFile::open_readonly(path);
  if (!file) return std::unexpected(LexiconError::mmap(path, file.error()));
  return std::move(*file);
}

constexpr std::string_view kCategory = "lexicon";

// The short-key table beside the record file, when it opens and was computed from these two files.
std::optional<short_keys::ShortKeyTable> short_keys_beside(const std::string& dictionary_path,
                                                           std::span<const std::uint8_t> index_bytes,
                                                           std::span<const std::uint8_t> dictionary_bytes) {
  // The table is looked for in the record file's own directory: "/d/words.bin" leads to
  // "/d/short_keys.bin".
  const std::string path = (std::filesystem::path(dictionary_path).parent_path() / short_keys::kFileName).string();
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;  // built without it: nothing to say
  auto table = short_keys::ShortKeyTable::open(path);
  if (!table) {
    log::info(kCategory, "short_keys.unused reason={}", table.error().text);
    return std::nullopt;
  }
  // Answers computed from other files need not match these records, so the table is dropped and
  // the look-ups work without it.
  if (table->identity() != short_keys::identity_of(index_bytes, dictionary_bytes)) {
    log::info(kCategory, "short_keys.unused reason=computed from another build of the dictionary");
    return std::nullopt;
  }
  return std::move(*table);
}

}  // namespace

std::expected<LexiconPaths, LexiconError> LexiconPaths::validate(std::string_view trie_path,
                                                                 std::string_view dictionary_bin_path,
                                                                 std::string_view association_bin_path,
                                                                 std::string_view syllable_inventory_path) {
  LexiconPaths out;
  auto prefix_index = paths::validate(trie_path);
  if (!prefix_index) return std::unexpected(prefix_index.error());
  auto dictionary = paths::validate(dictionary_bin_path);
  if (!dictionary) return std::unexpected(dictionary.error());
  auto association = paths::validate(association_bin_path);
  if (!association) return std::unexpected(association.error());
  out.prefix_index = std::move(*prefix_index);
  out.dictionary = std::move(*dictionary);
  out.association = std::move(*association);
  // Only here does an empty path mean "none"; for the other three it fails as PathNotAbsolute. The
  // optional then stays unset, which load takes as nothing to open.
  if (!syllable_inventory_path.empty()) {
    auto inventory = paths::validate(syllable_inventory_path);
    if (!inventory) return std::unexpected(inventory.error());
    out.syllable_inventory = std::move(*inventory);
  }
  return out;
}

std::expected<std::unique_ptr<EngineState>, LexiconError> load(const LexiconPaths& paths,
                                                               std::uint32_t dictionary_version) {
  // Owned from the start, so an early return below destroys the half-built state and unmaps what
  // it already holds.
  auto state = std::make_unique<EngineState>();
  state->dictionary_version = dictionary_version;

  auto index_file = map(paths.prefix_index);
  if (!index_file) return std::unexpected(index_file.error());
  // Taken before the file moves into the index, because index_file is empty afterwards and the
  // short-key check at the end still needs these bytes.
  const std::span<const std::uint8_t> index_bytes = index_file->bytes();  // a move keeps the mapping
  auto index = prefix_index::PrefixIndex::open(std::move(*index_file), paths.prefix_index);
  if (!index) return std::unexpected(index.error());
  state->prefix_index.emplace(std::move(*index));

  auto dictionary_file = map(paths.dictionary);
  if (!dictionary_file) return std::unexpected(dictionary_file.error());
  // Moved first, then read through the state's own member: the reader's bytes must stay mapped as
  // long as the state lives, not just until this function returns.
  state->dictionary_file = std::move(*dictionary_file);
  auto dictionary = dictionary_reader::DictionaryReader::open(state->dictionary_file.bytes());
  if (!dictionary) return std::unexpected(dictionary.error());
  state->dictionary_reader.emplace(std::move(*dictionary));

  auto association_file = map(paths.association);
  if (!association_file) return std::unexpected(association_file.error());
  state->association_file = std::move(*association_file);
  auto association = association_reader::AssociationReader::open(state->association_file.bytes());
  if (!association) return std::unexpected(association.error());
  state->association_reader.emplace(std::move(*association));

  if (paths.syllable_inventory) {
    auto inventory_file = map(*paths.syllable_inventory);
    if (!inventory_file) return std::unexpected(inventory_file.error());
    // The index and the inventory are handed their files, so the state has no separate mapping
    // field for them.
    auto inventory = syllable_inventory::SyllableInventory::open(std::move(*inventory_file), *paths.syllable_inventory);
    if (!inventory) return std::unexpected(inventory.error());
    state->syllable_inventory.emplace(std::move(*inventory));
  }
  state->short_keys = short_keys_beside(paths.dictionary, index_bytes, state->dictionary_file.bytes());
  return state;
}

std::expected<InstallStats, LexiconError> Lexicon::install(std::string_view trie_path,
                                                           std::string_view dictionary_bin_path,
                                                           std::string_view association_bin_path,
                                                           std::string_view syllable_inventory_path,
                                                           std::uint32_t dictionary_version) {
  auto paths = LexiconPaths::validate(trie_path, dictionary_bin_path, association_bin_path, syllable_inventory_path);
  if (!paths) return std::unexpected(paths.error());
  // No lock is held while loading. Two installs running together each build a full state, and the
  // one that swaps last stays.
  auto state = load(*paths, dictionary_version);
  if (!state) return std::unexpected(state.error());
  // Read before the state is handed over: after the move the local pointer is null.
  const InstallStats stats{(*state)->dictionary_reader->record_count(), (*state)->prefix_index->entry_count()};
  replace(std::move(*state));
  return stats;
}

// A null state empties the slot, and with_state then answers NotInitialized.
void Lexicon::replace(std::unique_ptr<EngineState> state) {
  // Holds the new state until the swap and the previous one after it. Building the shared pointer
  // here also keeps its allocation outside the lock.
  std::shared_ptr<const EngineState> old(std::move(state));
  {
    std::unique_lock lock(mutex_);
    state_.swap(old);
  }
  // The previous lexicon is released after the lock; a reader that still pins it keeps it mapped.
}

Lexicon& state() {
  // The language initialises this once, even when several threads make the first call together.
  static Lexicon lexicon;
  return lexicon;
}

}  // namespace handle
}  // namespace palvo::lexicon
