// One request per engine road through the C byte entry, as the shell sends them: the answer bytes must decode to
// the member of the request's number.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/ffi/palvo_core.h"
#include "envelope.pb.h"

namespace {

using palvo::engine::Request;
using palvo::engine::Response;

// Encodes the request, crosses the C boundary and decodes the answer before releasing its buffer.
// The returned message holds its own copies, so callers never handle the raw bytes.
Response through_c_entry(const Request& request) {
  const std::string bytes = request.SerializeAsString();
  const PalvoByteVector answer =
      process_request_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Response decoded;
  EXPECT_TRUE(decoded.ParseFromArray(answer.ptr, static_cast<int>(answer.len)));
  palvo_byte_vector_free(answer);
  return decoded;
}

// Each test uses its own id, 21 to 25, so an answer carrying the wrong id is noticed.
Request with_id(std::uint32_t id) {
  Request request;
  request.set_id(id);
  return request;
}

TEST(EngineRoadsThroughTheCEntry, PhoneticsAnswersItsMember) {
  Request request = with_id(21);
  request.mutable_phonetics()->mutable_tl_to_poj()->set_input("tsa");
  const Response answer = through_c_entry(request);
  EXPECT_EQ(answer.id(), 21u);
  EXPECT_EQ(answer.error(), palvo::engine::OK);
  // An assertion rather than an expectation: reading a member that isn't set would quietly give
  // default values and make the next check misleading.
  ASSERT_EQ(answer.payload_case(), Response::kPhonetics);
  // The initial ts becomes ch, so an input echoed back unchanged would fail.
  EXPECT_EQ(answer.phonetics().string_result().output(), "cha");
}

TEST(EngineRoadsThroughTheCEntry, CaseTransformAnswersItsMember) {
  Request request = with_id(22);
  request.mutable_case_transform()->mutable_tone_case()->set_input("t\u00E2i");
  // Uppercasing must also reach the accented vowel: U+00E2 becomes U+00C2 between T and I.
  request.mutable_case_transform()->mutable_tone_case()->set_kind(palvo::engine::TONE_CASE_KIND_UPPERCASE_ALL);
  const Response answer = through_c_entry(request);
  EXPECT_EQ(answer.id(), 22u);
  EXPECT_EQ(answer.error(), palvo::engine::OK);
  ASSERT_EQ(answer.payload_case(), Response::kCaseTransform);
  EXPECT_EQ(answer.case_transform().string_result().output(), "T\u00C2I");
}

TEST(EngineRoadsThroughTheCEntry, LexiconAnswersItsMember) {
  // Before any install a search is answered, with no rows.
  Request request = with_id(23);
  request.mutable_lexicon()->mutable_dictionary_search()->set_query("tai");
  request.mutable_lexicon()->mutable_dictionary_search()->set_limit(5);
  const Response answer = through_c_entry(request);
  EXPECT_EQ(answer.id(), 23u);
  EXPECT_EQ(answer.error(), palvo::engine::OK);
  ASSERT_EQ(answer.payload_case(), Response::kLexicon);
  // Checks only that the result member is present; the number of rows is not asserted.
  EXPECT_TRUE(answer.lexicon().has_dictionary_search_result());
}

TEST(EngineRoadsThroughTheCEntry, NextWordAnswersItsMember) {
  Request request = with_id(24);
  request.set_generation(5);
  // The time comes from the request, here 1000 ms.
  request.mutable_nextword()->mutable_reset_all()->mutable_input()->set_now_ms(1'000);
  const Response answer = through_c_entry(request);
  EXPECT_EQ(answer.id(), 24u);
  EXPECT_EQ(answer.error(), palvo::engine::OK);
  ASSERT_EQ(answer.payload_case(), Response::kNextword);
  // A reset is answered with a decision, not with an empty acknowledgement.
  EXPECT_TRUE(answer.nextword().has_decide());
}

TEST(EngineRoadsThroughTheCEntry, UserDataAnswersItsMember) {
  // Opening sets the process's one handle for good; its folder is left for the stores it opened.
  std::string directory = (std::filesystem::temp_directory_path() / "palvo-ffi-user-XXXXXX").string();
  if (::mkdtemp(directory.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Request request = with_id(25);
  // Only the directory is set; the association path and the journal stay at their defaults.
  request.mutable_user_data()->mutable_open()->set_directory(directory);
  const Response answer = through_c_entry(request);
  EXPECT_EQ(answer.id(), 25u);
  EXPECT_EQ(answer.error(), palvo::engine::OK);
  ASSERT_EQ(answer.payload_case(), Response::kUserData);
  EXPECT_TRUE(answer.user_data().has_opened());
}

}  // namespace
