/*
 * Builds transducer files in memory with the writer, opens them with the reader and compares
 * look-ups, ranges, automaton searches and map values with ordinary sorted containers. Key
 * generators with fixed seeds feed a shared round-trip check, which runs over several writer
 * option sets. Other tests walk the node graph to see which node forms occur, or use hand-made and
 * damaged bytes to pin what open refuses and how a stream ends. Keys have to reach the builder in
 * ascending unsigned byte order, which the generators get from std::set.
 */
#include "engine/lexicon/transducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/lexicon/writer/transducer_writer.h"

namespace palvo::lexicon::transducer {
namespace {

using writer::TransducerBuilder;
using writer::TransducerOptions;
using Bytes = std::vector<std::uint8_t>;

// A failed build is reported without stopping the test, because a fatal assertion cannot be used
// in a function that returns a value. The caller then gets empty bytes.
Bytes build(const std::vector<std::string>& keys, TransducerOptions options = {}) {
  auto bytes = writer::build_transducer_set(keys, options);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().text);
  return bytes.value_or(Bytes{});
}

// Iterating a std::map yields the keys in ascending unsigned byte order, so callers may list
// entries in any order.
Bytes build_map(const std::map<std::string, std::uint64_t>& entries, TransducerOptions options = {}) {
  TransducerBuilder builder(options);
  for (const auto& [key, value] : entries) EXPECT_TRUE(builder.insert(key, value).has_value());
  auto bytes = builder.finish();
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(Bytes{});
}

template <Automaton A>
std::vector<std::string> collect(Stream<A> stream) {
  std::vector<std::string> keys;
  while (auto item = stream.next()) keys.emplace_back(item->key);
  // The stream returns nothing both at its normal end and on damage, so only this flag shows that
  // the list is complete.
  EXPECT_FALSE(stream.malformed());
  return keys;
}

// The id goes in lowest byte first: id 256 appends FF 00 01 00 00.
std::string with_id(std::string text, std::uint32_t id) {
  text.push_back('\xFF');
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>(id >> (8 * i)));
  return text;
}

// Dictionary-shaped keys: namespace, a romanised reading, separator, little-endian id.
std::vector<std::string> dictionary_keys(std::size_t count, std::uint32_t seed) {
  static const char* kNamespaces[] = {"tl:", "poj:", "tps:", "hanzi:", "tl-abbrev:"};
  // The standard fixes the output of mt19937, and plain remainders are used instead of library
  // distributions, so a seed gives the same keys on every platform.
  std::mt19937 rng(seed);
  std::set<std::string> keys;
  std::uint32_t id = 1;
  while (keys.size() < count) {
    std::string text = kNamespaces[rng() % 5];
    const int syllables = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < syllables; ++s) {
      if (s > 0) text.push_back('-');
      const int letters = 1 + static_cast<int>(rng() % 4);
      for (int l = 0; l < letters; ++l) text.push_back(static_cast<char>('a' + rng() % 26));
      text.push_back(static_cast<char>('1' + rng() % 8));
    }
    // The id rises with each insert, so two equal texts still give different keys and each round
    // adds one.
    keys.insert(with_id(text, id++));
  }
  return {keys.begin(), keys.end()};
}

// Arbitrary bytes, 0x00 and 0xFF included, with shared prefixes and prefix keys.
std::vector<std::string> byte_keys(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::set<std::string> keys;
  // Repeated draws do not count. Eight byte values and lengths 0 to 6 allow 299593 distinct keys,
  // so a count above that would never finish.
  while (keys.size() < count) {
    std::string key;
    const int length = static_cast<int>(rng() % 7);
    for (int i = 0; i < length; ++i) {
      const unsigned pick = rng() % 8;
      key.push_back(static_cast<char>(pick == 0 ? 0x00 : pick == 1 ? 0xFF : 'a' + rng() % 6));
    }
    keys.insert(key);
  }
  return {keys.begin(), keys.end()};
}

// Every child byte under one node: a node with 256 transitions, stored with count byte 1.
std::vector<std::string> full_fanout_keys() {
  std::vector<std::string> keys;
  // Appending a char keeps the zero byte, which would end a C string. Counting b upwards also
  // leaves the keys sorted by unsigned byte.
  for (int b = 0; b < 256; ++b) keys.push_back(std::string("x") + static_cast<char>(b) + "yz");
  return keys;
}

struct Variant {
  const char* name;
  TransducerOptions options;
};

// The order matters: the test with a hundred thousand keys picks entries 0 and 2, the default and
// version 1.
std::vector<Variant> variants() {
  std::vector<Variant> v;
  v.push_back({"default v3", {}});
  v.push_back({"v2", {.version = 2}});
  v.push_back({"v1", {.version = 1}});
  v.push_back({"stored inputs", {.common_inputs = false}});
  v.push_back({"multi forms only", {.single_transition_form = false}});
  v.push_back({"no single-below", {.single_below_form = false}});
  v.push_back({"stored counts", {.counts_in_state = false}});
  v.push_back({"wide fields", {.min_delta_width = 8, .min_output_width = 8}});
  v.push_back({"v1 plain", {.version = 1, .common_inputs = false, .single_transition_form = false,
                            .counts_in_state = false, .min_delta_width = 3, .min_output_width = 2}});
  return v;
}

// The keys must be sorted and free of duplicates, since the full stream is compared with this
// vector element by element.
void expect_round_trip(const std::vector<std::string>& keys, const Variant& variant) {
  SCOPED_TRACE(::testing::Message() << variant.name << ", " << keys.size() << " keys");
  const Bytes bytes = build(keys, variant.options);
  auto fst = Transducer::open(bytes);
  ASSERT_TRUE(fst.has_value());
  EXPECT_EQ(fst->version(), variant.options.version);
  EXPECT_EQ(fst->key_count(), keys.size());
  for (const auto& key : keys) ASSERT_TRUE(fst->contains(key)) << ::testing::PrintToString(key);
  EXPECT_EQ(collect(fst->range("")), keys);
  // Near misses: one byte more, one byte less, last byte changed.
  const std::set<std::string> members(keys.begin(), keys.end());
  // Up to 499 keys each one is probed. Larger sets are sampled: 2000 keys give a step of 5, and
  // 100000 give a step of 201, about 500 probes.
  for (std::size_t i = 0; i < keys.size(); i += 1 + keys.size() / 500) {
    std::string longer = keys[i] + "q";
    // Compared with the member set and not with false, because a near miss may itself be a key, as
    // "ab" is for "abc" cut by one byte.
    EXPECT_EQ(fst->contains(longer), members.contains(longer));
    // The empty key has no last byte to remove or change.
    if (!keys[i].empty()) {
      std::string shorter = keys[i].substr(0, keys[i].size() - 1);
      EXPECT_EQ(fst->contains(shorter), members.contains(shorter));
      std::string changed = keys[i];
      changed.back() = static_cast<char>(changed.back() ^ 0x20);
      EXPECT_EQ(fst->contains(changed), members.contains(changed));
    }
    // One walk answers for every length of the text what contains answers for each.
    for (const std::size_t split : {std::size_t{0}, std::min<std::size_t>(3, keys[i].size())}) {
      const std::string prefix = keys[i].substr(0, split);
      // The added "q" keeps the text non-empty when the prefix takes the whole key, and tests one
      // length past it.
      const std::string text = keys[i].substr(split) + "q";
      // Bit n-1 stands for the prefix plus the first n bytes of the text, so the bare prefix has
      // no bit. With the keys "", "a", "ab", "abc" and "b", an empty prefix and the text "abcq"
      // give binary 0111.
      const std::uint64_t mask = fst->prefix_keys_mask(prefix, text);
      // The mask has 64 bits, so longer texts are compared only that far. A shift by 64 or more
      // would be undefined.
      for (std::size_t n = 1; n <= std::min<std::size_t>(text.size(), 64); ++n) {
        EXPECT_EQ(((mask >> (n - 1)) & 1) != 0, members.contains(prefix + text.substr(0, n)))
            << ::testing::PrintToString(prefix) << " + " << ::testing::PrintToString(text.substr(0, n));
      }
    }
  }
}

TEST(TransducerOpen, HeaderAndFooterChecks) {
  auto file = [](std::size_t size, std::uint64_t version, std::uint64_t root) {
    Bytes bytes(size, 0);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(version >> (8 * i));
    // Version 3 has four more bytes after the root address, so the address ends four bytes before
    // the end of the file. In versions 1 and 2 it takes the last eight bytes.
    const std::size_t end = version == 3 ? size - 4 : size;
    for (int i = 0; i < 8; ++i) bytes[end - 8 + i] = static_cast<std::uint8_t>(root >> (8 * i));
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<TransducerErrorKind> error;
    // Set only for version errors; the format cases expect it to stay 0.
    std::uint64_t found_version = 0;
  };
  // Root 0 is valid only for an empty version 3 set of exactly 36 bytes. One byte more, or an
  // older version, makes it a format error.
  const Case cases[] = {
      {"35 bytes", Bytes(35, 0), TransducerErrorKind::Format},
      {"v3 empty set", file(36, 3, 0), std::nullopt},
      {"version 0", file(40, 0, 17), TransducerErrorKind::Version, 0},
      {"version 4", file(40, 4, 17), TransducerErrorKind::Version, 4},
      {"v3 root 0 but longer", file(37, 3, 0), TransducerErrorKind::Format},
      {"v2 root 0", file(36, 2, 0), TransducerErrorKind::Format},
      {"v1 root 0", file(36, 1, 0), TransducerErrorKind::Format},
      {"v1 root set", file(36, 1, 16), std::nullopt},
  };
  for (const auto& c : cases) {
    auto fst = Transducer::open(c.bytes);
    if (!c.error) {
      EXPECT_TRUE(fst.has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(fst.has_value()) << c.name;
    EXPECT_EQ(fst.error().kind, *c.error) << c.name;
    EXPECT_EQ(fst.error().found_version, c.found_version) << c.name;
    EXPECT_EQ(fst.error().text(), "FST error") << c.name;
  }
}

TEST(TransducerOpen, EmptySetOfEveryVersion) {
  for (std::uint64_t version : {1u, 2u, 3u}) {
    const Bytes bytes = build({}, {.version = version});
    // Versions 1 and 2 refuse root 0, so their empty set needs another root address, yet the file
    // has the same size.
    EXPECT_EQ(bytes.size(), 36u);
    auto fst = Transducer::open(bytes);
    ASSERT_TRUE(fst.has_value()) << version;
    EXPECT_EQ(fst->key_count(), 0u);
    EXPECT_FALSE(fst->contains(""));
    EXPECT_FALSE(fst->contains("a"));
    EXPECT_TRUE(collect(fst->range("")).empty());
  }
}

TEST(TransducerRoundTrip, EveryVariantAndKeySet) {
  // Covers a set holding just the empty key, which must differ from an empty set, and keys that
  // are prefixes of others. The zero byte needs an explicit length to survive as a string.
  const std::vector<std::vector<std::string>> key_sets = {
      {""},
      {"a"},
      {"", "a", "ab", "abc", "b"},
      {std::string("\x00", 1), "t", "te", "tl:", "tl:a\xFF", "\xFF\xFF"},
      full_fanout_keys(),
      byte_keys(300, 7),
      dictionary_keys(2000, 11),
  };
  for (const auto& variant : variants()) {
    for (const auto& keys : key_sets) expect_round_trip(keys, variant);
  }
}

TEST(TransducerRoundTrip, HundredThousandKeys) {
  expect_round_trip(dictionary_keys(100000, 3), variants()[0]);
  expect_round_trip(dictionary_keys(100000, 4), variants()[2]);
}

// Walks every node reachable from the root and records which forms occur.
struct FormCensus {
  std::set<Node::Form> forms;
  bool index = false;
  bool count_256 = false;
  bool final_multi = false;
  bool final_output = false;
};

FormCensus census(const Transducer& fst) {
  FormCensus c;
  std::set<std::uint64_t> seen;
  std::vector<std::uint64_t> todo{fst.root_address()};
  while (!todo.empty()) {
    const std::uint64_t address = todo.back();
    todo.pop_back();
    // Nodes are shared between keys, so one address can be reached by many paths. Without this
    // check the walk would repeat whole subgraphs.
    if (!seen.insert(address).second) continue;
    auto node = fst.node(address);
    EXPECT_TRUE(node.has_value());
    // The expectation above does not stop the walk, so an unreadable node has to be skipped before
    // it is used.
    if (!node) continue;
    c.forms.insert(node->form);
    c.index |= node->has_index;
    c.count_256 |= node->count == 256;
    c.final_multi |= node->form == Node::Form::Multi && node->final;
    c.final_output |= node->final_output != 0;
    for (std::uint32_t i = 0; i < node->count; ++i) todo.push_back(fst.transition(*node, i).target);
  }
  return c;
}

TEST(TransducerForms, SwitchesReachEveryNodeForm) {
  std::vector<std::string> keys = full_fanout_keys();
  // "ab" and "tlq" are both keys and prefixes of longer keys, which gives final nodes with a
  // transition. These are what final_multi looks for: such a node takes the Multi form even with a
  // single transition.
  for (auto k : {"ab", "abc", "tlq", "tlqz"}) keys.push_back(k);
  // The added keys sort before the "x" block, and the builder needs the whole list in order.
  std::sort(keys.begin(), keys.end());

  auto v3 = build(keys);
  auto fst = Transducer::open(v3);
  ASSERT_TRUE(fst.has_value());
  FormCensus c = census(*fst);
  EXPECT_TRUE(c.forms.contains(Node::Form::SingleBelow));
  EXPECT_TRUE(c.forms.contains(Node::Form::Single));
  EXPECT_TRUE(c.forms.contains(Node::Form::Multi));
  EXPECT_TRUE(c.forms.contains(Node::Form::Empty));
  EXPECT_TRUE(c.index);
  EXPECT_TRUE(c.count_256);
  EXPECT_TRUE(c.final_multi);

  // Version 1 never carries a transition index, whatever the count.
  auto v1 = build(keys, {.version = 1});
  fst = Transducer::open(v1);
  ASSERT_TRUE(fst.has_value());
  c = census(*fst);
  EXPECT_FALSE(c.index);
  EXPECT_TRUE(c.count_256);

  auto multi_only = build(keys, {.single_transition_form = false});
  fst = Transducer::open(multi_only);
  ASSERT_TRUE(fst.has_value());
  c = census(*fst);
  // Switching off the single-transition form removes SingleBelow as well, while key ends still use
  // the Empty form.
  EXPECT_EQ(c.forms, (std::set{Node::Form::Empty, Node::Form::Multi}));
}

TEST(TransducerForms, HandWrittenSingleTransitions) {
  // Version 1 file with one single-transition node at address 18 whose delta 0 leads to the empty final node.
  auto file = [](Bytes node, std::uint64_t root) {
    // Sixteen header bytes come first, so the node starts at address 16. A node is addressed by
    // its state byte, which is its last byte: three bytes give root 18, four give 19.
    Bytes bytes(16, 0);
    bytes[0] = 1;
    bytes.insert(bytes.end(), node.begin(), node.end());
    bytes.resize(20, 0);  // the smallest file readers accept is 36 bytes
    for (int i = 0; i < 8; ++i) bytes.push_back(i == 0 ? 1 : 0);  // key count 1
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(root >> (8 * i)));
    return bytes;
  };
  // Common-input index 1 is "t".
  Bytes common = file({0x00, 0x10, 0x81}, 18);
  auto fst = Transducer::open(common);
  ASSERT_TRUE(fst.has_value());
  EXPECT_TRUE(fst->contains("t"));
  EXPECT_FALSE(fst->contains(""));
  EXPECT_EQ(collect(fst->range("")), std::vector<std::string>{"t"});
  // Index 0: the input is the byte below the state byte.
  Bytes stored = file({0x00, 0x10, 'Q', 0x80}, 19);
  fst = Transducer::open(stored);
  ASSERT_TRUE(fst.has_value());
  EXPECT_TRUE(fst->contains("Q"));
  EXPECT_FALSE(fst->contains("t"));
}

TEST(TransducerRange, MatchesOrderedSetForManyBounds) {
  const auto keys = byte_keys(3000, 21);
  const std::set<std::string> reference(keys.begin(), keys.end());
  const Bytes bytes = build(keys);
  auto fst = Transducer::open(bytes);
  ASSERT_TRUE(fst.has_value());
  const auto probes = byte_keys(150, 99);
  for (const auto& lower : probes) {
    // The lower bound is inclusive, as lower_bound is. The upper one below is exclusive.
    std::vector<std::string> expected(reference.lower_bound(lower), reference.end());
    ASSERT_EQ(collect(fst->range(lower)), expected) << ::testing::PrintToString(lower);
    for (std::size_t j = 0; j < probes.size(); j += 13) {
      const std::string& upper = probes[j];
      std::vector<std::string> bounded;
      // With lower at or above upper the range must be empty. The guard also keeps assign from
      // getting iterators in reverse order, which is undefined.
      if (lower < upper) bounded.assign(reference.lower_bound(lower), reference.lower_bound(upper));
      ASSERT_EQ(collect(fst->range(lower, upper)), bounded)
          << ::testing::PrintToString(lower) << " .. " << ::testing::PrintToString(upper);
    }
  }
}

TEST(TransducerRange, IdsComeInLittleEndianByteOrder) {
  // Under one key text, id 256 (bytes 00 01 00 00) sorts before id 1 (01 00 00 00).
  const std::vector<std::string> keys = {with_id("tl:a", 256), with_id("tl:a", 1), with_id("tl:ab", 2)};
  std::vector<std::string> sorted = keys;
  // std::string compares bytes as unsigned, so 0xFF sorts last even where char is signed.
  std::sort(sorted.begin(), sorted.end());
  // "tl:ab" sorts before every entry of "tl:a": the separator 0xFF is above every text byte.
  EXPECT_EQ(sorted, (std::vector<std::string>{with_id("tl:ab", 2), with_id("tl:a", 256), with_id("tl:a", 1)}));
  const Bytes bytes = build(sorted);
  auto fst = Transducer::open(bytes);
  ASSERT_TRUE(fst.has_value());
  // Exactly the entries of "tl:a": from "tl:a" + FF up to the successor "tl:b".
  EXPECT_EQ(collect(fst->range("tl:a\xFF", "tl:b")), (std::vector<std::string>{with_id("tl:a", 256), with_id("tl:a", 1)}));
}

TEST(TransducerValues, MapOutputsSurviveSharingAndPrefixes) {
  // Outputs add up along a path, so "abc" with 1 below "ab" with 5 limits what the shared steps
  // can carry; the rest of 5 has to sit where the shorter keys end. The empty key puts a value on
  // the root, and 1 << 40 and ~0 need wide outputs.
  std::map<std::string, std::uint64_t> entries = {
      {"", 7}, {"a", 5}, {"ab", 5}, {"abc", 1}, {"abd", 1ull << 40}, {"b", 0}, {"ba", ~0ull}, {"bb", 3}, {"cb", 3},
  };
  for (const auto& variant : variants()) {
    const Bytes bytes = build_map(entries, variant.options);
    auto fst = Transducer::open(bytes);
    ASSERT_TRUE(fst.has_value()) << variant.name;
    for (const auto& [key, value] : entries) EXPECT_EQ(fst->get(key), value) << variant.name << " " << key;
    // "c" is only the beginning of "cb", so the look-up must give no value instead of the output
    // gathered so far.
    EXPECT_FALSE(fst->get("c").has_value());
    std::map<std::string, std::uint64_t> streamed;
    auto stream = fst->range("");
    while (auto item = stream.next()) streamed.emplace(item->key, item->value);
    EXPECT_EQ(streamed, entries) << variant.name;
  }
}

// Accepts keys whose bytes are all in a given set and that have a given length; prunes on the first other byte.
struct AlphabetAutomaton {
  std::string alphabet;
  std::size_t length;
  struct State {
    std::size_t read = 0;
    bool dead = false;
  };
  State start() const { return {}; }
  State accept(State s, std::uint8_t b) const {
    // A byte after the full length is as fatal as a foreign one. With "abc" and length 3, "ab" is
    // alive but no match, "abc" matches, and the fourth byte of "abca" kills the state.
    if (s.dead || alphabet.find(static_cast<char>(b)) == std::string::npos || s.read == length) return {0, true};
    return {s.read + 1, false};
  }
  bool matches(State s) const { return !s.dead && s.read == length; }
  // A state at full length is still alive; it is the next byte that ends it.
  bool can_continue(State s) const { return !s.dead; }
};

TEST(TransducerAutomaton, StreamsExactlyTheAcceptedKeysInOrder) {
  const auto keys = byte_keys(3000, 5);
  const Bytes bytes = build(keys);
  auto fst = Transducer::open(bytes);
  ASSERT_TRUE(fst.has_value());
  // Length 0 accepts only the empty key, and the pair of 0x00 and 0xFF checks both ends of the
  // byte range.
  for (const auto& [alphabet, length] : std::vector<std::pair<std::string, std::size_t>>{
           {"abc", 3}, {"a", 0}, {std::string("\x00\xFF", 2), 2}, {"abcdef", 6}}) {
    AlphabetAutomaton automaton{alphabet, length};
    std::vector<std::string> expected;
    for (const auto& key : keys) {
      // Worked out from the key text alone, so the expected list does not depend on the automaton.
      if (key.size() == length && key.find_first_not_of(alphabet) == std::string::npos) expected.push_back(key);
    }
    EXPECT_EQ(collect(fst->search(automaton)), expected) << ::testing::PrintToString(alphabet);
    // Combined with a range: only the part of the answer inside it.
    std::vector<std::string> in_range;
    for (const auto& key : expected) {
      if (key >= "b" && key < "c") in_range.push_back(key);
    }
    EXPECT_EQ(collect(fst->search(automaton, "b", "c")), in_range);
  }
  // An automaton dead from the start explores nothing.
  AlphabetAutomaton none{"", 0};
  // The generated keys hold no "z", so each branch dies on its first byte, and the empty key is
  // too short to match.
  auto stream = fst->search(AlphabetAutomaton{"z", 1});
  EXPECT_FALSE(stream.next().has_value());
  // Length 0 still matches the empty key, so the result is empty exactly when the set lacks that
  // key.
  EXPECT_TRUE(collect(fst->search(none)).empty() == !fst->contains(""));
}

TEST(TransducerDamage, CorruptFilesNeverReadOutside) {
  const Bytes good = build(dictionary_keys(300, 8), {.version = 2});
  std::mt19937 rng(1);
  for (int round = 0; round < 3000; ++round) {
    Bytes bad = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // Any byte can be hit, including the version and the root address, so some rounds end at open
    // and others walk damaged nodes.
    for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
    // The new size is at least 36, since shorter files are refused for their length alone and
    // would never reach the node code.
    if (round % 5 == 0) bad.resize(36 + rng() % (bad.size() - 36));  // cut nodes off, footer garbage
    auto fst = Transducer::open(bad);
    if (!fst) continue;
    (void)fst->contains("tl:a");
    auto stream = fst->range("");
    // Damaged nodes can lead to very many paths. The visit limit bounds the walk when no key comes
    // out, and the count of 5000 bounds it when many do. No result is compared: a round passes if
    // its walks end without a crash.
    stream.set_visit_limit(100000);
    int n = 0;
    while (stream.next() && ++n < 5000) {
    }
    auto bounded = fst->range("poj:", "tps:");
    while (bounded.next()) {
    }
  }
}

TEST(TransducerDamage, OverlongPathEndsTheStream) {
  const std::string deep(kMaxKeyLength + 10, 'a');
  const Bytes bytes = build({"a", deep});
  auto fst = Transducer::open(bytes);
  ASSERT_TRUE(fst.has_value());
  // A look-up follows the bytes it is given and has no length limit; only the stream stops at
  // kMaxKeyLength.
  EXPECT_TRUE(fst->contains(deep));
  auto stream = fst->range("");
  auto first = stream.next();
  ASSERT_TRUE(first.has_value());
  // Keys that come before the overlong path are still delivered, and the damage shows only on the
  // next call.
  EXPECT_EQ(first->key, "a");
  EXPECT_FALSE(stream.next().has_value());
  EXPECT_TRUE(stream.malformed());
}

TEST(TransducerDamage, RootOutsideFileEndsTheLookUp) {
  Bytes bytes = build({"a", "b"}, {.version = 1});
  // In version 1 the root address fills the last eight bytes, lowest first, so this changes its
  // lowest byte to 240, beyond this small file. Open accepts it, and the error surfaces only when
  // a look-up or stream reads the root.
  bytes[bytes.size() - 8] = 0xF0;  // root address far past the end
  auto fst = Transducer::open(bytes);
  ASSERT_TRUE(fst.has_value());
  EXPECT_FALSE(fst->contains("a"));
  auto stream = fst->range("");
  EXPECT_FALSE(stream.next().has_value());
  EXPECT_TRUE(stream.malformed());
}

}  // namespace
}  // namespace palvo::lexicon::transducer
