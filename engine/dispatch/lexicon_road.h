// The lexicon payload: install and dictionary search over the process-wide lexicon, with the user's custom
// entries read from the user-data handle for a search by reading.
#pragma once

#include "engine/dispatch/roads.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/requests.h"
#include "engine/userdata/handle.h"
#include "lexicon.pb.h"

namespace palvo::dispatch {

// The custom entries of `handle` that match a query, as the dictionary search shows them. No hits while user
// data is not open (a debug line) or when the store fails (a warning); the search goes on without them.
lexicon::requests::CustomHitSource custom_hits(const userdata::handle::UserDataHandle& handle);

// The lexicon road on a given lexicon and user-data handle. A request without a method is a missing method;
// any other failure carries the lexicon error's code.
RoadResult serve_lexicon_on(lexicon::handle::Lexicon& lexicon, const userdata::handle::UserDataHandle& user_data,
                            const engine::LexiconRequest& request, engine::LexiconResponse& answer);

// The same on the process-wide lexicon and user-data handle.
RoadResult serve_lexicon(const RequestContext& context, const engine::LexiconRequest& request,
                         engine::LexiconResponse& answer);

}  // namespace palvo::dispatch
