/*
 * Checks the dictionary artefacts on disk, has the engine install them, and then asks it to open
 * the user's data stores. Control runs from prepare_for_first_key, which guards the work with a
 * once flag, through run_first_key_setup to the two bridge requests. A failed step is logged
 * instead of being returned to the caller as an error; the one trace it leaves in the result is an
 * absent lexicon. Opening the user data does not depend on the dictionary step having succeeded.
 */
#include "desktop/core/engine/first_key_setup.h"

#include <sys/stat.h>

#include <fmt/core.h>

#include <unicode/utf8.h>

#include "engine/common/log.h"
#include "engine/common/unicode.h"
#include "lexicon.pb.h"
#include "user_data.pb.h"

namespace palvo_desktop_core {

namespace dictionary_artifacts {
namespace {

// "/a" and "/a/" both give "/a/dictionary.fst". An empty directory gives a path directly under the
// root.
std::string joined(const std::string& directory, std::string_view name) {
  if (!directory.empty() && directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

}  // namespace

// The braces fill the members in declaration order. All four are strings, so a swapped pair would
// still compile and hand the engine the wrong file.
DictionaryArtifacts DictionaryArtifacts::in(const std::string& directory) {
  return {joined(directory, "dictionary.fst"), joined(directory, "dictionary.bin"),
          joined(directory, "association.bin"), joined(directory, "syllables.fst")};
}

std::string DictionaryArtifactsError::display() const {
  return fmt::format("dictionary artefact missing or empty: {}", path);
}

std::expected<void, DictionaryArtifactsError> check(const DictionaryArtifacts& artifacts) {
  for (const std::string* path : artifacts.in_order()) {
    struct stat info {};
    // The short circuit matters: info is filled only when stat succeeds. Any stat failure counts
    // as missing, and the loop stops at the first bad path, so the error names just that one.
    if (::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
      return std::unexpected(DictionaryArtifactsError{*path});
    }
  }
  return {};
}

}  // namespace dictionary_artifacts

namespace runtime {
namespace {

constexpr std::string_view kTarget = "palvo_desktop_core::runtime";
namespace wire = palvo::engine;

// The text of a path, invalid UTF-8 sequences shown as U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  // Text that is already valid is copied unchanged; the loop below runs only for damaged text.
  if (palvo::unicode::is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 c = 0;
    // ICU moves the index forward even over an ill-formed sequence, so the loop ends, and reports
    // that sequence as a negative code point. The bytes 61 FF 62 come out as "a", U+FFFD, "b".
    U8_NEXT(data, at, length, c);
    if (c < 0) c = 0xFFFD;
    char out[4];
    std::int32_t written = 0;
    UBool failed = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(out), written, 4, c, failed);
    (void)failed;  // four bytes always hold one scalar
    text.append(out, static_cast<std::size_t>(written));
  }
  return text;
}

// Tells the caller which failures still need a log line: NotChecked has already logged the failing
// artefact, while Nothing gets a closing line in run_first_key_setup.
enum class Installed { NotChecked, Nothing };

// The statistics, or why there are none: an artefact failed its check, or the install gave nothing.
std::expected<LexiconStats, Installed> install(const std::string& directory, std::uint32_t stamp,
                                               const EngineBridge& bridge) {
  const auto artifacts = dictionary_artifacts::DictionaryArtifacts::in(directory);
  // Checked before any request is built, so a missing or empty file is reported by its path and
  // the engine is not asked at all.
  if (auto checked = dictionary_artifacts::check(artifacts); !checked) {
    palvo::log::error(kTarget, "lexicon.not_installed directory={} error={}", directory, checked.error().display());
    return std::unexpected(Installed::NotChecked);
  }
  // The paths travel in protobuf string fields, which must hold UTF-8. A path with replaced bytes
  // would name a different file, so the install stops here and the altered form goes only to the
  // log.
  for (const std::string* path : artifacts.in_order()) {
    if (!palvo::unicode::is_valid_utf8(*path)) {
      engine::bridge::log_failure("lexiconInstall", fmt::format("non-UTF-8 artefact path {}", lossy_utf8(*path)));
      return std::unexpected(Installed::Nothing);
    }
  }
  wire::LexiconRequest method;
  auto* request = method.mutable_install();
  request->set_trie_path(artifacts.trie);
  request->set_dictionary_bin_path(artifacts.records);
  request->set_association_bin_path(artifacts.association);
  request->set_dictionary_version(stamp);
  request->set_syllable_inventory_path(artifacts.syllables);
  auto response = bridge.lexicon_response(std::move(method), "lexiconInstall");
  if (!response) return std::unexpected(Installed::Nothing);
  if (!response->has_install_result()) {
    engine::bridge::log_failure("lexiconInstall", "response carried no install result");
    return std::unexpected(Installed::Nothing);
  }
  return LexiconStats{response->install_result().dictionary_record_count(),
                      response->install_result().prefix_index_entry_count()};
}

void open_user_data(const std::string& directory, const EngineBridge& bridge) {
  wire::UserDataRequest method;
  auto* open = method.mutable_open();
  open->set_directory(lossy_utf8(directory));
  open->set_journal(wire::USER_DATA_JOURNAL_DELETE);
  // The answer therefore reports on the open request and is used below for logging alone; no
  // outcome reaches FirstKeySetup.
  open->set_in_background(true);
  constexpr std::string_view kOperation = "userDataOpen";
  // The bridge has already checked that the payload is user data.
  auto response = bridge.user_data_response(std::move(method), kOperation);
  if (!response) return;
  if (response->result_case() == wire::UserDataResponse::RESULT_NOT_SET) {
    engine::bridge::log_failure(kOperation, "response carried no user-data result");
  } else if (!response->has_opened()) {
    engine::bridge::log_failure(kOperation, "response carried no open result");
  }
}

}  // namespace

FirstKeySetup run_first_key_setup(const DesktopRuntime& runtime, const EngineBridge& bridge) {
  FirstKeySetup setup;
  // The directory comes from a callable that may be unset or may answer nothing. Both cases skip
  // the install without a log line and leave the lexicon absent.
  const std::optional<std::string> directory =
      runtime.dictionaries_directory ? runtime.dictionaries_directory() : std::nullopt;
  if (directory) {
    auto installed = install(*directory, runtime.dictionary_stamp, bridge);
    if (installed) {
      setup.lexicon = *installed;
      palvo::log::info(kTarget, "lexicon.installed records={} prefix_entries={} version={}",
                       installed->dictionary_record_count, installed->prefix_index_entry_count,
                       runtime.dictionary_stamp);
    } else if (installed.error() == Installed::Nothing) {
      palvo::log::error(kTarget, "lexicon.install_returned_nothing");
    }
  }
  // The stores open on the engine's own thread whatever became of the dictionaries; nothing waits for them.
  if (runtime.data_directory) open_user_data(*runtime.data_directory, bridge);
  return setup;
}

// The fallback is made at the first call that needs it and then shared by every runtime without a
// bridge. Otherwise the reference is to the runtime's own bridge and is valid only as long as that
// is.
const EngineBridge& engine_bridge_of(const DesktopRuntime& runtime) {
  if (runtime.bridge) return *runtime.bridge;
  static const EngineBridge dispatcher;
  return dispatcher;
}

}  // namespace runtime

const runtime::FirstKeySetup& DesktopRuntime::prepare_for_first_key() const {
  // Callers that arrive during the first run wait for it, so the dereference below finds the state
  // set. A setup that returns without a lexicon still counts as done and is not retried; only an
  // exception would leave the flag open for the next caller.
  std::call_once(first_key_setup_made, [this] {
    first_key_setup_state =
        std::make_shared<const runtime::FirstKeySetup>(runtime::run_first_key_setup(*this, runtime::engine_bridge_of(*this)));
  });
  return *first_key_setup_state;
}

}  // namespace palvo_desktop_core
