// The input controller's symbol picker: opened by the chord in the focused client, fed every key while open, and
// inserting the chosen symbol through the core so that the composition and the automatic-space swap stay right.
#include <algorithm>

#include "shell/controller/input_controller.h"

namespace palvo::shell {
namespace {

constexpr std::string_view kRecentSymbols = "recentSymbols";

// A missing value, or one that is not a list, reads as no recent symbols.
std::vector<std::string> recentSymbols(const platform::PreferenceStore& store) {
  const auto stored = store.object(kRecentSymbols);
  if (stored && stored->list()) return *stored->list();
  return {};
}

}  // namespace

void PalvoInputController::openSymbolPicker(platform::TextInputClient& client) {
  auto& backend = environment_.backend;
  if (ownsInput() && backend.isOwnerComposing()) {
    // The commit goes out without a saved caret, and the armed one is dropped, so neither the
    // replay nor a later insertion works from a caret set before the commit.
    armedAutoSpaceCaret_.reset();
    if (auto effects = backend.commitForSymbolPicker(request(&client, std::nullopt)))
      replay(*effects, client, std::nullopt);
    // The picker does not open over a composition that stays open.
    if (ownsInput() && backend.isOwnerComposing()) return;
  }
  presentSymbolPicker(client);
}

void PalvoInputController::presentSymbolPicker(platform::TextInputClient& client) {
  auto symbols = environment_.keyRules.symbolPickerSymbols(recentSymbols(environment_.settings));
  // Nothing has been marked or stored yet, so a failed request leaves the client and the cells as
  // they were.
  if (!symbols) return;
  symbolPickerCells_ = std::move(*symbols);
  // With text selected no placeholder is marked and the anchor stays 0. With an empty or unknown
  // selection the anchor is 1, just after the marked space.
  std::int64_t anchor = 0;
  const auto selection = client.selectedRange();
  if (!selection || selection->length == 0) {
    // A one-space placeholder shows where the symbol will go and anchors the window.
    isSymbolPickerPlaceholderMarked_ = true;
    client.setMarkedText(" ", platform::TextRange{1, 0}, std::nullopt);
    anchor = 1;
  }
  symbolPickerAnchorUTF16_ = anchor;
  const auto rect = caretRect(client, anchor);
  if (!rect) {
    // Dismissing also drops the cells and takes back the placeholder marked above.
    dismissSymbolPicker();
    return;
  }
  std::vector<CandidateCellContent> cells;
  for (const auto& symbol : symbolPickerCells_) cells.push_back(CandidateCellContent{symbol, std::nullopt});
  environment_.symbolPicker.present(cells, false, candidateSlotKeySet(environment_.settings), *rect, client,
                                    sessionToken_);
  // The presenter may end up not showing the window; without this check the placeholder would stay
  // in the client with no picker to remove it.
  if (!environment_.symbolPicker.isShowing(sessionToken_)) dismissSymbolPicker();
}

// Answers whether the key was consumed; on false it is left for the caller to handle. When the
// core gives no intent the picker closes and the key passes on, so a failing core cannot hold the
// keyboard.
bool PalvoInputController::handleSymbolPickerKey(const KeyEventSnapshot& snapshot, platform::TextInputClient& client) {
  const auto intent = environment_.keyRules.symbolPickerIntent(snapshot, environment_.settings);
  if (!intent) {
    dismissSymbolPicker();
    return false;
  }
  auto& presenter = environment_.symbolPicker;
  switch (intent->kind) {
    case SymbolPickerIntent::Kind::navigate:
      presenter.navigate(intent->direction, sessionToken_);
      return true;
    // The presenter turns the slot into an index into all cells. A slot with no cell gives no
    // usable index: the picker stays open, and the key is still consumed.
    case SymbolPickerIntent::Kind::pickSlot:
      pickSymbolCell(presenter.candidateIndex(intent->slot, sessionToken_), client);
      return true;
    case SymbolPickerIntent::Kind::confirm:
      pickSymbolCell(presenter.selectedIndex(sessionToken_), client);
      return true;
    case SymbolPickerIntent::Kind::close:
      dismissSymbolPicker();
      return true;
    case SymbolPickerIntent::Kind::closeAndPassThrough:
      dismissSymbolPicker();
      return false;
  }
  return false;
}

void PalvoInputController::pickSymbolCell(std::optional<std::int64_t> index, platform::TextInputClient& client) {
  // With 5 cells, indexes 0 to 4 pass; a missing index, -1 or 5 leaves the picker open and inserts
  // nothing.
  if (!index || *index < 0 || *index >= static_cast<std::int64_t>(symbolPickerCells_.size())) return;
  // Copied because dismissing clears the cells. Dismissing comes before the insertion so that the
  // placeholder space is gone when the symbol arrives.
  const std::string symbol = symbolPickerCells_[static_cast<std::size_t>(*index)];
  dismissSymbolPicker();
  // Only a symbol that reached the client counts as used.
  if (!insertSymbol(symbol, client)) return;
  // The stored list is read again here and written only when the core answers a changed one.
  if (auto noted = environment_.keyRules.notingRecentSymbol(symbol, recentSymbols(environment_.settings)))
    environment_.settings.set(kRecentSymbols, platform::PreferenceList(std::move(*noted)));
}

// Takes the armed caret out of the member, so it serves this insertion only, and hands the same
// value to the request and the replay. True means that at least one effect put text into the
// client; an empty effect list counts as not inserted.
bool PalvoInputController::insertSymbol(const std::string& symbol, platform::TextInputClient& client) {
  const auto saved = std::exchange(armedAutoSpaceCaret_, std::nullopt);
  const auto effects = environment_.backend.insertSymbol(symbol, request(&client, saved));
  if (!effects) return false;
  replay(*effects, client, saved);
  return std::ranges::any_of(*effects, [](const ComposingEffect& e) {
    return std::holds_alternative<effect::InsertText>(e) || std::holds_alternative<effect::SwapPrecedingSpace>(e);
  });
}

void PalvoInputController::dismissSymbolPicker() {
  symbolPickerCells_.clear();
  environment_.symbolPicker.dismiss(sessionToken_);
  if (isSymbolPickerPlaceholderMarked_) {
    // Cleared before the client is called, so a dismissal reached from that call does not clear
    // the marked text a second time.
    isSymbolPickerPlaceholderMarked_ = false;
    if (lastClient_) clearMarkedText(*lastClient_);
  }
}

}  // namespace palvo::shell
