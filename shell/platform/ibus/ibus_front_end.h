// The IBus front end: the engine the daemon hands its input contexts to. It keeps one input session (and one
// text client) per input context, recognised by the context's object path, and shows the input-source menu as
// the engine's properties. Main thread only; IBus runs on the GLib loop that Qt's loop also runs.
//
// The daemon moves one engine object from context to context as focus moves, so anything written after a
// focus-out would land in the window that just got focus. The preedit is therefore always shown in the mode
// where the daemon commits it into its own context when focus leaves, and a context's client drops every write
// from its focus-out on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/platform/input_method_server.h"
#include "shell/platform/menu.h"
#include "shell/platform/screens.h"

typedef struct _IBusBus IBusBus;
typedef struct _IBusEngine IBusEngine;
typedef struct _IBusFactory IBusFactory;

namespace palvo::shell::platform::ibus {

class IbusTextClient;

struct EngineDescription {
  std::string componentName = "org.freedesktop.IBus.Palvo";  // the bus name the daemon waits for
  std::string engineName = "palvo";
  std::string longName = "Palvo";
  std::string description = "Taiwanese input";
  std::string language = "nan";
  std::string exec;  // the command line the daemon runs: "<path>/palvo-shell --ibus"
  std::string version;
  std::string icon;
  std::string layout = "default";
};

class IbusFrontEnd final : public InputMethodServer, public MenuHost {
 public:
  // `launchedByDaemon`: the daemon started us from the component file and waits for the bus name; otherwise the
  // component is registered with the running daemon from here.
  IbusFrontEnd(EngineDescription description, bool launchedByDaemon);
  ~IbusFrontEnd() override;
  IbusFrontEnd(const IbusFrontEnd&) = delete;
  IbusFrontEnd& operator=(const IbusFrontEnd&) = delete;

  // Connects to the daemon (IBUS_ADDRESS or the user's address file) and offers the engine.
  bool start(const std::string& name, SessionFactory factory) override;
  void setInputSourceMenu(Menu menu) override;

  // Runs before a key-down or key-up reaches the session; true takes the key (the global shortcuts).
  using KeyFilter = std::function<bool(const KeyEvent&)>;
  void setKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }
  // Called when the daemon is gone (the process should end).
  void setDisconnected(std::function<void()> handler) { disconnected_ = std::move(handler); }
  // The screens the reported caret is converted with; without them it is taken as it comes.
  void setScreens(const Screens* screens) { screens_ = screens; }
  // Called whenever a context gains focus, before its session is activated (the menu is rebuilt there).
  void setFocusChanged(std::function<void()> handler) { focusChanged_ = std::move(handler); }

  // The component XML the daemon reads to start us.
  static std::string componentXml(const EngineDescription& description);

  // Engine entry points (called from the GObject class).
  struct Context;
  void focusIn(IBusEngine* engine, const std::string& path, const std::string& clientName);
  void focusOut(IBusEngine* engine, const std::string& path);
  bool processKey(IBusEngine* engine, std::uint32_t keyval, std::uint32_t keycode, std::uint32_t state);
  void reset(IBusEngine* engine);
  void disable(IBusEngine* engine);
  void cursorLocation(IBusEngine* engine, int x, int y, int w, int h);
  void surroundingText(IBusEngine* engine, const std::string& text, unsigned cursor, unsigned anchor);
  void capabilities(IBusEngine* engine, unsigned caps);
  void propertyActivate(IBusEngine* engine, const std::string& name);
  void engineDestroyed(IBusEngine* engine);

 private:
  Context* focused(IBusEngine* engine);
  void registerProperties(IBusEngine* engine);
  void forgetOldContexts();

  EngineDescription description_;
  bool launchedByDaemon_;
  IBusBus* bus_ = nullptr;
  IBusFactory* factory_ = nullptr;
  SessionFactory sessionFactory_;
  const Screens* screens_ = nullptr;
  KeyFilter keyFilter_;
  std::function<void()> disconnected_;
  std::function<void()> focusChanged_;
  Menu menu_;
  std::map<std::string, std::unique_ptr<Context>> contexts_;  // by the input context's object path
  std::map<IBusEngine*, std::string> focusedPath_;            // the context each engine serves now
  std::uint64_t focusCounter_ = 0;
};

}  // namespace palvo::shell::platform::ibus
