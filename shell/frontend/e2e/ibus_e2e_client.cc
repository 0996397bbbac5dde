// The end-to-end client: input contexts of a private ibus-daemon with the palvo engine, keys in, preedit and
// commits out. Prints one line per failed check and exits non-zero when any failed.
#include <ibus.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  }
}

// What one input context has received.
struct Received {
  std::string preedit;
  bool preeditVisible = false;
  std::string committed;
};

void onCommit(IBusInputContext*, IBusText* text, gpointer data) {
  static_cast<Received*>(data)->committed += ibus_text_get_text(text);
}
void onPreedit(IBusInputContext*, IBusText* text, guint, gboolean visible, gpointer data) {
  auto* received = static_cast<Received*>(data);
  received->preedit = ibus_text_get_text(text);
  received->preeditVisible = visible;
}
void onPreeditWithMode(IBusInputContext*, IBusText* text, guint, gboolean visible, guint, gpointer data) {
  onPreedit(nullptr, text, 0, visible, data);
}
void onHide(IBusInputContext*, gpointer data) { static_cast<Received*>(data)->preeditVisible = false; }

void drain() {
  // Signals queue on the main context; a few rounds let late ones in.
  for (int round = 0; round < 3; ++round) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Drains until `done` holds or five seconds pass: the daemon's own commit on focus-out comes by a road of its own
// and can land after several rounds on a loaded machine.
template <class Done>
void drainUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline) drain();
}

struct Context {
  IBusInputContext* ic = nullptr;
  Received received;
};

bool makeContext(IBusBus* bus, const char* name, Context& context) {
  context.ic = ibus_bus_create_input_context(bus, name);
  if (!context.ic) return false;
  ibus_input_context_set_capabilities(context.ic, IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_FOCUS);
  g_signal_connect(context.ic, "commit-text", G_CALLBACK(onCommit), &context.received);
  g_signal_connect(context.ic, "update-preedit-text", G_CALLBACK(onPreedit), &context.received);
  g_signal_connect(context.ic, "update-preedit-text-with-mode", G_CALLBACK(onPreeditWithMode), &context.received);
  g_signal_connect(context.ic, "hide-preedit-text", G_CALLBACK(onHide), &context.received);
  ibus_input_context_set_cursor_location(context.ic, 100, 100, 2, 18);
  return true;
}

// One key as a keyboard sends it: down, then up. Answers whether the engine took the key-down.
bool key(Context& context, guint keyval, guint state = 0) {
  const bool taken = ibus_input_context_process_key_event(context.ic, keyval, 0, state);
  ibus_input_context_process_key_event(context.ic, keyval, 0, state | IBUS_RELEASE_MASK);
  drain();
  return taken;
}

void type(Context& context, const std::string& keys) {
  for (const char c : keys) {
    const bool shifted = (c >= 'A' && c <= 'Z') || std::string_view("!@#$%^&*()_+{}|:\"<>?~").find(c) != std::string_view::npos;
    key(context, c == ' ' ? IBUS_KEY_space : static_cast<guint>(c), shifted ? IBUS_SHIFT_MASK : 0);
  }
}

struct Phrase {
  const char* keys;      // typed as they stand, one key per character
  const char* preedit;   // what the context shows before the phrase is committed
  const char* commit;    // what Return commits
};

void typePhrases(Context& context, const char* mode, const std::vector<Phrase>& phrases) {
  for (const auto& phrase : phrases) {
    context.received = {};
    type(context, phrase.keys);
    const std::string what = std::string(mode) + " " + phrase.keys;
    check(context.received.preedit == phrase.preedit,
          what + ": preedit \"" + context.received.preedit + "\", expected \"" + phrase.preedit + "\"");
    key(context, IBUS_KEY_Return);
    check(context.received.committed == phrase.commit,
          what + ": committed \"" + context.received.committed + "\", expected \"" + phrase.commit + "\"");
  }
}

// Focus leaves `from` in mid-composition for `to`, then comes back. The text stays with the context it was typed
// in, as the session commits it when it ends: the picks and the rest as shown, never a conversion of the rest.
// `from` receives it once, `to` nothing, and the return of focus adds nothing to either.
void focusMovesMidComposition(Context& from, Context& to, const std::string& what, const std::string& keys,
                              const std::vector<guint>& then, const char* expected) {
  from.received = {};
  to.received = {};
  type(from, keys);
  const std::string typed = from.received.preedit;
  for (const guint keyval : then) key(from, keyval);
  const std::string shown = from.received.preedit;
  check(from.received.preeditVisible && !shown.empty(), what + ": the composition is shown");
  check(from.received.committed.empty(), what + ": nothing committed before focus leaves");
  if (expected) check(shown == expected, what + ": shown \"" + shown + "\", expected \"" + expected + "\"");
  if (!then.empty()) check(shown != typed, what + ": the keys after typing changed the composition \"" + typed + "\"");
  ibus_input_context_focus_out(from.ic);
  ibus_input_context_focus_in(to.ic);
  drainUntil([&] { return !from.received.committed.empty(); });
  check(from.received.committed == shown,
        what + ": committed \"" + from.received.committed + "\" into its own context, expected \"" + shown + "\"");
  check(to.received.committed.empty(),
        what + ": nothing reached the other context, got \"" + to.received.committed + "\"");
  check(!to.received.preeditVisible || to.received.preedit.empty(), what + ": the other context shows no preedit");
  ibus_input_context_focus_out(to.ic);
  ibus_input_context_focus_in(from.ic);
  drain();
  check(from.received.committed == shown, what + ": focus coming back committed nothing more, got \"" +
                                              from.received.committed + "\"");
  check(to.received.committed.empty(), what + ": focus coming back sent nothing to the other context");
  check(!from.received.preeditVisible || from.received.preedit.empty(), what + ": no composition is left standing");
}

}  // namespace

int main() {
  ibus_init();
  IBusBus* bus = nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    bus = ibus_bus_new();
    if (ibus_bus_is_connected(bus)) break;
    g_object_unref(bus);
    bus = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!bus) {
    std::fprintf(stderr, "FAILED: no connection to the daemon\n");
    return 1;
  }

  Context a, b;
  if (!makeContext(bus, "e2e-a", a) || !makeContext(bus, "e2e-b", b)) {
    std::fprintf(stderr, "FAILED: no input context\n");
    return 1;
  }
  ibus_input_context_focus_in(a.ic);
  ibus_input_context_set_engine(a.ic, "palvo");
  // The daemon starts the engine's program; the first letter it takes shows the engine is up, and Escape then
  // cancels that letter.
  bool up = false;
  for (int attempt = 0; attempt < 200 && !up; ++attempt) {
    drain();
    IBusEngineDesc* engine = ibus_input_context_get_engine(a.ic);
    up = engine && std::string(ibus_engine_desc_get_name(engine)) == "palvo" &&
         ibus_input_context_process_key_event(a.ic, IBUS_KEY_a, 0, 0);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!up) {
    std::fprintf(stderr, "FAILED: the palvo engine did not come up\n");
    return 1;
  }
  ibus_input_context_process_key_event(a.ic, IBUS_KEY_a, 0, IBUS_RELEASE_MASK);
  key(a, IBUS_KEY_Escape);

  typePhrases(a, "TL", {
      {"tai5uan5", "tâiuân", "臺灣"},
      {"gua2", "guá", "我"},
      {"tai5-gi2", "tâi-gí", "臺語"},
      {"a1ma2", "amá", "阿媽"},
      {"ko1-hiong5", "ko-hiông", "高雄"},
  });

  // Focus moves to another context in mid-composition: the text stays with the context it was typed in.
  a.received = {};
  type(a, "tai5pak4");
  check(a.received.preeditVisible && !a.received.preedit.empty(), "focus: A shows its composition");
  const std::string shown = a.received.preedit;
  ibus_input_context_focus_out(a.ic);
  ibus_input_context_focus_in(b.ic);
  drain();
  check(!shown.empty() && a.received.committed == shown,
        "focus: A's composition \"" + shown + "\" was committed into A, got \"" + a.received.committed + "\"");
  check(b.received.committed.empty(), "focus: nothing of A's composition reached B, got \"" + b.received.committed + "\"");
  b.received = {};
  type(b, "lang5");
  check(b.received.preedit == "lâng", "focus: B composes its own text, preedit \"" + b.received.preedit + "\"");
  key(b, IBUS_KEY_Return);
  check(b.received.committed == "人", "focus: B commits \"" + b.received.committed + "\"");
  check(a.received.committed.find("人") == std::string::npos, "focus: B's text stayed out of A");
  // With a word picked from the list first (the second slot key), and with the caret's letter taken back.
  focusMovesMidComposition(b, a, "focus TL pick", "gua2beh4khi3tai5pak4", {IBUS_KEY_w}, nullptr);
  focusMovesMidComposition(b, a, "focus TL edit", "tai5-gi2", {IBUS_KEY_BackSpace}, "tâi-gi");

  // A global shortcut (Control+Super+C) switches the romanisation to POJ.
  const bool taken = key(b, IBUS_KEY_c, IBUS_CONTROL_MASK | IBUS_SUPER_MASK | IBUS_MOD4_MASK);
  check(taken, "shortcut: the chord was taken");
  typePhrases(b, "POJ", {
      {"chhit4", "chhit", "七"},
      {"tai5oan5", "tâioân", "臺灣"},
      {"sin1-tek4", "sin-tek", "新竹"},
      {"hoe1lian5", "hoeliân", "花蓮"},
  });
  focusMovesMidComposition(b, a, "focus POJ", "chhit4", {}, "chhit");

  // And Control+Super+P to the phonetic symbols.
  check(key(b, IBUS_KEY_p, IBUS_CONTROL_MASK | IBUS_SUPER_MASK | IBUS_MOD4_MASK), "shortcut: the TPS chord was taken");
  typePhrases(b, "TPS", {
      {"296j06", "臺灣", "臺灣"},
      {"x;6", "人", "人"},
      {"Ej84", "我", "我"},
  });
  focusMovesMidComposition(b, a, "focus TPS", "296j06", {}, "臺灣");

  g_object_unref(a.ic);
  g_object_unref(b.ic);
  g_object_unref(bus);
  std::printf("%s\n", failures ? "end-to-end run failed" : "end-to-end run passed");
  return failures ? 1 : 0;
}
