#pragma once
// The `lexicon` payload of the engine: install and dictionary search as plain functions over the protocol
// messages, answering the response payload or a typed error. The dispatcher logs an error's text and answers
// the code of `error_code`.
#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/lexicon/dictionary_search.h"
#include "engine/lexicon/lexicon_error.h"
#include "engine/lexicon/lexicon_state.h"
#include "envelope.pb.h"
#include "lexicon.pb.h"

namespace palvo::lexicon::requests {

// The user's custom entries matching a query (at most `limit`), for a search by reading. It is called after the
// lexicon's lock is released and answers no entries when the user data cannot give them, having logged why.
using CustomHitSource =
    std::function<std::vector<api::CustomHit>(std::string_view query, std::string_view input_mode, std::uint32_t limit)>;

struct RequestError {
  // The request carried no method: FAIL_INVARIANT, logged by the dispatcher as
  // "lexicon request missing method (id={})". Otherwise `error` holds the failure.
  bool missing_method = false;
  LexiconError error{LexiconErrorKind::Internal, {}};
};

// PathContainsNul, PathNotAbsolute, InvalidBinaryFormat -> FAIL_PARSE; Mmap -> FAIL_IO;
// NotInitialized -> FAIL_INVARIANT; Internal -> FAIL_INTERNAL.
engine::ErrorCode error_code(LexiconErrorKind kind);
engine::ErrorCode error_code(const RequestError& error);

std::expected<engine::InstallResponse, LexiconError> install(const engine::InstallRequest& request,
                                                             lexicon::handle::Lexicon& lexicon);

// Custom rows first (only with custom_dictionary_enabled and a query without Han characters), then at most
// `limit` dictionary rows. A lexicon not yet installed gives no dictionary rows and no error.
std::expected<engine::DictionarySearchResponse, LexiconError> dictionary_search(
    const engine::DictionarySearchRequest& request, const lexicon::handle::Lexicon& lexicon,
    const CustomHitSource& custom = {});

std::expected<engine::LexiconResponse, RequestError> handle(const engine::LexiconRequest& request,
                                                            lexicon::handle::Lexicon& lexicon,
                                                            const CustomHitSource& custom = {});

// The same over the process-wide lexicon.
std::expected<engine::LexiconResponse, RequestError> handle(const engine::LexiconRequest& request,
                                                            const CustomHitSource& custom = {});

}  // namespace palvo::lexicon::requests
