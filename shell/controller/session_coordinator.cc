/*
 * Keeps one optional owner token, a list of sessions held by weak reference, and one weakly held
 * shortcut target. Arming works only for the token that owns input, so a session claims before it
 * arms; a change of owner or a release by the owner disarms. Once the owner is gone, the one
 * session still registered can be asked to take input over.
 */
#include "shell/controller/session_coordinator.h"

#include <cstdlib>
#include <limits>
#include <mutex>

namespace palvo::shell {

ComposingSessionToken ComposingSessionToken::mint() {
  static std::mutex lock;
  static std::uint64_t lastMinted = 0;
  std::lock_guard guard(lock);
  // One more increment would wrap to 0, the value of a default token, and then repeat 1.
  if (lastMinted == std::numeric_limits<std::uint64_t>::max()) std::abort();
  return ComposingSessionToken{++lastMinted};
}

ComposingSessionCoordinator& ComposingSessionCoordinator::shared() {
  static ComposingSessionCoordinator coordinator;
  return coordinator;
}

bool ComposingSessionCoordinator::isOwnerLive() const {
  if (!currentOwner_) return false;
  // A set owner token is not enough: the owner counts as live only while it is registered and its
  // target still exists.
  for (const auto& session : activeSessions_)
    if (session.token == *currentOwner_ && !session.target.expired()) return true;
  return false;
}

bool ComposingSessionCoordinator::claim(ComposingSessionToken token) {
  if (currentOwner_ == token) return false;
  currentOwner_ = token;
  // The new owner is stored first, so the availability callback already sees it.
  disarmShortcuts();
  return true;
}

void ComposingSessionCoordinator::release(ComposingSessionToken token) {
  if (currentOwner_ != token) return;
  currentOwner_.reset();
  disarmShortcuts();
}

void ComposingSessionCoordinator::armShortcuts(const std::shared_ptr<ShortcutActionTarget>& target,
                                               ComposingSessionToken token) {
  if (currentOwner_ != token) return;
  shortcutTarget_ = target;
  areShortcutsArmed_ = true;
  if (shortcutAvailabilityDidChange) shortcutAvailabilityDidChange(true);
}

void ComposingSessionCoordinator::disarmShortcuts() {
  // Disarming twice calls the callback once; the fields are cleared before that call.
  if (!areShortcutsArmed_) return;
  shortcutTarget_.reset();
  areShortcutsArmed_ = false;
  if (shortcutAvailabilityDidChange) shortcutAvailabilityDidChange(false);
}

void ComposingSessionCoordinator::prune(std::optional<ComposingSessionToken> token) {
  std::erase_if(activeSessions_, [&](const ActiveSession& session) {
    return session.target.expired() || (token && session.token == *token);
  });
}

void ComposingSessionCoordinator::registerActiveSession(const std::shared_ptr<InputSessionTarget>& target,
                                                        ComposingSessionToken token) {
  // Registering a token again replaces its entry and moves it to the end of the order.
  prune(token);
  activeSessions_.push_back(ActiveSession{token, target});
}

void ComposingSessionCoordinator::unregisterActiveSession(ComposingSessionToken token) { prune(token); }

void ComposingSessionCoordinator::resumeWaitingSession() {
  if (isOwnerLive()) return;
  prune(std::nullopt);
  if (activeSessions_.size() != 1) return;
  // The target may end or start sessions; hold it for the call only.
  if (auto target = activeSessions_.front().target.lock()) target->takeInputOwnership();
}

void ComposingSessionCoordinator::performShortcutAction(ShortcutAction action) {
  if (auto target = shortcutTarget_.lock()) {
    target->performShortcutAction(action);
    return;
  }
  // The target is held weakly, so the armed flag can outlive it; this brings the two back in step.
  disarmShortcuts();
}

std::vector<ComposingSessionToken> ComposingSessionCoordinator::activeTokens() const {
  std::vector<ComposingSessionToken> tokens;
  for (const auto& session : activeSessions_) tokens.push_back(session.token);
  return tokens;
}

}  // namespace palvo::shell
