/*
 * Carries an input session from activation to its end: each key-down becomes a request to the
 * composing backend, and the effects in the reply are played into the text client and the shared
 * windows. A session handles keys only while it is active and its token is the coordinator's
 * current owner; it gains ownership on activation, or with its first key if another live session
 * holds it. Calls to the client can re-enter the controller, so the longer methods hold a shared
 * pointer to it and compare `tenure_` or ownership again afterwards. `armedAutoSpaceCaret_`
 * carries a caret position from one key to the next.
 */
#include "shell/controller/input_controller.h"

#include <algorithm>

#include "shell/app/debug_logger.h"
#include "shell/controller/utf16.h"

namespace palvo::shell {

// The constructor is private, which `std::make_shared` cannot reach. Every controller has to be
// born in a shared pointer, since activation calls `shared_from_this`.
std::shared_ptr<PalvoInputController> PalvoInputController::create(ControllerEnvironment& environment) {
  return std::shared_ptr<PalvoInputController>(new PalvoInputController(environment));
}

// The token is minted once and stays the same over all activations; `tenure_` is what tells one
// activation from another.
PalvoInputController::PalvoInputController(ControllerEnvironment& environment)
    : environment_(environment), sessionToken_(ComposingSessionToken::mint()) {}

bool PalvoInputController::isTpsMode() const {
  const auto stored = environment_.settings.object("inputMode");
  return stored && stored->text() && *stored->text() == "tps";
}

void PalvoInputController::activate(platform::TextInputClient* client) {
  // Counted up before anything else, so that a replay or an ending still running from the earlier
  // activation notices the change and stops.
  ++tenure_;
  lastKeyDelivery_.reset();
  lastClient_ = client;
  isSessionActive_ = true;
  auto& coordinator = environment_.coordinator;
  coordinator.registerActiveSession(shared_from_this(), sessionToken_);
  // Forgetting the last layout forces `applyKeyboardLayout` to send it; otherwise a new client
  // would get no override when the layout is unchanged.
  appliedKeyboardLayout_.reset();
  applyKeyboardLayout();
  installObservers();
  symbolPickerShortcut_.reset();
  if (environment_.shortcuts) symbolPickerShortcut_ = environment_.shortcuts->shortcut(kSymbolPickerShortcutName);
  armedAutoSpaceCaret_.reset();
  // Another live session keeps input until this one's first key.
  if (coordinator.isOwnerLive() && coordinator.currentOwner() != sessionToken_) return;
  takeInputOwnership();
}

// Makes this session the one that types. It runs on activation, on a first key, or when called
// through the session interface, and does nothing for an inactive session.
void PalvoInputController::takeInputOwnership() {
  if (!isSessionActive_) return;
  auto self = shared_from_this();
  environment_.backend.activate(sessionToken_, environment_.settings);
  environment_.coordinator.armShortcuts(self, sessionToken_);
  // The windows are shared and may still show another session's content, so they are dismissed
  // without a token, unlike in `dismissCandidates`. The controller's own flags and cells are reset
  // with them to stay in step.
  environment_.candidates.dismiss(std::nullopt);
  isCandidateListOnScreen_ = false;
  environment_.symbolPicker.dismiss(std::nullopt);
  symbolPickerCells_.clear();
  isSymbolPickerPlaceholderMarked_ = false;
  armedAutoSpaceCaret_.reset();
  // Both syncs return at once unless this session owns input, so they have to follow the backend
  // and coordinator calls.
  syncTpsKeyboard();
  syncTelexGuide();
}

bool PalvoInputController::handleEvent(const platform::KeyEvent& event, platform::TextInputClient* client) {
  if (event.type != platform::KeyEvent::Type::keyDown) return false;
  auto self = shared_from_this();  // the client's answers may end this session meanwhile
  return handle(snapshotOf(event), client);
}

// Modifier bits outside the chord mask are ignored on both sides. With no shortcut registered or
// no key code in the snapshot there is no match.
bool PalvoInputController::matchesSymbolPickerChord(const KeyEventSnapshot& snapshot) const {
  return symbolPickerShortcut_ && snapshot.keyCode && *snapshot.keyCode == symbolPickerShortcut_->keyCode &&
         (snapshot.modifiers & platform::modifier::chordMask) ==
             (symbolPickerShortcut_->modifiers & platform::modifier::chordMask);
}

bool PalvoInputController::handle(const KeyEventSnapshot& snapshot, platform::TextInputClient* client) {
  // An armed caret lasts for one key: it is taken out here, so any key disarms it unless a path
  // below puts it back or the replay arms a new one.
  const auto saved = std::exchange(armedAutoSpaceCaret_, std::nullopt);
  if (isSessionActive_ && client && !ownsInput()) takeInputOwnership();

  KeyDelivery delivery = KeyDelivery::inactiveSession;
  // Ownership is tested again after the attempt to take it. The outcome is recorded even when the
  // key is refused.
  if (isSessionActive_ && ownsInput()) delivery = client ? KeyDelivery::ready : KeyDelivery::missingClient;
  lastKeyDelivery_ = delivery;
  if (delivery != KeyDelivery::ready) return false;

  bool consumed = false;
  if (matchesSymbolPickerChord(snapshot)) {
    armedAutoSpaceCaret_ = saved;
    // Auto-repeat of the chord is consumed without effect; otherwise holding it down would open
    // and close the picker in turn.
    if (!snapshot.isRepeat) {
      if (isSymbolPickerOpen()) {
        dismissSymbolPicker();
      } else {
        openSymbolPicker(*client);
      }
    }
    consumed = true;
  } else {
    bool handledByPicker = false;
    if (isSymbolPickerOpen()) {
      // While the picker handles keys the armed caret stays valid. A key the picker leaves alone
      // goes on to the backend, so the member is emptied again and `saved` is passed along
      // instead.
      armedAutoSpaceCaret_ = saved;
      handledByPicker = handleSymbolPickerKey(snapshot, *client);
      if (!handledByPicker) armedAutoSpaceCaret_.reset();
    }
    if (handledByPicker) {
      consumed = true;
    } else if (auto reply = environment_.backend.key(snapshot, request(client, saved))) {
      replay(reply->effects, *client, saved);
      consumed = reply->consumed;
    }
  }
  // Asked anew after the key, since the replay may have ended the composition or cost this session
  // its ownership.
  isMarkedTextVisible_ = ownsInput() && environment_.backend.isOwnerComposing();
  return consumed;
}

// The order matters. The new tenure and the cleared flag stop running work and keep the session
// from taking input again; the composition is finished while the backend still serves this token;
// only then is the token released and a waiting session resumed.
void PalvoInputController::endSession(platform::TextInputClient* client) {
  auto self = shared_from_this();
  const auto endedTenure = ++tenure_;
  isSessionActive_ = false;
  environment_.coordinator.unregisterActiveSession(sessionToken_);
  lastKeyDelivery_.reset();
  // The panels may already belong to another session, so only those shown under this token are
  // hidden.
  if (environment_.telexGuide.owner() == sessionToken_) environment_.telexGuide.hideNow();
  if (environment_.tpsKeyboard.owner() == sessionToken_) environment_.tpsKeyboard.hide();
  finishComposition(client);
  // Activated again while the composition was being finished: the new session keeps ownership and observers.
  if (tenure_ != endedTenure) return;
  environment_.backend.release(sessionToken_, environment_.settings);
  dropObservers();
  appliedKeyboardLayout_.reset();
  environment_.coordinator.resumeWaitingSession();
}

void PalvoInputController::clearMarkedText(platform::TextInputClient& client) {
  client.setMarkedText("", platform::TextRange{0, 0}, std::nullopt);
}

// Closes the lists even without a client. The visible flag is cleared before the backend is asked,
// so code re-entering meanwhile does not see stale marked text. If the backend has no effects to
// give, marked text still on display is removed here.
void PalvoInputController::finishComposition(platform::TextInputClient* client) {
  dismissCandidates();
  dismissSymbolPicker();
  armedAutoSpaceCaret_.reset();
  if (!client) return;
  const bool wasVisible = std::exchange(isMarkedTextVisible_, false);
  if (auto effects = environment_.backend.commitComposition(request(client, std::nullopt))) {
    replay(*effects, *client, std::nullopt);
  } else if (wasVisible) {
    clearMarkedText(*client);
  }
}

void PalvoInputController::hidePalettes() {
  dismissCandidates();
  dismissSymbolPicker();
  if (environment_.tpsKeyboard.owner() == sessionToken_) environment_.tpsKeyboard.hide();
  if (environment_.telexGuide.owner() == sessionToken_) environment_.telexGuide.hideNow();
}

// A press from the on-screen keyboard counts only if its generation equals the current tenure, so
// one meant for an earlier activation is dropped. The test is repeated after the picker closes,
// because closing it may have changed the session, and the client is taken only then.
void PalvoInputController::typeTpsKeyboardGlyph(const std::string& glyph, std::int64_t generation) {
  const auto current = [&] { return generation == tenure_ && ownsInput() && lastClient_ != nullptr; };
  if (!isTpsMode() || !current()) return;
  auto self = shared_from_this();
  armedAutoSpaceCaret_.reset();
  dismissSymbolPicker();
  if (!current()) return;
  auto& client = *lastClient_;
  if (auto effects = environment_.backend.tpsKeyboardPress(glyph, request(&client, std::nullopt)))
    replay(*effects, client, std::nullopt);
  isMarkedTextVisible_ = ownsInput() && environment_.backend.isOwnerComposing();
}

// Effect replay and candidate presentation.

ComposingRequest PalvoInputController::request(platform::TextInputClient* client, std::optional<std::int64_t> armedSwap) {
  ComposingRequest built;
  built.token = sessionToken_;
  built.settings = &environment_.settings;
  // Only a list the window reports as showing is on screen for the core.
  built.isListOnScreen = isCandidateListOnScreen_ && environment_.candidates.isShowing(sessionToken_);
  // The window and the token only: the request never keeps the controller alive.
  built.selectedIndex = [presenter = &environment_.candidates, token = sessionToken_] {
    return presenter->selectedIndex(token);
  };
  built.candidateIndexForSlot = [presenter = &environment_.candidates, token = sessionToken_](std::uint32_t slot) {
    return presenter->candidateIndex(slot, token);
  };
  // The check is handed over as a callback, so the client is questioned only if the core wants to
  // know. It holds a plain pointer, so the request must not outlive the client. With caret 5 it
  // holds if the selection is empty at 5 and the character at 4 is a space.
  if (armedSwap && client) {
    built.isArmedSwapIntact = [client, caret = *armedSwap] {
      if (caret < 1) return false;
      const auto selection = client->selectedRange();
      if (!selection || selection->length != 0 || selection->location != caret) return false;
      const auto before = client->attributedSubstring(platform::TextRange{caret - 1, 1});
      return before && *before == " ";
    };
  }
  return built;
}

void PalvoInputController::replay(const std::vector<ComposingEffect>& effects, platform::TextInputClient& client,
                                  std::optional<std::int64_t> armedSwap) {
  auto self = shared_from_this();
  std::optional<std::int64_t> base;
  // The starting position has to be read before any effect moves the caret, and is read only when
  // an `ArmSwap` will need it. Marked text counts from its start, since the insertion replaces it:
  // marked at 3 with three units inserted arms caret 6.
  if (std::ranges::any_of(effects, [](const auto& e) { return std::holds_alternative<effect::ArmSwap>(e); })) {
    if (const auto marked = client.markedRange()) {
      base = marked->location;
    } else if (const auto selection = client.selectedRange(); selection && selection->length == 0) {
      base = selection->location;
    }
  }
  const auto startTenure = tenure_;
  std::int64_t inserted = 0;
  std::optional<std::int64_t> caretAfterSwap;
  for (const auto& item : effects) {
    // Each effect can run foreign code that ends or restarts the session; the remaining effects
    // belong to the old one and are dropped.
    if (tenure_ != startTenure || !ownsInput()) return;
    if (const auto* marked = std::get_if<effect::SetMarkedText>(&item)) {
      client.setMarkedText(marked->text, platform::TextRange{marked->caretUTF16, 0}, std::nullopt);
    } else if (const auto* insert = std::get_if<effect::InsertText>(&item)) {
      client.insertText(insert->text, std::nullopt);
      // Counted in UTF-16 units, the units of the client's positions; a character outside the
      // basic plane counts as two.
      inserted += utf16Length(insert->text);
    } else if (const auto* swap = std::get_if<effect::SwapPrecedingSpace>(&item)) {
      // The core swaps only in answer to a request that offered an armed caret; anything else would reach
      // before the document's start.
      if (!armedSwap || *armedSwap < 1) {
        DebugLogger().log("replay: a space swap without an armed caret is ignored");
        continue;
      }
      // Replaces exactly the space before the caret. With caret 6 and a replacement of two units,
      // the range is {5, 1} and the new caret 5 + 2 = 7.
      client.insertText(swap->replacement, platform::TextRange{*armedSwap - 1, 1});
      caretAfterSwap = *armedSwap - 1 + utf16Length(swap->replacement);
    } else if (const auto* changed = std::get_if<effect::CandidatesChanged>(&item)) {
      presentCandidates(changed->update, client);
    } else if (const auto* navigate = std::get_if<effect::Navigate>(&item)) {
      environment_.candidates.navigate(navigate->direction, sessionToken_);
    } else if (const auto* typed = std::get_if<effect::TpsKeyboardKeyTyped>(&item)) {
      environment_.tpsKeyboard.flash(typed->row, typed->cap, sessionToken_);
    } else if (std::holds_alternative<effect::ClearMarkedText>(item)) {
      clearMarkedText(client);
    } else if (std::holds_alternative<effect::ArmSwap>(item)) {
      // After a swap the caret is known exactly and takes precedence over the sum from the base.
      // Without either, or with a sum below 1, nothing is armed, as there would be no character
      // before the caret.
      if (caretAfterSwap) {
        armedAutoSpaceCaret_ = caretAfterSwap;
      } else if (base && *base + inserted >= 1) {
        armedAutoSpaceCaret_ = *base + inserted;
      }
    } else if (std::holds_alternative<effect::CandidatesClosed>(item)) {
      isCandidateListOnScreen_ = false;
      environment_.candidates.dismiss(sessionToken_);
    }
  }
}

void PalvoInputController::presentCandidates(const CandidateListUpdate& update, platform::TextInputClient& client) {
  const auto rect = caretRect(client, update.anchorEndUTF16);
  if (!rect) {
    dismissCandidates();
    return;
  }
  // Kept so that `caretMoved` can find the place again without a new update.
  candidateAnchorUTF16_ = update.anchorEndUTF16;
  environment_.candidates.present(update.cells, update.leadsWithLiteralRoman, candidateSlotKeySet(environment_.settings),
                                  *rect, client, sessionToken_);
  // A list that could not be placed is not on screen: slot keys and Return must not act on it.
  isCandidateListOnScreen_ = environment_.candidates.isShowing(sessionToken_);
}

std::optional<platform::Rect> PalvoInputController::caretRect(platform::TextInputClient& client,
                                                             std::int64_t anchorEnd) const {
  // Walks back from the last unit before the anchor until the client gives a usable rectangle:
  // anchor 3 tries 2, 1, 0, while anchors 0 and 1 try only 0. An all-zero rectangle counts as no
  // answer.
  for (std::int64_t index = anchorEnd < 2 ? 0 : anchorEnd - 1; index >= 0; --index) {
    const auto rect = client.caretRect(index);
    if (rect && *rect != platform::Rect{}) return rect;
  }
  return std::nullopt;
}

// The list and the picker have separate anchors and are moved independently. If no rectangle is
// found, the window stays where it is.
void PalvoInputController::caretMoved(platform::TextInputClient* client) {
  if (!isSessionActive_ || !client || !ownsInput()) return;
  if (isCandidateListOnScreen_) {
    if (const auto rect = caretRect(*client, candidateAnchorUTF16_))
      environment_.candidates.followCaret(*rect, sessionToken_);
  }
  if (!symbolPickerCells_.empty()) {
    if (const auto rect = caretRect(*client, symbolPickerAnchorUTF16_))
      environment_.symbolPicker.followCaret(*rect, sessionToken_);
  }
}

void PalvoInputController::dismissCandidates() {
  isCandidateListOnScreen_ = false;
  environment_.candidates.dismiss(sessionToken_);
}

// Refreshes a list after a preference change. New cells go in through `updateCells`, without a new
// caret rectangle, and no armed caret is offered because no key is being handled. Without an
// answer the window is left alone.
void PalvoInputController::representCandidates(bool refetch) {
  const auto representation = environment_.backend.represent(refetch, request(lastClient_, std::nullopt));
  if (!representation) return;
  switch (representation->kind) {
    case CandidateListRepresentation::Kind::unchanged:
      return;
    case CandidateListRepresentation::Kind::closed:
      dismissCandidates();
      return;
    case CandidateListRepresentation::Kind::list:
      environment_.candidates.updateCells(representation->update->cells, candidateSlotKeySet(environment_.settings),
                                          representation->update->leadsWithLiteralRoman, sessionToken_);
      return;
  }
}

}  // namespace palvo::shell
