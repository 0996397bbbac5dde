/*
 * Checks how a settings snapshot turns into a settings document, and how the current document is
 * swapped. document_from yields either a document or one refusal, which names the first entry that
 * breaks a rule, so a snapshot with a bad entry yields no document at all. SnapshotSettings then
 * holds the current document; replace exchanges the pointer and leaves the old document as it was,
 * so a reader that fetched it earlier keeps a consistent view.
 */
#include "desktop/core/snapshot_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace palvo_desktop_core {
namespace {

using palvo::desktop_shell::SettingsSnapshot;
using Kind = SettingsRefusal::Kind;

// An entry: a name and a boolean, a text, an empty value message, or no value message at all.
struct Entry {
  std::string name;
  // monostate is a value message with neither kind set, nullopt no message at all; an entry that
  // gives only a name gets the latter.
  std::variant<std::monostate, bool, std::string, std::nullopt_t> value = std::nullopt;
};

SettingsSnapshot snapshot_of(const std::vector<Entry>& entries) {
  SettingsSnapshot snapshot;
  for (const Entry& e : entries) {
    auto* entry = snapshot.add_entries();
    entry->set_name(e.name);
    if (const bool* b = std::get_if<bool>(&e.value)) entry->mutable_value()->set_boolean(*b);
    if (const std::string* t = std::get_if<std::string>(&e.value)) entry->mutable_value()->set_text(*t);
    // Asking for the mutable submessage is enough to make it present, which tells this case from
    // nullopt, where none of the three lines applies.
    if (std::holds_alternative<std::monostate>(e.value)) entry->mutable_value();
  }
  return snapshot;
}

TEST(DocumentFrom, RefusesTheFirstOffendingEntry) {
  struct Case {
    std::vector<Entry> entries;
    SettingsRefusal refusal;
    std::string debug_form;
  };
  // Each row gives the entries, the expected refusal and its printed form. In the first,
  // "inputmode" follows a good entry, so the walk has to go on past accepted entries and compare
  // names by exact case.
  const Case cases[] = {
      {{{"inputMode", std::string("poj")}, {"inputmode", std::string("poj")}},
       {Kind::UnknownName, "inputmode"}, "UnknownName(\"inputmode\")"},
      {{{"recentSymbols", std::string("，")}}, {Kind::UnknownName, "recentSymbols"}, "UnknownName(\"recentSymbols\")"},
      {{{"lastRomanizationMode", std::string("poj")}}, {Kind::UnknownName, "lastRomanizationMode"},
       "UnknownName(\"lastRomanizationMode\")"},
      {{{"", true}}, {Kind::UnknownName, ""}, "UnknownName(\"\")"},
      // Even two equal values are refused.
      {{{"autoSpaceEnabled", true}, {"autoSpaceEnabled", true}}, {Kind::RepeatedName, "autoSpaceEnabled"},
       "RepeatedName(\"autoSpaceEnabled\")"},
      // The repeated name comes first, so it wins over a later unknown one.
      {{{"khiin", true}, {"khiin", false}, {"nope", true}}, {Kind::RepeatedName, "khiin"}, "RepeatedName(\"khiin\")"},
      {{{"inputMode", std::nullopt}}, {Kind::MissingValue, "inputMode"}, "MissingValue(\"inputMode\")"},
      {{{"inputMode", std::monostate{}}}, {Kind::MissingValue, "inputMode"}, "MissingValue(\"inputMode\")"},
      {{{"isTranslateSwapped", std::string("true")}}, {Kind::WrongKind, "isTranslateSwapped"},
       "WrongKind(\"isTranslateSwapped\")"},
      {{{"composingShortcut.nextCandidate", false}}, {Kind::WrongKind, "composingShortcut.nextCandidate"},
       "WrongKind(\"composingShortcut.nextCandidate\")"},
      // The missing value is found before the wrong kind of a later entry.
      {{{"fHyphenEnabled", std::monostate{}}, {"inputMode", true}}, {Kind::MissingValue, "fHyphenEnabled"},
       "MissingValue(\"fHyphenEnabled\")"},
  };
  for (const auto& c : cases) {
    const auto document = settings::document_from(snapshot_of(c.entries).entries());
    // Fatal, because error() may only be called when no value is held.
    ASSERT_FALSE(document.has_value()) << c.debug_form;
    EXPECT_EQ(document.error(), c.refusal);
    EXPECT_EQ(document.error().debug_form(), c.debug_form);
  }
}

TEST(DocumentFrom, AcceptedEntriesAreStoredByKind) {
  const auto document = settings::document_from(snapshot_of({
                                                                {"inputMode", std::string("tps")},
                                                                {"isTranslateSwapped", false},
                                                                {"composingShortcut.nextCandidate", std::string("")},
                                                                {"taiwanJapanDictEnabled", true},
                                                            })
                                                    .entries());
  ASSERT_TRUE(document.has_value());
  const SettingsDocument& d = **document;
  EXPECT_EQ(d.size(), 4u);
  // One write per entry, so four entries end at revision 4.
  EXPECT_EQ(d.revision(), 4u);
  EXPECT_EQ(d.choice<InputMode>(), InputMode::Tps);
  EXPECT_FALSE(d.boolean(settings_keys::kIsTranslateSwapped));
  EXPECT_TRUE(d.boolean(settings_keys::kTaiwanJapanDictEnabled));
  // An empty text is a value in its own right: it is stored and read back as "", not as nullopt.
  EXPECT_EQ(d.text("composingShortcut.nextCandidate"), std::optional<std::string_view>(""));

  // A snapshot without entries is no refusal; it gives an empty document.
  const auto empty = settings::document_from(SettingsSnapshot().entries());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE((*empty)->empty());
}

TEST(SnapshotSettings, ReplaceHandsBackThePreviousDocumentAndReadersKeepTheirs) {
  SnapshotSettings holder;
  // A fresh holder starts with an empty document rather than a null pointer.
  const SharedSettingsDocument first = holder.current();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->empty());

  auto poj = std::make_shared<SettingsDocument>();
  poj->set_raw(setting_names::kInputMode, std::string("poj"));
  const SharedSettingsDocument previous = holder.replace(poj);
  // Pointers are compared here, not contents: the very same document must come back.
  EXPECT_EQ(previous, first);
  EXPECT_EQ(holder.current(), poj);
  EXPECT_EQ(first->choice<InputMode>(), InputMode::Tl) << "a reader keeps the document it obtained";

  EXPECT_EQ(holder.replace(previous), poj);
  EXPECT_EQ(holder.current(), first);

  const SettingsProvider& provider = holder;
  EXPECT_EQ(provider.current(), first);
}

}  // namespace
}  // namespace palvo_desktop_core
