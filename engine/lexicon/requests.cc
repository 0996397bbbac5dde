/*
 * Turns lexicon request messages into calls on the lexicon and packs what comes back into response
 * messages. `handle` chooses the branch by the method that is set and wraps the branch's
 * LexiconError in a RequestError, which `error_code` can reduce to a protocol code. A dictionary
 * search classifies the query once, collects its dictionary rows inside `read`, and only then asks
 * the custom source, although custom rows come first in the answer. No state is kept here; it
 * lives in the lexicon passed in or in the process-wide one.
 */
#include "engine/lexicon/requests.h"

#include <algorithm>

#include "engine/lexicon/source_filter.h"
#include "engine/phonetics/char_class.h"
#include "engine/phonetics/input_mode.h"

namespace palvo::lexicon::requests {
namespace {

using Rows = std::vector<search::SearchRow>;

// The dictionary rows under the read lock; an empty slot gives none.
std::expected<Rows, LexiconError> system_rows(const lexicon::handle::Lexicon& lexicon,
                                              const engine::DictionarySearchRequest& request, bool by_hanji,
                                              phonetics::InputModeCode mode, std::uint32_t mask) {
  // The search runs inside the callback because the index and reader belong to the state handed to
  // it; just the rows or an error come out.
  return lexicon.read([&](const lexicon::handle::EngineState* state) -> std::expected<Rows, LexiconError> {
    if (state == nullptr) return Rows{};
    // A state without its index or reader is an Internal error, unlike an absent state, which
    // counts as a search that found nothing.
    if (!state->prefix_index) return std::unexpected(LexiconError::internal("prefix_index unavailable"));
    if (!state->dictionary_reader) return std::unexpected(LexiconError::internal("dictionary reader unavailable"));
    if (by_hanji) {
      return search::search_by_hanji(*state->prefix_index, *state->dictionary_reader, request.query(), request.limit(),
                                     mask);
    }
    return search::search(*state->prefix_index, *state->dictionary_reader, request.query(),
                          search::family_of_mode(mode), request.limit(), mask);
  });
}

}  // namespace

engine::ErrorCode error_code(LexiconErrorKind kind) {
  switch (kind) {
    case LexiconErrorKind::PathContainsNul:
    case LexiconErrorKind::PathNotAbsolute:
    case LexiconErrorKind::InvalidBinaryFormat:
      return engine::FAIL_PARSE;
    case LexiconErrorKind::Mmap:
      return engine::FAIL_IO;
    case LexiconErrorKind::NotInitialized:
      return engine::FAIL_INVARIANT;
    case LexiconErrorKind::Internal:
      return engine::FAIL_INTERNAL;
  }
  return engine::FAIL_INTERNAL;
}

// Tests the flag first: without a method `error` still holds its default Internal kind, which
// would give FAIL_INTERNAL.
engine::ErrorCode error_code(const RequestError& error) {
  return error.missing_method ? engine::FAIL_INVARIANT : error_code(error.error.kind);
}

std::expected<engine::InstallResponse, LexiconError> install(const engine::InstallRequest& request,
                                                             lexicon::handle::Lexicon& lexicon) {
  auto stats = lexicon.install(request.trie_path(), request.dictionary_bin_path(), request.association_bin_path(),
                               request.syllable_inventory_path(), request.dictionary_version());
  if (!stats) return std::unexpected(stats.error());
  engine::InstallResponse response;
  response.set_dictionary_record_count(stats->dictionary_record_count);
  response.set_prefix_index_entry_count(stats->prefix_index_entry_count);
  return response;
}

std::expected<engine::DictionarySearchResponse, LexiconError> dictionary_search(
    const engine::DictionarySearchRequest& request, const lexicon::handle::Lexicon& lexicon,
    const CustomHitSource& custom) {
  engine::DictionarySearchResponse response;
  // Answered before the lexicon is touched, so an empty query succeeds even where a state without
  // its index would give an error.
  if (request.query().empty()) return response;
  const std::uint32_t mask = dictionary_filters::search_mask(request);
  const phonetics::InputModeCode mode = phonetics::api::parse_input_mode(request.input_mode());
  const bool by_hanji = phonetics::hanji::is_hanji(request.query());

  auto rows = system_rows(lexicon, request, by_hanji, mode, mask);
  // A failed dictionary search ends the request before the custom source is called, so no custom
  // rows are returned either.
  if (!rows) return std::unexpected(rows.error());

  // Custom entries are fetched after the lexicon's lock is released.
  if (custom && request.custom_dictionary_enabled() && !by_hanji && request.limit() > 0) {
    std::vector<api::CustomHit> hits = custom(request.query(), request.input_mode(), request.limit());
    // The source is asked for `limit` entries but may hand back more. With limit 20 and 25 hits,
    // 20 stay, and up to 20 dictionary rows follow, so the response can hold 40.
    if (hits.size() > request.limit()) hits.resize(request.limit());
    for (const api::CustomHit& hit : hits) *response.add_rows() = api::custom_search_row(hit);
  }
  for (const search::SearchRow& row : *rows) *response.add_rows() = api::system_search_row(row, mode, mask);
  return response;
}

std::expected<engine::LexiconResponse, RequestError> handle(const engine::LexiconRequest& request,
                                                            lexicon::handle::Lexicon& lexicon,
                                                            const CustomHitSource& custom) {
  engine::LexiconResponse response;
  switch (request.method_case()) {
    case engine::LexiconRequest::kInstall: {
      auto answer = install(request.install(), lexicon);
      if (!answer) return std::unexpected(RequestError{false, answer.error()});
      *response.mutable_install_result() = std::move(*answer);
      return response;
    }
    case engine::LexiconRequest::kDictionarySearch: {
      auto answer = dictionary_search(request.dictionary_search(), lexicon, custom);
      if (!answer) return std::unexpected(RequestError{false, answer.error()});
      *response.mutable_dictionary_search_result() = std::move(*answer);
      return response;
    }
    // Protobuf also reports this case when a request sets a method that this build's schema does
    // not know.
    case engine::LexiconRequest::METHOD_NOT_SET:
      break;
  }
  return std::unexpected(RequestError{.missing_method = true});
}

std::expected<engine::LexiconResponse, RequestError> handle(const engine::LexiconRequest& request,
                                                            const CustomHitSource& custom) {
  return handle(request, lexicon::handle::state(), custom);
}

}  // namespace palvo::lexicon::requests
