/*
 * Lets the IBus daemon type through the shell's session handlers. start() connects and offers an
 * engine type whose callbacks reach the front end through theFrontEnd. focusIn() ties an engine to
 * a context, which holds a text client and a handler and can outlast a focus change; keys, caret
 * moves and surrounding text then go to that context until focusOut() unties it. Text travels back
 * through an EngineWrites object attached to the client. The menu is sent as IBus properties, and
 * a click comes back as an item index.
 */
#include "shell/platform/ibus/ibus_front_end.h"

#include <ibus.h>

#include <cstdio>
#include <vector>

#include "shell/platform/ibus/ibus_text_client.h"
#include "shell/platform/ibus/key_translation.h"

namespace palvo::shell::platform::ibus {
namespace {

// The constructor sets it and the destructor clears it first, so a callback that comes later finds
// null and does nothing.
IbusFrontEnd* theFrontEnd = nullptr;  // the engine class reaches the front end through it
constexpr std::size_t kKeptContexts = 64;

void log(const std::string& text) { std::fprintf(stderr, "palvo-shell ibus: %s\n", text.c_str()); }

// ---- The engine class --------------------------------------------------------------------------------------

struct PalvoEngine {
  IBusEngine parent;
};
struct PalvoEngineClass {
  IBusEngineClass parent;
};

gpointer engineParentClass = nullptr;

gboolean engineProcessKey(IBusEngine* engine, guint keyval, guint keycode, guint state) {
  return theFrontEnd && theFrontEnd->processKey(engine, keyval, keycode, state);
}
void engineFocusIn(IBusEngine* engine) {
  if (theFrontEnd) theFrontEnd->focusIn(engine, "", "");
}
void engineFocusOut(IBusEngine* engine) {
  if (theFrontEnd) theFrontEnd->focusOut(engine, "");
}
void engineFocusInId(IBusEngine* engine, const gchar* path, const gchar* client) {
  if (theFrontEnd) theFrontEnd->focusIn(engine, path ? path : "", client ? client : "");
}
void engineFocusOutId(IBusEngine* engine, const gchar* path) {
  if (theFrontEnd) theFrontEnd->focusOut(engine, path ? path : "");
}
void engineReset(IBusEngine* engine) {
  if (theFrontEnd) theFrontEnd->reset(engine);
}
void engineEnable(IBusEngine* engine) {
  // Asking once makes the daemon pass the client's surrounding text from now on.
  ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr);
}
void engineDisable(IBusEngine* engine) {
  if (theFrontEnd) theFrontEnd->disable(engine);
}
void engineCursorLocation(IBusEngine* engine, gint x, gint y, gint w, gint h) {
  if (theFrontEnd) theFrontEnd->cursorLocation(engine, x, y, w, h);
}
void engineSurroundingText(IBusEngine* engine, IBusText* text, guint cursor, guint anchor) {
  // This override replaces the parent's method, which keeps the text for
  // ibus_engine_get_surrounding_text(), so the parent has to be called as well.
  IBUS_ENGINE_CLASS(engineParentClass)->set_surrounding_text(engine, text, cursor, anchor);
  if (theFrontEnd) theFrontEnd->surroundingText(engine, text ? ibus_text_get_text(text) : "", cursor, anchor);
}
void engineCapabilities(IBusEngine* engine, guint caps) {
  if (theFrontEnd) theFrontEnd->capabilities(engine, caps);
}
void enginePropertyActivate(IBusEngine* engine, const gchar* name, guint) {
  if (theFrontEnd && name) theFrontEnd->propertyActivate(engine, name);
}
void engineDestroy(IBusObject* object) {
  if (theFrontEnd) theFrontEnd->engineDestroyed(IBUS_ENGINE(object));
  IBUS_OBJECT_CLASS(engineParentClass)->destroy(object);
}

void engineClassInit(gpointer klass, gpointer) {
  engineParentClass = g_type_class_peek_parent(klass);
  auto* engine = IBUS_ENGINE_CLASS(klass);
  engine->process_key_event = engineProcessKey;
  engine->focus_in = engineFocusIn;
  engine->focus_out = engineFocusOut;
  engine->focus_in_id = engineFocusInId;
  engine->focus_out_id = engineFocusOutId;
  engine->reset = engineReset;
  engine->enable = engineEnable;
  engine->disable = engineDisable;
  engine->set_cursor_location = engineCursorLocation;
  engine->set_surrounding_text = engineSurroundingText;
  engine->set_capabilities = engineCapabilities;
  engine->property_activate = enginePropertyActivate;
  IBUS_OBJECT_CLASS(klass)->destroy = engineDestroy;
}

GType palvoEngineType() {
  static GType type = g_type_register_static_simple(IBUS_TYPE_ENGINE, "PalvoEngine", sizeof(PalvoEngineClass),
                                                    engineClassInit, sizeof(PalvoEngine), nullptr, GTypeFlags(0));
  return type;
}

// The daemon would make engines without context ids; ours ask for them.
IBusEngine* createEngine(IBusFactory* factory, const gchar* name, gpointer) {
  static unsigned counter = 0;
  // D-Bus takes one engine per object path, so the counter gives each a new one, ending in 1, then
  // 2.
  const std::string path = "/org/freedesktop/IBus/Engine/Palvo/" + std::to_string(++counter);
  GDBusConnection* connection = ibus_service_get_connection(IBUS_SERVICE(factory));
  return IBUS_ENGINE(g_object_new(palvoEngineType(), "engine-name", name, "object-path", path.c_str(), "connection",
                                  connection, "has-focus-id", TRUE, nullptr));
}

// Borrows the engine and holds no reference to it; focusIn() makes a new writer for each focus.
// The text objects start with floating references, which the IBus calls take over, so nothing is
// freed here.
class EngineWrites final : public IbusWrites {
 public:
  explicit EngineWrites(IBusEngine* engine) : engine_(engine) {}
  void updatePreedit(const std::string& text, std::uint32_t cursor, bool visible) override {
    IBusText* preedit = ibus_text_new_from_string(text.c_str());
    // IBus counts attribute ranges in characters, not bytes: "台" is three bytes but is underlined
    // from 0 to 1.
    const auto length = g_utf8_strlen(text.c_str(), -1);
    if (length > 0) ibus_text_append_attribute(preedit, IBUS_ATTR_TYPE_UNDERLINE, IBUS_ATTR_UNDERLINE_SINGLE, 0, length);
    // The commit mode has the shown preedit committed when the focus leaves, instead of cleared;
    // focusOut() relies on this.
    ibus_engine_update_preedit_text_with_mode(engine_, preedit, cursor, visible, IBUS_ENGINE_PREEDIT_COMMIT);
  }
  void commit(const std::string& text) override {
    ibus_engine_commit_text(engine_, ibus_text_new_from_string(text.c_str()));
  }
  void deleteSurrounding(std::int32_t offset, std::uint32_t length) override {
    ibus_engine_delete_surrounding_text(engine_, offset, length);
  }

 private:
  IBusEngine* engine_;
};

}  // namespace

// The state of one input context, kept while it is out of focus so that its handler can be there
// when the focus returns. `active` is true from activate() to deactivate() and protects the
// context from being forgotten.
struct IbusFrontEnd::Context {
  std::unique_ptr<IbusTextClient> client;
  std::unique_ptr<InputSessionHandler> handler;
  std::unique_ptr<IbusWrites> writes;
  std::set<std::uint32_t> pressed;  // hardware codes down now, for key repeat
  std::uint64_t lastFocus = 0;
  bool active = false;
};

IbusFrontEnd::IbusFrontEnd(EngineDescription description, bool launchedByDaemon)
    : description_(std::move(description)), launchedByDaemon_(launchedByDaemon) {
  theFrontEnd = this;
}

IbusFrontEnd::~IbusFrontEnd() {
  theFrontEnd = nullptr;
  for (auto& [path, context] : contexts_) {
    if (context->active) context->handler->deactivate(*context->client);
  }
  contexts_.clear();
  if (factory_) g_object_unref(factory_);
  if (bus_) g_object_unref(bus_);
}

std::string IbusFrontEnd::componentXml(const EngineDescription& d) {
  // The text is read once and the result is built apart from it, so the ampersand of an entity
  // just added is not escaped again.
  auto escape = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
      }
    }
    return out;
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<component>\n";
  xml += "  <name>" + escape(d.componentName) + "</name>\n";
  xml += "  <description>" + escape(d.description) + "</description>\n";
  xml += "  <exec>" + escape(d.exec) + "</exec>\n";
  xml += "  <version>" + escape(d.version) + "</version>\n";
  xml += "  <license>Proprietary</license>\n  <author>Palvo</author>\n  <homepage></homepage>\n";
  xml += "  <textdomain>palvo</textdomain>\n  <engines>\n    <engine>\n";
  xml += "      <name>" + escape(d.engineName) + "</name>\n";
  xml += "      <language>" + escape(d.language) + "</language>\n";
  xml += "      <license>Proprietary</license>\n      <author>Palvo</author>\n";
  xml += "      <icon>" + escape(d.icon) + "</icon>\n";
  xml += "      <layout>" + escape(d.layout) + "</layout>\n";
  xml += "      <longname>" + escape(d.longName) + "</longname>\n";
  xml += "      <description>" + escape(d.description) + "</description>\n";
  xml += "      <rank>0</rank>\n      <symbol>台</symbol>\n";
  xml += "    </engine>\n  </engines>\n</component>\n";
  return xml;
}

// The order matters: the factory must know the engine before the daemon learns of us, since it may
// ask for an engine right away. On false, the objects made so far stay until the destructor
// releases them.
bool IbusFrontEnd::start(const std::string& name, SessionFactory factory) {
  sessionFactory_ = std::move(factory);
  ibus_init();
  bus_ = ibus_bus_new();
  if (!ibus_bus_is_connected(bus_)) {
    log("no IBus daemon to connect to");
    return false;
  }
  g_signal_connect(bus_, "disconnected", G_CALLBACK(+[](IBusBus*, gpointer data) {
                     auto* self = static_cast<IbusFrontEnd*>(data);
                     if (self->disconnected_) self->disconnected_();
                   }),
                   this);
  factory_ = ibus_factory_new(ibus_bus_get_connection(bus_));
  g_object_ref_sink(factory_);
  g_signal_connect(factory_, "create-engine", G_CALLBACK(createEngine), nullptr);
  ibus_factory_add_engine(factory_, name.c_str(), palvoEngineType());
  if (launchedByDaemon_) {
    // A daemon that launched us already has the component's description, so claiming the bus name
    // is enough here; zero means the request failed.
    if (ibus_bus_request_name(bus_, description_.componentName.c_str(), 0) == 0) {
      log("the daemon refused the bus name " + description_.componentName);
      return false;
    }
    return true;
  }
  IBusComponent* component = ibus_component_new(
      description_.componentName.c_str(), description_.description.c_str(), description_.version.c_str(),
      "Proprietary", "Palvo", "", description_.exec.c_str(), "palvo");
  ibus_component_add_engine(
      component, ibus_engine_desc_new(name.c_str(), description_.longName.c_str(), description_.description.c_str(),
                                      description_.language.c_str(), "Proprietary", "Palvo",
                                      description_.icon.c_str(), description_.layout.c_str()));
  const bool registered = ibus_bus_register_component(bus_, component);
  if (!registered) log("the daemon refused the component");
  return registered;
}

// Two lookups, engine to key and key to context. Null when the engine has no context in focus; a
// key then goes on to the application.
IbusFrontEnd::Context* IbusFrontEnd::focused(IBusEngine* engine) {
  const auto at = focusedPath_.find(engine);
  if (at == focusedPath_.end()) return nullptr;
  const auto context = contexts_.find(at->second);
  return context == contexts_.end() ? nullptr : context->second.get();
}

void IbusFrontEnd::focusIn(IBusEngine* engine, const std::string& path, const std::string& clientName) {
  // A daemon that sends ids sends the plain call too; the id decides.
  if (path.empty() && focusedPath_.contains(engine)) return;
  // An engine can move to another context without a focus-out, so the old one is finished first.
  // This also ends the fallback context when a plain call came before the one with the id.
  if (const auto at = focusedPath_.find(engine); at != focusedPath_.end() && at->second != path) {
    focusOut(engine, at->second);
  }
  // Without an id the engine's address serves as the key, so the engine comes back to the same
  // context while that is kept.
  const std::string key = path.empty() ? "engine:" + std::to_string(reinterpret_cast<std::uintptr_t>(engine)) : path;
  auto& slot = contexts_[key];
  if (!slot) {
    slot = std::make_unique<Context>();
    slot->client = std::make_unique<IbusTextClient>(clientName);
    slot->handler = sessionFactory_();
  }
  Context& context = *slot;
  context.writes = std::make_unique<EngineWrites>(engine);
  // The assignment above frees the former writer, so the client must get the new pointer before
  // anything is written.
  context.client->attach(context.writes.get());
  context.lastFocus = ++focusCounter_;
  focusedPath_[engine] = key;
  // This context is not active yet but has the highest lastFocus, so other inactive ones are
  // dropped before it.
  forgetOldContexts();
  if (focusChanged_) focusChanged_();
  registerProperties(engine);
  if (!context.active) {
    context.active = true;
    context.handler->activate(*context.client);
  }
}

// An empty path means whatever context the engine has; a path other than the focused one is
// ignored. When the daemon sends both kinds of call, the first does the work and the second finds
// no entry.
void IbusFrontEnd::focusOut(IBusEngine* engine, const std::string& path) {
  const auto at = focusedPath_.find(engine);
  if (at == focusedPath_.end()) return;
  if (!path.empty() && at->second != path) return;
  // `path` may refer to the very string in this entry, as in the call from disable(), so the key
  // is copied and `path` must not be read after the erase.
  const std::string key = at->second;
  focusedPath_.erase(at);
  const auto context = contexts_.find(key);
  if (context == contexts_.end()) return;
  Context& c = *context->second;
  // The daemon has committed the shown preedit into this context; whatever finishing writes now is dropped.
  c.client->detach();
  // Key releases now go elsewhere; a code left here would make its next press look like a repeat.
  c.pressed.clear();
  if (c.active) {
    c.active = false;
    c.handler->deactivate(*c.client);
  }
}

// Drops the least recently focused inactive contexts until 64 are left: with 65, one goes. If
// those left are all active, the number stays above the limit.
void IbusFrontEnd::forgetOldContexts() {
  while (contexts_.size() > kKeptContexts) {
    auto oldest = contexts_.end();
    for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
      if (it->second->active) continue;
      if (oldest == contexts_.end() || it->second->lastFocus < oldest->second->lastFocus) oldest = it;
    }
    if (oldest == contexts_.end()) return;
    contexts_.erase(oldest);
  }
}

bool IbusFrontEnd::processKey(IBusEngine* engine, std::uint32_t keyval, std::uint32_t keycode, std::uint32_t state) {
  Context* context = focused(engine);
  if (!context) return false;
  KeyEvent event = translateKey(keyval, keycode, state);
  if (event.type == KeyEvent::Type::keyDown && keycode != 0) {
    // insert() reports false when the code is already there: a second press of code 30 without a
    // release is a repeat. Code 0 is not tracked, since unrelated keys could share it.
    event.isRepeat = !context->pressed.insert(keycode).second;
  } else if (event.type == KeyEvent::Type::keyUp) {
    context->pressed.erase(keycode);
  }
  // The filter runs after the pressed set is updated, so a key it takes is still tracked.
  if (keyFilter_ && event.type != KeyEvent::Type::flagsChanged && keyFilter_(event)) return true;
  return context->handler->handle(event, *context->client);
}

void IbusFrontEnd::reset(IBusEngine* engine) {
  if (Context* context = focused(engine); context && context->active) {
    context->handler->commitComposition(*context->client);
  }
}

void IbusFrontEnd::disable(IBusEngine* engine) {
  if (const auto at = focusedPath_.find(engine); at != focusedPath_.end()) focusOut(engine, at->second);
}

void IbusFrontEnd::cursorLocation(IBusEngine* engine, int x, int y, int w, int h) {
  if (Context* context = focused(engine)) {
    const Rect reported{double(x), double(y), double(w), double(h)};
    // The caret is stored before caretMoved() is called, so the handler can read the new place.
    // Without screens_ the reported numbers are used unconverted.
    context->client->setCaret(screens_ ? caretInPoints(reported, screens_->screens()) : reported);
    if (context->active) context->handler->caretMoved(*context->client);
  }
}

void IbusFrontEnd::surroundingText(IBusEngine* engine, const std::string& text, unsigned cursor, unsigned anchor) {
  if (Context* context = focused(engine)) context->client->setSurrounding(text, cursor, anchor);
}

void IbusFrontEnd::capabilities(IBusEngine* engine, unsigned caps) {
  // Text received earlier would go stale once the client stops reporting it, so it is dropped;
  // when the capability is there, nothing changes.
  if (Context* context = focused(engine); context && !(caps & IBUS_CAP_SURROUNDING_TEXT)) {
    context->client->clearSurrounding();
  }
}

void IbusFrontEnd::setInputSourceMenu(Menu menu) {
  menu_ = std::move(menu);
  for (const auto& [engine, path] : focusedPath_) registerProperties(engine);
}

void IbusFrontEnd::registerProperties(IBusEngine* engine) {
  IBusPropList* list = ibus_prop_list_new();
  for (std::size_t i = 0; i < menu_.items.size(); ++i) {
    const MenuItem& item = menu_.items[i];
    // The key holds the item's position with separators counted, so it is also the index into
    // menu_.items: for an item, a separator and another item the keys end in 0, 1 and 2.
    const std::string key = "palvo.menu." + std::to_string(i);
    if (item.kind == MenuItem::Kind::separator) {
      ibus_prop_list_append(list, ibus_property_new(key.c_str(), PROP_TYPE_SEPARATOR, nullptr, nullptr, nullptr,
                                                    TRUE, TRUE, PROP_STATE_UNCHECKED, nullptr));
      continue;
    }
    std::string label = item.label;
    if (!item.keyEquivalent.empty()) label += "    " + item.keyEquivalent;
    ibus_prop_list_append(list, ibus_property_new(key.c_str(), PROP_TYPE_NORMAL, ibus_text_new_from_string(label.c_str()),
                                                  nullptr, ibus_text_new_from_string(item.label.c_str()), TRUE, TRUE,
                                                  item.checked ? PROP_STATE_CHECKED : PROP_STATE_UNCHECKED, nullptr));
  }
  ibus_engine_register_properties(engine, list);
}

void IbusFrontEnd::propertyActivate(IBusEngine*, const std::string& name) {
  static constexpr std::string_view kPrefix = "palvo.menu.";
  if (!name.starts_with(kPrefix)) return;
  std::size_t index = 0;
  try {
    // "palvo.menu.2" gives 2. stoul() throws when no number follows the prefix or when it is too
    // large, and such a name is ignored.
    index = std::stoul(name.substr(kPrefix.size()));
  } catch (...) {
    return;
  }
  if (index >= menu_.items.size() || !menu_.items[index].action) return;
  // Copied: the action may replace the menu.
  const auto action = menu_.items[index].action;
  action();
}

void IbusFrontEnd::engineDestroyed(IBusEngine* engine) {
  // focusOut() detaches the client from the engine. The erase after it removes an entry that a
  // handler may have added meanwhile, since a later engine could get the same address.
  if (const auto at = focusedPath_.find(engine); at != focusedPath_.end()) focusOut(engine, at->second);
  focusedPath_.erase(engine);
}

}  // namespace palvo::shell::platform::ibus
