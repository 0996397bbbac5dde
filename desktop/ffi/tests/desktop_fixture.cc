#include "desktop/ffi/tests/desktop_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "engine/lexicon/writer/fixture_words.h"

namespace palvo_macos_ffi::testing {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::KeyEvent;
using palvo::desktop_shell::PanelState;

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "palvo-desktop-ffi-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X characters in place, so it needs the string's
  // own mutable buffer, and path_ may be taken only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code reports a failure instead of throwing, which matters because
  // an exception leaving a destructor ends the process.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> RecordingEngine::exchange(std::span<const std::uint8_t> bytes) {
  palvo::engine::Request request;
  if (!request.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw std::runtime_error("the bridge sent bytes that do not decode");
  }
  // Recorded before anyone answers, so a request stays in the list even when the script or the
  // dispatcher throws.
  requests.push_back(request);
  // An empty std::function throws when called, hence the test first. A script that returns nullopt
  // falls through to the dispatcher, while an empty Response counts as an answer and is sent back.
  if (script) {
    if (auto answer = script(request)) {
      // The reply takes the id of its request here, so scripts need not set one, and one they did
      // set is overwritten.
      answer->set_id(request.id());
      const std::string out = answer->SerializeAsString();
      return {out.begin(), out.end()};
    }
  }
  return palvo_desktop_core::engine::bridge::dispatcher_transport().exchange(bytes);
}

// Walks each request by reflection, so a new engine method needs no change here. ListFields
// returns just the fields that are set: a request whose lexicon payload has install set gives
// "lexicon.install". A payload with no oneof member set gives its name and a bare dot, such as
// "user_data.".
std::vector<std::string> RecordingEngine::methods() const {
  std::vector<std::string> names;
  for (const auto& request : requests) {
    const auto* reflection = request.GetReflection();
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    reflection->ListFields(request, &fields);
    for (const auto* field : fields) {
      // Plain fields beside the payload are passed over, since GetMessage below accepts message
      // fields only.
      if (field->containing_oneof() == nullptr) continue;
      const auto& payload = reflection->GetMessage(request, field);
      std::vector<const google::protobuf::FieldDescriptor*> inner;
      payload.GetReflection()->ListFields(payload, &inner);
      std::string method;
      for (const auto* member : inner) {
        if (member->containing_oneof() != nullptr) method = member->name();
      }
      names.push_back(field->name() + "." + method);
    }
  }
  return names;
}

void write_small_lexicon(const std::string& folder) {
  palvo::lexicon::writer::FixtureLexicon small;
  // The number beside each key is the word's place in records, counted from one: "hanzi:臺灣" has 2
  // and finds the second record. Each word has three keys, with tone digits, without them, and by
  // its characters, so reordering the records means renumbering all three.
  small.index = {{"tl:tai5", 1},     {"tl:tai", 1},    {"hanzi:臺", 1},
                 {"tl:tai5uan5", 2}, {"tl:taiuan", 2}, {"hanzi:臺灣", 2},
                 {"tl:lang5", 3},    {"tl:lang", 3},   {"hanzi:人", 3}};
  small.records = {
      {.roman = "tâi", .hanji = "臺", .frequency = 10, .sources = 0x0002, .cost = 300},
      {.roman = "tâi-uân", .hanji = "臺灣", .frequency = 10, .sources = 0x0002, .cost = 200},
      {.roman = "lâng", .hanji = "人", .frequency = 10, .sources = 0x0002, .cost = 100},
  };
  // Each syllable stands here with and without its tone digit; "tai5uan5" is made of "tai5" and
  // "uan5", and no whole word of two syllables is listed.
  small.syllables = {"tl:tai5", "tl:tai", "tl:uan5", "tl:uan", "tl:lang5", "tl:lang"};
  if (auto paths = palvo::lexicon::writer::write_fixture_lexicon(folder, small); !paths) {
    throw std::runtime_error("fixture lexicon: " + paths.error().text);
  }
}

DesktopRequest configure(std::optional<std::string> data, std::optional<std::string> dictionaries) {
  DesktopRequest r;
  auto* c = r.mutable_configure();
  // An absent argument leaves the field unset, which is not the same as setting an empty path.
  if (data) c->set_data_directory(*data);
  if (dictionaries) c->set_dictionaries_directory(*dictionaries);
  // The prepare test expects this 3 again as the dictionary version of the install request and in
  // its log line, so the two change together.
  c->set_dictionary_stamp(3);
  c->set_system_locale("nan-Latn-TW");
  return r;
}

DesktopRequest prepare() {
  DesktopRequest r;
  // The call alone selects the prepare payload; without it the request would carry none.
  r.mutable_prepare();
  return r;
}

DesktopRequest activate(std::uint64_t token) {
  DesktopRequest r;
  r.mutable_activate()->set_token(token);
  return r;
}

DesktopRequest release(std::uint64_t token) {
  DesktopRequest r;
  r.mutable_release()->set_token(token);
  return r;
}

PanelState panel(std::optional<std::uint32_t> selected, bool on_screen, std::map<std::uint32_t, std::uint32_t> slots) {
  PanelState state;
  state.set_is_list_on_screen(on_screen);
  // Index 0 is a real selection, so "nothing selected" has to be an unset field.
  if (selected) state.set_selected_index(*selected);
  for (const auto& [slot, index] : slots) (*state.mutable_slot_indices())[slot] = index;
  return state;
}

KeyEvent typed(std::string text) {
  KeyEvent event;
  // The first setter copies the text and the second moves it, so the two lines cannot change
  // places.
  event.set_characters(text);
  event.set_characters_ignoring_modifiers(std::move(text));
  return event;
}

KeyEvent return_key() {
  KeyEvent event = typed("\r");
  // 36 is the macOS virtual key code of Return, and 53 below is that of Escape.
  event.set_key_code(36);
  return event;
}

KeyEvent escape_key() {
  KeyEvent event = typed("\x1B");
  event.set_key_code(53);
  return event;
}

DesktopRequest key(std::uint64_t token, KeyEvent event, PanelState state) {
  DesktopRequest r;
  auto* k = r.mutable_key();
  k->set_token(token);
  *k->mutable_event() = std::move(event);
  *k->mutable_panel() = std::move(state);
  return r;
}

DesktopRequest with_settings(DesktopRequest request, const std::map<std::string, std::string>& texts,
                             const std::map<std::string, bool>& switches) {
  // Asking for the mutable snapshot makes it present even when both maps are empty. Entries are
  // appended, texts first and switches after, each in name order; a name found in both maps gives
  // two entries.
  auto* snapshot = request.mutable_settings();
  for (const auto& [name, text] : texts) {
    auto* entry = snapshot->add_entries();
    entry->set_name(name);
    entry->mutable_value()->set_text(text);
  }
  for (const auto& [name, value] : switches) {
    auto* entry = snapshot->add_entries();
    entry->set_name(name);
    entry->mutable_value()->set_boolean(value);
  }
  return request;
}

// Gives one string for each effect, in reply order, so a test that compares the whole list checks
// the order of effects as well as their content.
std::vector<std::string> describe(const palvo::desktop_shell::SessionReply& reply) {
  std::vector<std::string> out;
  for (const auto& effect : reply.effects()) {
    using E = palvo::desktop_shell::Effect;
    switch (effect.effect_case()) {
      case E::kSetMarkedText:
        // The caret counts UTF-16 units, not bytes: after "tâiuân" it is 6, though the text takes
        // 8 bytes in UTF-8.
        out.push_back("marked " + effect.set_marked_text().text() + "|" +
                      std::to_string(effect.set_marked_text().caret_utf16()));
        break;
      case E::kClearMarkedText: out.push_back("clear"); break;
      case E::kInsertText: out.push_back("insert " + effect.insert_text().text()); break;
      case E::kSwapPrecedingSpace: out.push_back("swap " + effect.swap_preceding_space().replacement()); break;
      case E::kArmSwap: out.push_back("arm"); break;
      case E::kCandidatesChanged: {
        std::string list = "list";
        for (const auto& cell : effect.candidates_changed().cells()) list += " " + cell.text();
        out.push_back(list + " anchor=" + std::to_string(effect.candidates_changed().anchor_end_utf16()));
        break;
      }
      case E::kCandidatesClosed: out.push_back("closed"); break;
      case E::kNavigate: out.push_back("navigate " + std::to_string(effect.navigate().direction())); break;
      case E::kTpsKeyboardKeyTyped:
        out.push_back("flash " + std::to_string(effect.tps_keyboard_key_typed().row()) + "/" +
                      std::to_string(effect.tps_keyboard_key_typed().cap()));
        break;
      case E::EFFECT_NOT_SET: out.push_back("none"); break;
    }
  }
  return out;
}

}  // namespace palvo_macos_ffi::testing
