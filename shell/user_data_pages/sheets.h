// What the two sheets decide before they hand anything over: the trimming rule they share, whether their
// confirming button is enabled, and what it hands over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app/user_data_client.h"

namespace palvo::shell::user_data_pages {

// Drops, at both ends only, Unicode space separators (category Z), U+0009 to U+000D and U+0085.
std::string trimmed(std::string_view text);

// A canonical upper-case UUID text, the identifier of a new custom entry.
std::string newEntryID();

// The custom-dictionary entry sheet: Save needs a romanisation that is not blank; it hands over both texts
// trimmed, under the identifier of the row the sheet was opened for.
struct CustomDictionaryEntrySheet {
  CustomDictionaryRow original;
  bool isNew = false;
  std::string roman;
  std::string hanji;

  explicit CustomDictionaryEntrySheet(CustomDictionaryRow row)
      : original(row), isNew(row.roman.empty()), roman(row.roman), hanji(row.hanji) {}

  bool canSave() const { return !trimmed(roman).empty(); }
  // The row to store; none while Save is disabled.
  std::optional<CustomDictionaryRow> save() const;
};

// The learning-record count sheet: a count from 1 to 1,000,000, or the romanisation and Han text to copy the
// record into the custom dictionary.
struct LearningRecordCountSheet {
  static constexpr std::int64_t kMaximumCount = 1'000'000;
  enum class Tab { count, add };

  engine::LearningRecord record;
  Tab tab = Tab::count;
  std::string countText;
  std::string roman;
  std::string hanji;

  explicit LearningRecordCountSheet(engine::LearningRecord record);

  bool offersAdding() const { return record.can_add_to_custom_dictionary(); }
  bool isAdding() const { return offersAdding() && tab == Tab::add; }
  // The count the text gives: a decimal integer with an optional sign, above 0, capped at 1,000,000.
  std::optional<std::int64_t> count() const { return parseCount(countText); }
  bool canAdd() const { return !trimmed(roman).empty(); }
  // What the stepper shows, and what stepping writes.
  std::int64_t stepperValue() const;
  void setStepperValue(std::int64_t value);

  static std::optional<std::int64_t> parseCount(std::string_view text);
};

}  // namespace palvo::shell::user_data_pages
