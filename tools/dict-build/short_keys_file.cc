/*
 * Derives the short-keys file from the index and dictionary files, which must already be in the
 * output folder. Both are mapped and opened, the answers are computed from them, and the result is
 * written next to them. The first step that fails ends the call with its error text; success
 * returns the file's size in bytes.
 */
#include "tools/dict-build/short_keys_file.h"

#include <fmt/format.h>

#include "engine/lexicon/dictionary_reader.h"
#include "engine/lexicon/mapped_file.h"
#include "engine/lexicon/prefix_index.h"
#include "engine/lexicon/short_keys.h"
#include "engine/lexicon/writer/short_keys_writer.h"
#include "tools/dict-build/artefact_files.h"
#include "tools/dict-build/dictionary_build.h"

namespace palvo::dict_build {

std::expected<std::uint64_t, std::string> write_short_keys_file(const std::filesystem::path& out_dir) {
  namespace lexicon = palvo::lexicon;
  const std::string index_path = (out_dir / kDictionaryFst).string();
  const std::string dictionary_path = (out_dir / kDictionaryBin).string();
  auto index_file = lexicon::MappedFile::open_readonly(index_path);
  if (!index_file) return std::unexpected(index_file.error().text());
  auto dictionary_file = lexicon::MappedFile::open_readonly(dictionary_path);
  if (!dictionary_file) return std::unexpected(dictionary_file.error().text());
  // Taken while both mappings are still at hand: the next step moves index_file away, so its bytes
  // must be read before that.
  const auto identity = lexicon::short_keys::identity_of(index_file->bytes(), dictionary_file->bytes());
  auto index = lexicon::prefix_index::PrefixIndex::open(std::move(*index_file), index_path);
  if (!index) return std::unexpected(index.error().text);
  // The reader is given only the bytes, so dictionary_file has to stay in scope until the answers
  // are computed.
  auto reader = lexicon::dictionary_reader::DictionaryReader::open(dictionary_file->bytes());
  if (!reader) return std::unexpected(reader.error().text);

  auto answers = lexicon::writer::short_key_answers(*index, *reader, lexicon::writer::covered_short_keys(index->transducer()));
  const auto bytes = lexicon::writer::write_short_keys(identity, std::move(answers));
  if (auto written = write_file_atomically(out_dir / lexicon::short_keys::kFileName, bytes); !written) {
    return std::unexpected(written.error().text);
  }
  return bytes.size();
}

}  // namespace palvo::dict_build
