// The shape of a settings pane's grouped form, as data the widgets draw: sections of pickers and switches, each
// with its label key and, for a picker, its options in display order. The pane models below fill it in and
// answer what each control shows, whether it is enabled, and what a change writes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/strings/string_resolver.h"

namespace palvo::shell::settings {

// An option's text: a key of the string table, or a fixed text shown the same in every display language.
struct OptionLabel {
  std::variant<strings::StringKey, std::string_view> text;
  std::string_view resolve(const strings::StringResolver& resolver) const {
    if (const auto* key = std::get_if<strings::StringKey>(&text)) return resolver.text(*key);
    return std::get<std::string_view>(text);
  }
};

// The position of value in a picker's stored values, in display order; -1 when it is not one of them.
template <class Values, class V>
int optionIndex(const Values& values, const V& value) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == value) return static_cast<int>(i);
  return -1;
}

struct FormControl {
  enum class Kind { picker, toggle };
  int id = 0;
  Kind kind = Kind::toggle;
  strings::StringKey label{};
  std::vector<OptionLabel> options;  // pickers only, in display order
  bool indented = false;             // a sub-collection switch, set in under its parent
};

struct FormSection {
  std::optional<strings::StringKey> header;
  std::vector<FormControl> controls;
};

// A pane of pickers and switches bound to the preference store. Reads happen on every call: the store is the one
// copy, so a change made elsewhere shows at the next redraw.
class FormPaneModel {
 public:
  virtual ~FormPaneModel() = default;
  virtual const std::vector<FormSection>& sections() const = 0;
  virtual int selectedOption(int id) const = 0;  // pickers: an index into the options; -1 when none shows
  virtual void pickOption(int id, int index) = 0;
  virtual bool isOn(int id) const = 0;  // switches
  virtual void setOn(int id, bool on) = 0;
  virtual bool isEnabled(int id) const = 0;
  // "Reset to Defaults": removes the pane's keys; asks for no confirmation.
  virtual void resetToDefaults() = 0;
  // The preference keys whose change must redraw the pane.
  virtual std::vector<std::string_view> observedKeys() const = 0;
};

}  // namespace palvo::shell::settings
