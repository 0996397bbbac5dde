// One framework session served by an input controller: what the input-method server's session factory hands out.
// Dropping the session closes the controller's session first.
#pragma once

#include <memory>

#include "shell/controller/input_controller.h"
#include "shell/platform/input_method_server.h"

namespace palvo::shell {

class ControllerSession final : public platform::InputSessionHandler {
 public:
  explicit ControllerSession(ControllerEnvironment& environment)
      : controller_(PalvoInputController::create(environment)) {}
  ~ControllerSession() override { controller_->close(); }
  ControllerSession(const ControllerSession&) = delete;
  ControllerSession& operator=(const ControllerSession&) = delete;

  void activate(platform::TextInputClient& client) override { controller_->activate(&client); }
  void deactivate(platform::TextInputClient& client) override { controller_->deactivate(&client); }
  bool handle(const platform::KeyEvent& event, platform::TextInputClient& client) override {
    return controller_->handleEvent(event, &client);
  }
  void commitComposition(platform::TextInputClient& client) override { controller_->commitComposition(&client); }

  PalvoInputController& controller() const { return *controller_; }

 private:
  std::shared_ptr<PalvoInputController> controller_;
};

}  // namespace palvo::shell
