/*
 * Builds key events and drives named pairs of fake client and input controller through them. The
 * constructors all lead to one that wires the coordinator, backend, key rules and recording
 * windows into a shared environment, which each controller is created from. A name must be added
 * before it is activated or sent keys, since the lookups throw for an unknown name.
 */
#include "shell/controller/testing/framework_harness.h"

#include "shell/settings/input_mode_switch.h"

namespace palvo::shell::testing {

namespace keys {
// The base for the other key-down builders, which replace the key code; 0 stands for every plain
// character, so tests tell these apart by text.
platform::KeyEvent character(std::string text, std::uint64_t modifiers) {
  platform::KeyEvent event;
  event.keyCode = 0;
  event.characters = text;
  event.charactersIgnoringModifiers = std::move(text);
  event.modifiers = modifiers;
  return event;
}
platform::KeyEvent returnKey() {
  auto event = character("\r");
  event.keyCode = 36;
  return event;
}
platform::KeyEvent space() {
  auto event = character(" ");
  event.keyCode = 49;
  return event;
}
platform::KeyEvent escape() {
  auto event = character("\x1b");
  event.keyCode = 53;
  return event;
}
platform::KeyEvent backspace() {
  auto event = character("\x7f");
  event.keyCode = 51;
  return event;
}
platform::KeyEvent down() {
  auto event = character("\xEF\x9C\x81");  // U+F701
  event.keyCode = 125;
  event.specialKey = 0xF701;
  return event;
}
// Takes 1 to 9 only, as the value indexes the table directly. The codes do not rise evenly:
// digit(5) reads entry 4, which is 23, and digit(6) reads entry 5, which is 22.
platform::KeyEvent digit(int value) {
  // The key codes of the main-row digits 1 to 9.
  constexpr std::uint16_t kCodes[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
  auto event = character(std::to_string(value));
  event.keyCode = kCodes[value - 1];
  return event;
}
// Works on a copy, so the release carries the same key code, characters and modifiers as the press
// it is made from.
platform::KeyEvent keyUp(platform::KeyEvent event) {
  event.type = platform::KeyEvent::Type::keyUp;
  return event;
}
// Carries no characters, only the modifiers in force after the change.
platform::KeyEvent flagsChanged(std::uint64_t modifiers) {
  platform::KeyEvent event;
  event.type = platform::KeyEvent::Type::flagsChanged;
  event.modifiers = modifiers;
  return event;
}
}  // namespace keys

namespace {

// Built over the harness's own store with an empty descriptor list; each call makes a new runtime.
std::shared_ptr<const DesktopCoreRuntime> runtimeWithoutSettings(platform::PreferenceStore& store) {
  return std::make_shared<const DesktopCoreRuntime>(std::vector<desktop_shell::SettingDescriptor>{}, store);
}

}  // namespace

FrameworkHarness::FrameworkHarness()
    : FrameworkHarness(DesktopCoreBridge::Transport{}, Runtime{}) {}

FrameworkHarness::FrameworkHarness(DesktopCoreBridge::Transport transport, Runtime runtime)
    : FrameworkHarness(std::move(transport), std::move(runtime), nullptr) {}

FrameworkHarness::FrameworkHarness(CandidatePresenter& candidateWindow)
    : FrameworkHarness(DesktopCoreBridge::Transport{}, Runtime{}, &candidateWindow) {}

// An empty transport or runtime selects the scripted core or the runtime without settings. Both
// are copied, not moved, because the backend, the key rules and the mode switcher each need one.
// The lambdas capture this, so the harness must stay at one address, and the members they and the
// environment refer to are declared before it.
FrameworkHarness::FrameworkHarness(DesktopCoreBridge::Transport transport, Runtime runtime,
                                   CandidatePresenter* candidateWindow)
    : backend(coordinator, runtime ? runtime : Runtime([this] { return runtimeWithoutSettings(preferences); }),
              transport ? transport : core.transport(), [](std::string_view symbol) {
                // True for the full-width and ASCII comma and full stop only.
                return symbol == "，" || symbol == "。" || symbol == "," || symbol == ".";
              }),
      environment{coordinator,
                  backend,
                  KeyRules(transport ? transport : core.transport(),
                           runtime ? runtime : KeyRules::Runtime([this] { return runtimeWithoutSettings(preferences); })),
                  preferences,
                  candidateWindow ? *candidateWindow : candidates,
                  symbolPicker,
                  tpsKeyboard,
                  telexGuide,
                  &shortcuts,
                  [this](const std::string& text) { flashes.push_back(text); },
                  settings::coreInputModeSwitcher(transport ? transport : core.transport()),
                  nullptr} {
  // Records each call in order, so a test sees repeated arming as repeated true entries.
  coordinator.shortcutAvailabilityDidChange = [this](bool armed) { shortcutAvailability.push_back(armed); };
}

// Adding a name again replaces its client and controller, and references to the old ones then
// dangle.
platform::testing::TestTextClient& FrameworkHarness::addClient(const std::string& name, std::string text) {
  auto& session = sessions_[name];
  session.client = std::make_unique<platform::testing::TestTextClient>(std::move(text), "org.example." + name);
  session.controller = PalvoInputController::create(environment);
  return *session.client;
}

void FrameworkHarness::activate(const std::string& name) { controller(name).activate(&client(name)); }
void FrameworkHarness::deactivate(const std::string& name) { controller(name).deactivate(&client(name)); }
void FrameworkHarness::commitComposition(const std::string& name) { controller(name).commitComposition(&client(name)); }

// The client stays, so its text can still be read; the controller must not be used under this name
// until it is added again.
void FrameworkHarness::close(const std::string& name) {
  controller(name).close();
  sessions_.at(name).controller.reset();
}

bool FrameworkHarness::key(const std::string& name, const platform::KeyEvent& event) {
  return controller(name).handleEvent(event, &client(name));
}

// Splits UTF-8 by lead byte: "a，" has the bytes 61 EF BC 8C, so it sends one key of 1 byte and one
// of 3. Empty text sends nothing and answers true.
bool FrameworkHarness::type(const std::string& name, std::string_view text) {
  bool all = true;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    const std::string piece(text.substr(i, length));
    platform::KeyEvent event = keys::character(piece);
    // Space, return and the digits 1 to 9 need their real key codes; a line feed is sent as the
    // return key.
    if (piece == " ") event = keys::space();
    if (piece == "\r" || piece == "\n") event = keys::returnKey();
    if (piece.size() == 1 && piece[0] >= '1' && piece[0] <= '9') event = keys::digit(piece[0] - '0');
    // The key is sent before the earlier result is looked at, so a refused key does not stop the
    // rest.
    all = key(name, event) && all;
    i += length;
  }
  return all;
}

}  // namespace palvo::shell::testing
