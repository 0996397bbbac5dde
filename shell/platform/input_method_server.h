// The input-method framework's side: it creates one input session per focused text field and hands it keys.
// On Linux the server is the IBus engine factory; each engine instance is one session.
#pragma once

#include <functional>
#include <memory>

#include "shell/platform/key_event.h"
#include "shell/platform/text_input_client.h"

namespace palvo::shell::platform {

// What the shell implements per session; the server calls it on the main thread.
class InputSessionHandler {
 public:
  virtual ~InputSessionHandler() = default;
  virtual void activate(TextInputClient& client) = 0;    // focus in / enable
  virtual void deactivate(TextInputClient& client) = 0;  // focus out / disable
  // True when the key was consumed; false leaves it to the client.
  virtual bool handle(const KeyEvent& event, TextInputClient& client) = 0;
  // The client wants the composition finished (a click elsewhere, a reset).
  virtual void commitComposition(TextInputClient& client) = 0;
  // The client reported a new caret (IBus clients do so after drawing the marked text a key produced).
  virtual void caretMoved(TextInputClient&) {}
};

class InputMethodServer {
 public:
  virtual ~InputMethodServer() = default;
  using SessionFactory = std::function<std::unique_ptr<InputSessionHandler>()>;
  // Starts serving under `name`; from then on the framework may create sessions.
  virtual bool start(const std::string& name, SessionFactory factory) = 0;
};

}  // namespace palvo::shell::platform
