/*
 * Exercises the road from the shell to the desktop core: encoding a request, sending it, and
 * turning the answer's bytes into a message or a flat session answer. A fake core records requests
 * and returns prepared answers, while the version and buffer tests reach the real one. The session
 * tests compare the direct reader with protobuf's decoding flattened by sessionAnswerOf, under one
 * rule: the direct reader may decline bytes, but what it accepts must equal protobuf's reading.
 */
#include "shell/app/desktop_core_bridge.h"

#include <gtest/gtest.h>

#include "shell/app/tests/fake_core.h"

namespace palvo::shell {
namespace {

using desktop_shell::DesktopRequest;
using desktop_shell::DesktopResponse;
using Core = testing::FakeCore<DesktopRequest, DesktopResponse>;

// Key code 0 is set explicitly, so the event is present on the wire with a code that differs from
// an absent one.
DesktopRequest press_request() {
  DesktopRequest request;
  request.mutable_press()->mutable_event()->set_key_code(0);
  return request;
}

TEST(DesktopCoreBridge, SnapshotIsOnTheWireOnlyWhenGiven) {
  Core core;
  ASSERT_TRUE(DesktopCoreBridge::response(press_request(), std::nullopt, "press", core.transport()));
  ASSERT_TRUE(DesktopCoreBridge::response(press_request(), desktop_shell::SettingsSnapshot(), "press", core.transport()));
  const auto sent = core.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].has_settings());
  EXPECT_TRUE(sent[1].has_settings()) << "an empty snapshot is still a snapshot";
  EXPECT_TRUE(sent[1].has_press());
}

TEST(DesktopCoreBridge, RoundtripAcceptsOnlyAnOkAnswerWithTheExpectedReply) {
  struct Case {
    const char* name;
    std::function<DesktopResponse()> answer;
    bool accepted;
    const char* diagnostic;
  };
  // Acceptance needs both an OK error and the press reply. The refused case sets error and reply
  // together to show that the error wins; code 9 has no name in the enumeration but survives as a
  // number, so the log can quote it.
  const Case cases[] = {
      {"expected reply", [] { DesktopResponse r; r.mutable_press()->mutable_recorded()->set_raw("cmd+k"); return r; },
       true, nullptr},
      {"refused with a reply as well",
       [] {
         DesktopResponse r;
         r.set_error(engine::FAIL_INVARIANT);
         r.mutable_press();
         return r;
       },
       false, "core returned FAIL_INVARIANT"},
      {"unknown error code", [] { DesktopResponse r; r.set_error(static_cast<engine::ErrorCode>(9)); return r; }, false,
       "core returned UNRECOGNIZED(9)"},
      {"another reply", [] { DesktopResponse r; r.mutable_chord(); return r; }, false,
       "expected reply missing, got chord"},
      {"no reply", [] { return DesktopResponse(); }, false, "expected reply missing, got nothing"},
  };
  for (const auto& c : cases) {
    // A capture for each case, so that a diagnostic logged by an earlier one cannot satisfy this
    // one's check.
    testing::LogCapture log;
    Core core([&](const DesktopRequest&) { return c.answer(); });
    auto reply = DesktopCoreBridge::roundtrip(press_request(), std::nullopt, "press", DesktopResponse::kPress,
                                              core.transport());
    EXPECT_EQ(reply.has_value(), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(reply->press().recorded().raw(), "cmd+k");
    }
    if (c.diagnostic) {
      EXPECT_TRUE(log.contains(c.diagnostic)) << c.name;
    }
  }
}

TEST(DesktopCoreBridge, FailureKindsKeepApart) {
  Core core;
  // Protobuf reads zero bytes as a message with every field unset, so response succeeds here; it
  // is roundtrip, which asks for a certain reply, that rejects such an answer.
  core.answer_bytes({});
  auto empty = DesktopCoreBridge::response(press_request(), std::nullopt, "press", core.transport());
  ASSERT_TRUE(empty.has_value()) << "an empty answer decodes as OK without a reply";
  EXPECT_EQ(empty->error(), engine::OK);
  EXPECT_EQ(empty->reply_case(), DesktopResponse::REPLY_NOT_SET);

  // Both length bytes carry the varint continuation bit, so the length itself never ends. The core
  // has already been called by then, hence undecodable rather than notSent, and the request counts
  // as the second one sent.
  core.answer_bytes({0x0A, 0xFF, 0xFF});  // a length that runs past the end
  auto garbage = DesktopCoreBridge::response(press_request(), std::nullopt, "press", core.transport());
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error(), DesktopCoreBridge::SeamFailure::undecodable);
  EXPECT_EQ(core.requests().size(), 2u);

  testing::LogCapture log;
  DesktopRequest bad;
  // 0xC3 opens a two-byte sequence, and 0x28 is not a continuation byte. The check runs before the
  // transport, which is why the request count stays at 2.
  bad.mutable_dictionary_search()->set_query(std::string("\xC3\x28", 2));
  auto unsent = DesktopCoreBridge::response(bad, std::nullopt, "dictionarySearch", core.transport());
  ASSERT_FALSE(unsent.has_value());
  EXPECT_EQ(unsent.error(), DesktopCoreBridge::SeamFailure::notSent);
  EXPECT_EQ(core.requests().size(), 2u) << "the core is not called";
  EXPECT_TRUE(log.contains("encode failed: text field dictionary_search.query is not UTF-8"));

  // A text deeper down, in the second element of a list, found after a sound first element.
  desktop_shell::SettingsSnapshot snapshot;
  snapshot.add_entries()->set_name("inputMode");
  // The snapshot travels inside the request under `settings`, so the logged path starts there; it
  // names the list but not the element's index.
  snapshot.add_entries()->set_name(std::string("mode\xFF", 5));
  unsent = DesktopCoreBridge::response(press_request(), snapshot, "press", core.transport());
  ASSERT_FALSE(unsent.has_value());
  EXPECT_EQ(unsent.error(), DesktopCoreBridge::SeamFailure::notSent);
  EXPECT_TRUE(log.contains("encode failed: text field settings.entries.name is not UTF-8"));
  EXPECT_EQ(core.requests().size(), 2u);
}

// The key road decodes every answer into one kept arena: each answer reads as the core sent it, whatever came
// before it, a list too long for the arena's first block included, and the failure kinds stay apart.
TEST(DesktopCoreBridge, AnswersDecodedIntoOneArenaReadAsSent) {
  // Builds an answer with one candidates_changed effect whose cells are numbered, so a mixed-up
  // cell shows, and annotated only at even indexes, so presence varies. For 3 cells of "x" the
  // texts are x0, x1 and x2, with annotations on x0 and x2.
  const auto list_of = [](int cells, std::string_view text) {
    DesktopResponse response;
    auto* changed = response.mutable_session()->add_effects()->mutable_candidates_changed();
    for (int i = 0; i < cells; ++i) {
      auto* cell = changed->add_cells();
      cell->set_text(std::string(text) + std::to_string(i));
      if (i % 2 == 0) cell->set_annotation("tâi-uân-lâng-" + std::to_string(i));
    }
    changed->set_anchor_end_utf16(static_cast<std::uint32_t>(cells));
    return response;
  };
  // The sizes rise and fall: 3 cells after 110 would expose leftovers of the longer answer, and 0
  // and 90 follow after 4000 has made the arena grow.
  const DesktopResponse answers[] = {list_of(110, "臺灣人"), list_of(3, "x"), list_of(4000, "𪜶的話"),
                                     list_of(0, ""), list_of(90, "a")};
  DesktopCoreBridge::ReplyArena arena;
  for (const DesktopResponse& sent : answers) {
    Core core([&](const DesktopRequest&) { return sent; });
    const auto decoded = DesktopCoreBridge::response(press_request(), std::nullopt, "key", arena, core.transport());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ((*decoded)->SerializeAsString(), sent.SerializeAsString());
  }
  Core core;
  core.answer_bytes({0x0A, 0xFF, 0xFF});
  const auto garbage = DesktopCoreBridge::response(press_request(), std::nullopt, "key", arena, core.transport());
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error(), DesktopCoreBridge::SeamFailure::undecodable);
  DesktopRequest bad;
  bad.mutable_dictionary_search()->set_query(std::string("\xC3\x28", 2));
  const auto unsent = DesktopCoreBridge::response(bad, std::nullopt, "key", arena, core.transport());
  ASSERT_FALSE(unsent.has_value());
  EXPECT_EQ(unsent.error(), DesktopCoreBridge::SeamFailure::notSent);
}

// A session answer with every kind of effect, as the core writes them.
DesktopResponse every_effect() {
  DesktopResponse response;
  auto* reply = response.mutable_session();
  reply->set_handled(true);
  reply->set_is_composing(true);
  auto* marked = reply->add_effects()->mutable_set_marked_text();
  marked->set_text("tâi-uân");
  marked->set_caret_utf16(7);
  reply->add_effects()->mutable_clear_marked_text();
  reply->add_effects()->mutable_insert_text()->set_text("臺灣 ");
  reply->add_effects()->mutable_swap_preceding_space()->set_replacement("，");
  reply->add_effects()->mutable_arm_swap();
  auto* changed = reply->add_effects()->mutable_candidates_changed();
  changed->add_cells()->set_text("tai");
  auto* annotated = changed->add_cells();
  annotated->set_text("𪜶");
  annotated->set_annotation("in");
  changed->add_cells()->set_annotation("");  // no text, an empty annotation that is still present
  changed->set_leads_with_literal_roman(true);
  // 300 does not fit in one varint byte, whose limit is 127, so the reader has to join two: 0xAC
  // 0x02 gives 44 + 2 * 128.
  changed->set_anchor_end_utf16(300);
  reply->add_effects()->mutable_navigate()->set_direction(desktop_shell::CANDIDATE_NAVIGATION_PAGE_DOWN);
  auto* typed = reply->add_effects()->mutable_tps_keyboard_key_typed();
  typed->set_row(3);
  typed->set_cap(11);
  reply->add_effects()->mutable_candidates_closed();
  reply->add_effects()->mutable_candidates_changed()->add_cells()->set_text("a");
  return response;
}

std::vector<std::uint8_t> bytes_of(const DesktopResponse& response) {
  const std::string bytes = response.SerializeAsString();
  return {bytes.begin(), bytes.end()};
}

// What the shell makes of `bytes` through protobuf alone; nothing when protobuf refuses them.
std::optional<DesktopCoreBridge::SessionAnswer> decoded_answer(std::span<const std::uint8_t> bytes,
                                                               DesktopResponse& keep) {
  // `keep` comes from the caller because the answer's texts can view the message it was made from;
  // a local message would be gone on return.
  if (!codec::decode(bytes, keep)) return std::nullopt;
  DesktopCoreBridge::SessionAnswer answer;
  DesktopCoreBridge::sessionAnswerOf(keep, answer);
  return answer;
}

// The answers the core writes are read straight from their bytes, and read as protobuf's decoding reads them.
TEST(DesktopCoreBridge, PlainSessionAnswersAreReadStraightAsProtobufReadsThem) {
  DesktopResponse ignored;
  ignored.mutable_session()->set_ignored(true);
  DesktopResponse refused;
  refused.set_error(engine::FAIL_INVARIANT);
  DesktopResponse empty_reply;
  empty_reply.mutable_session();
  const DesktopResponse answers[] = {every_effect(), ignored, refused, empty_reply, DesktopResponse()};
  for (const DesktopResponse& sent : answers) {
    // Named rather than passed as a temporary: `read` is filled straight from these bytes and is
    // compared below while they are still alive.
    const auto bytes = bytes_of(sent);
    DesktopCoreBridge::SessionAnswer read;
    ASSERT_TRUE(DesktopCoreBridge::readSessionAnswer(bytes, read)) << sent.ShortDebugString();
    DesktopResponse keep;
    const auto decoded = decoded_answer(bytes, keep);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(read, *decoded) << sent.ShortDebugString();
  }
  // Agreement alone would miss a mistake both routes share, so these checks pin the values
  // themselves. Effects keep their wire order, and each candidates effect names a run in the one
  // `cells` list: the effect at index 5 takes cells 0 to 2, so the one at index 9 starts at 3.
  DesktopCoreBridge::SessionAnswer read;
  const auto bytes = bytes_of(every_effect());
  ASSERT_TRUE(DesktopCoreBridge::readSessionAnswer(bytes, read));
  ASSERT_EQ(read.effects.size(), 10u);
  EXPECT_EQ(read.effects[0].text, "tâi-uân");
  EXPECT_EQ(read.effects[0].caretUtf16, 7u);
  EXPECT_EQ(read.effects[3].text, "，");
  const auto& changed = read.effects[5];
  EXPECT_EQ(changed.kind, desktop_shell::Effect::kCandidatesChanged);
  EXPECT_TRUE(changed.leadsWithLiteralRoman);
  EXPECT_EQ(changed.anchorEndUtf16, 300u);
  ASSERT_EQ(changed.cellCount, 3u);
  EXPECT_EQ(read.cells[changed.firstCell + 1], (DesktopCoreBridge::SessionAnswer::Cell{"𪜶", "in"}));
  EXPECT_EQ(read.cells[changed.firstCell + 2].annotation, std::optional<std::string_view>(""));
  EXPECT_EQ(read.effects[6].direction, desktop_shell::CANDIDATE_NAVIGATION_PAGE_DOWN);
  EXPECT_EQ(read.effects[7].row, 3u);
  EXPECT_EQ(read.effects[7].cap, 11u);
  EXPECT_EQ(read.effects[9].firstCell, 3u);
  EXPECT_EQ(read.cells[3].text, "a");
}

// Bytes the straight reading leaves to protobuf: the exchange answers what protobuf's decoding makes of them,
// a cell that is not UTF-8 refused as before.
TEST(DesktopCoreBridge, AnswersThatAreNotPlainGoProtobufsWay) {
  using Bytes = std::vector<std::uint8_t>;
  // Two of the accepted cases need arithmetic. The caret's varint ends in 0x10 << 28 = 2^32, which
  // protobuf cuts to 32 bits, giving 0. The wrong wire type is 0x15, field 2 (handled) announced
  // as four fixed bytes, which protobuf treats as an unknown field.
  struct Case {
    const char* name;
    Bytes bytes;
    bool decodes;  // whether protobuf accepts them
  };
  // The bytes nest as tag, length, content. In the first case 0x32 is field 6 (session) of 9
  // bytes, 0x1A an effect of 7, the next 0x32 the candidates of 5, 0x0A a cell of 3, and the last
  // 0x0A a text of one byte, 0xC3, which starts a sequence it does not finish. Among the accepted
  // cases, the last of a repeated flag or of two oneof members wins, and a nonzero flag is true.
  const Case cases[] = {
      {"a cell that is not UTF-8", {0x32, 0x09, 0x1A, 0x07, 0x32, 0x05, 0x0A, 0x03, 0x0A, 0x01, 0xC3}, false},
      {"marked text that is an unpaired surrogate",
       {0x32, 0x09, 0x1A, 0x07, 0x0A, 0x05, 0x0A, 0x03, 0xED, 0xA0, 0x80}, false},
      {"a length past the end", {0x32, 0x09, 0x1A}, false},
      {"handled twice", {0x32, 0x04, 0x10, 0x01, 0x10, 0x00}, true},
      {"a flag of 2", {0x32, 0x02, 0x10, 0x02}, true},
      {"an undeclared field", {0x32, 0x02, 0x78, 0x01}, true},
      {"a field of the wrong wire type", {0x32, 0x05, 0x15, 0x00, 0x00, 0x00, 0x00}, true},
      {"an effect with two members", {0x32, 0x06, 0x1A, 0x04, 0x12, 0x00, 0x3A, 0x00}, true},
      {"an effect with no member", {0x32, 0x02, 0x1A, 0x00}, true},
      {"another reply member", {0x3A, 0x00}, true},
      {"a negative error", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, true},
      {"a caret past 32 bits", {0x32, 0x0A, 0x1A, 0x08, 0x0A, 0x06, 0x10, 0x80, 0x80, 0x80, 0x80, 0x10}, true},
  };
  // Shared by all cases, so the accepted answers are also decoded after refused ones.
  DesktopCoreBridge::ReplyArena arena;
  for (const Case& c : cases) {
    DesktopCoreBridge::SessionAnswer read;
    EXPECT_FALSE(DesktopCoreBridge::readSessionAnswer(c.bytes, read)) << c.name;
    DesktopResponse keep;
    const auto decoded = decoded_answer(c.bytes, keep);
    EXPECT_EQ(decoded.has_value(), c.decodes) << c.name;
    Core core;
    core.answer_bytes(c.bytes);
    // The whole exchange, fallback included: it must agree with decoded_answer on acceptance and
    // on content.
    const auto answer = DesktopCoreBridge::sessionAnswer(press_request(), std::nullopt, "key", arena, core.transport());
    ASSERT_EQ(answer.has_value(), c.decodes) << c.name;
    if (answer) {
      EXPECT_EQ(**answer, *decoded) << c.name;
    } else {
      EXPECT_EQ(answer.error(), DesktopCoreBridge::SeamFailure::undecodable) << c.name;
    }
  }
}

// Every damage of an answer's bytes (each byte replaced, the answer cut short at each length): whatever the
// straight reading accepts, protobuf accepts and reads alike.
TEST(DesktopCoreBridge, DamagedSessionAnswersAreNeverReadOtherwiseThanProtobufReadsThem) {
  const auto sound = bytes_of(every_effect());
  std::size_t straight = 0;
  const auto check = [&](const std::vector<std::uint8_t>& bytes, std::string_view what) {
    DesktopCoreBridge::SessionAnswer read;
    // Declining is allowed for any input, since protobuf then decides; only an accepted reading is
    // held against protobuf's.
    if (!DesktopCoreBridge::readSessionAnswer(bytes, read)) return;
    ++straight;
    DesktopResponse keep;
    const auto decoded = decoded_answer(bytes, keep);
    ASSERT_TRUE(decoded) << what;
    EXPECT_EQ(read, *decoded) << what;
  };
  for (std::size_t at = 0; at < sound.size(); ++at) {
    // These values steer a reader: 0x08, 0x0A, 0x12, 0x1A and 0x32 can act as tags or short
    // lengths, 0x7F is the largest one-byte varint, 0x80 and 0xFF carry the continuation bit, and
    // 0xC3 opens a UTF-8 sequence.
    for (const std::uint8_t value : {0x00, 0x01, 0x02, 0x08, 0x0A, 0x12, 0x1A, 0x32, 0x7F, 0x80, 0xC3, 0xFF}) {
      auto damaged = sound;
      damaged[at] = value;
      check(damaged, "byte " + std::to_string(at) + " = " + std::to_string(value));
    }
    check(std::vector<std::uint8_t>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(at)),
          "cut at " + std::to_string(at));
  }
  // Each position gives 12 replacements and one cut, 13 inputs in all. Asking for more than one
  // accepted input per position keeps the test from passing by declining everything.
  EXPECT_GT(straight, sound.size()) << "most damage that still decodes is read straight";
}

TEST(DesktopCoreBridge, KeyEventKeepsPresence) {
  KeyEventSnapshot none;
  none.modifiers = 0x100000;
  auto event = DesktopCoreBridge::keyEvent(none);
  EXPECT_FALSE(event.has_key_code()) << "no key code, not key code 0";
  EXPECT_FALSE(event.has_characters());
  EXPECT_FALSE(event.has_special_key());
  EXPECT_EQ(event.modifier_flags(), 0x100000u);

  // The mirror case: key code 0 must now travel as a set field, told apart from the absent one
  // above.
  KeyEventSnapshot full{.characters = "a", .charactersIgnoringModifiers = "A", .keyCode = 0, .modifiers = 0,
                        .isNamedSpecialKey = true, .isRepeat = true, .specialKeyRawValue = 0xF700};
  event = DesktopCoreBridge::keyEvent(full);
  EXPECT_TRUE(event.has_key_code());
  EXPECT_EQ(event.key_code(), 0u);
  EXPECT_EQ(event.characters(), "a");
  EXPECT_EQ(event.characters_ignoring_modifiers(), "A");
  EXPECT_EQ(event.special_key(), 0xF700u);
}

TEST(DesktopCoreBridge, RealCoreAnswersTheVersion) {
  DesktopRequest request;
  request.mutable_version();
  // The expected text is the release number, which the buffer test below and the bundle test also
  // spell out, so they change together.
  auto reply = DesktopCoreBridge::roundtrip(request, std::nullopt, "version", DesktopResponse::kVersion);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->version().version(), "3.9.0");
}

// The core's answers stay in the core's buffers, each handed back once (the leak check sees a buffer kept or
// freed twice).
TEST(DesktopCoreBridge, TheCoresAnswerBuffersAreHandedBackOnce) {
  DesktopRequest request;
  request.mutable_version();
  const std::string bytes = request.SerializeAsString();
  const std::span<const std::uint8_t> sent(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  DesktopCoreBridge::Answer kept = DesktopCoreBridge::send(sent);
  DesktopCoreBridge::Answer other = DesktopCoreBridge::send(sent);
  // Copied out, because the move assignment that follows releases the buffer `kept` views. Both
  // sends asked the same question, so the second buffer must hold equal bytes.
  const std::vector<std::uint8_t> first(kept.bytes().begin(), kept.bytes().end());
  kept = std::move(other);  // the first buffer goes back
  // Ownership moves on and leaves `kept` empty, so its destructor has nothing to hand back a
  // second time.
  DesktopCoreBridge::Answer moved(std::move(kept));
  EXPECT_TRUE(kept.bytes().empty());
  EXPECT_EQ(std::vector<std::uint8_t>(moved.bytes().begin(), moved.bytes().end()), first);
  DesktopResponse response;
  ASSERT_TRUE(codec::decode(moved.bytes(), response));
  EXPECT_EQ(response.version().version(), "3.9.0");
  // This assignment releases the second core buffer. The new Answer owns a plain vector, which did
  // not come from the core and must not be handed to it.
  moved = DesktopCoreBridge::Answer(std::vector<std::uint8_t>{0x08, 0x01});  // a vector in place of the core's
  EXPECT_EQ(moved.bytes().size(), 2u);
}

}  // namespace
}  // namespace palvo::shell
