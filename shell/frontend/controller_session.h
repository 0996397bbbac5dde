// One input context's session as the front end hosts it: the framework's calls handed to the context's input
// controller.
#pragma once

#include <memory>

#include "shell/controller/input_controller.h"
#include "shell/platform/input_method_server.h"

namespace palvo::shell {

class ControllerSession final : public platform::InputSessionHandler {
 public:
  explicit ControllerSession(ControllerEnvironment& environment)
      : controller_(PalvoInputController::create(environment)) {}
  // The context is forgotten: a session still active ends as a closed controller does.
  ~ControllerSession() override {
    if (controller_->isSessionActive()) controller_->close();
  }

  void activate(platform::TextInputClient& client) override { controller_->activate(&client); }
  void deactivate(platform::TextInputClient& client) override { controller_->deactivate(&client); }
  bool handle(const platform::KeyEvent& event, platform::TextInputClient& client) override {
    return controller_->handleEvent(event, &client);
  }
  void commitComposition(platform::TextInputClient& client) override { controller_->commitComposition(&client); }
  void caretMoved(platform::TextInputClient& client) override { controller_->caretMoved(&client); }

  PalvoInputController& controller() { return *controller_; }

 private:
  std::shared_ptr<PalvoInputController> controller_;
};

}  // namespace palvo::shell
