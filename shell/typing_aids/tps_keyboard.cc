/*
 * Fetches the rows of the phonetic-symbol keyboard from the core, works out where the caps lie,
 * and turns clicks into glyphs for the current target. show() must have obtained rows before there
 * is a window or any cap state; after that the rows stay fixed, so the indices into the rows and
 * the states agree. A cap is lit while it is flashed or pressed, and relight() derives that from
 * the two flags. Drawing and hit testing can share KeyboardGeometry, so what is seen is what is
 * clicked.
 */
#include "shell/typing_aids/tps_keyboard.h"

#include <algorithm>
#include <cmath>

#include "shell/app/desktop_core_bridge.h"
#include "shell/candidates/mode_notice.h"

namespace palvo::shell::typing_aids {

std::vector<KeyboardRow> keyboardRowsFromCore() {
  desktop_shell::DesktopRequest request;
  // Calling the mutable accessor is what selects this kind of request; it has no fields to fill
  // in.
  request.mutable_tps_keyboard_rows();
  const auto reply = DesktopCoreBridge::roundtrip(std::move(request), std::nullopt, "tpsKeyboardRows",
                                                  desktop_shell::DesktopResponse::kTpsKeyboardRows);
  std::vector<KeyboardRow> rows;
  // No reply looks the same to the caller as a reply without rows, and TpsKeyboard::rows() asks
  // again after either.
  if (!reply) return rows;
  for (const auto& wire : reply->tps_keyboard_rows().rows()) {
    KeyboardRow row{wire.indent(), {}};
    for (const auto& cap : wire.caps()) {
      // Presence is asked for explicitly, so an absent shifted glyph stays distinct from an empty
      // one.
      row.caps.push_back({cap.label(), cap.glyph(),
                          cap.has_shift_glyph() ? std::optional<std::string>(cap.shift_glyph()) : std::nullopt});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

double KeyboardGeometry::usableIndent(double indent) { return std::isfinite(indent) && indent > 0 ? indent : 0; }

Size KeyboardGeometry::panelSize(const std::vector<KeyboardRow>& rows) {
  double widest = 0;
  // The gap after a row's last cap is taken off: four caps without indent are 4 * 54 - 6 = 210
  // wide.
  for (const auto& row : rows)
    widest = std::max(widest, (static_cast<double>(row.caps.size()) + usableIndent(row.indent)) * kPitch - (kPitch - kCap));
  // With no rows this is -6, which is raised to 0 below, leaving just the margins.
  const double height = static_cast<double>(rows.size()) * kPitch - (kPitch - kCap);
  return {widest + 2 * kMargin, std::max(0.0, height) + 2 * kMargin};
}

// The row must exist, as it is indexed without a check; the cap number is only used as a distance.
Rect KeyboardGeometry::capFrame(const std::vector<KeyboardRow>& rows, std::size_t row, std::size_t cap) {
  const double indent = usableIndent(rows[row].indent);
  return {(static_cast<double>(cap) + indent) * kPitch + kMargin, kMargin + kPitch * static_cast<double>(row), kCap,
          kCap};
}

TpsKeyboard::TpsKeyboard(RowsSource rows, const platform::Screens& screens, platform::Scheduler& loop,
                         WindowMaker makeWindow)
    : fetchRows_(std::move(rows)), screens_(screens), loop_(loop), makeWindow_(std::move(makeWindow)) {}

const std::vector<KeyboardRow>& TpsKeyboard::rows() {
  // Emptiness doubles as "not fetched yet", so a failed fetch is tried again at the next show
  // while a good one is kept for good.
  if (cachedRows_.empty()) {
    ++fetches_;
    cachedRows_ = fetchRows_ ? fetchRows_() : std::vector<KeyboardRow>{};
  }
  return cachedRows_;
}

void TpsKeyboard::show(ComposingSessionToken owner, std::weak_ptr<TpsKeyboardTarget> target, std::int64_t generation) {
  // Has to come before the assignments below, since it compares the new session and generation
  // with the old ones.
  if (!owner_ || *owner_ != owner || generation != generation_) putOutLights();
  owner_ = owner;
  target_ = std::move(target);
  generation_ = generation;
  if (rows().empty()) return;
  if (!window_) {
    // One state for each cap, set up before the maker runs so that the window finds them in place.
    // This happens once, as neither the window nor non-empty rows are replaced later.
    capStates_.clear();
    for (const auto& row : cachedRows_) capStates_.emplace_back(row.caps.size());
    window_ = makeWindow_(*this);
  }
  const Size size = KeyboardGeometry::panelSize(cachedRows_);
  Rect frame = window_->frame();
  frame.width = size.width;
  frame.height = size.height;
  if (auto screen = candidates::hud::typingScreenFrame(screens_)) {
    const auto origin = candidates::hud::typingAidOrigin(*screen, size);
    frame.x = origin.x;
    frame.y = origin.y;
  }
  if (!window_->isVisible() || window_->frame() != frame) window_->showAt(frame);
}

void TpsKeyboard::hide() {
  putOutLights();
  owner_.reset();
  target_.reset();
  // Forgetting the press means that a release arriving after the keyboard was hidden does nothing.
  pressedCap_.reset();
  if (window_) window_->hide();
}

void TpsKeyboard::flash(std::int64_t row, std::int64_t cap, ComposingSessionToken owner) {
  if (!window_ || !window_->isVisible() || !owner_ || *owner_ != owner) return;
  // The order matters: the row is known to exist before its caps are counted.
  if (row < 0 || cap < 0 || static_cast<std::size_t>(row) >= capStates_.size() ||
      static_cast<std::size_t>(cap) >= capStates_[static_cast<std::size_t>(row)].size())
    return;
  // Only one cap is flashed at a time, so the earlier one goes dark before flashedCap_ is
  // overwritten.
  endFlash();
  const auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(cap);
  capStates_[r][c].isFlashed = true;
  relight(r, c);
  flashedCap_ = {r, c};
  flashTask_ = loop_.start_timer({kFlashDuration}, [this] { endFlash(); });
}

void TpsKeyboard::endFlash() {
  flashTask_.reset();
  if (flashedCap_) {
    const auto [r, c] = *flashedCap_;
    // Only the flash flag is cleared; a cap still held down by the mouse stays lit.
    capStates_[r][c].isFlashed = false;
    relight(r, c);
  }
  flashedCap_.reset();
}

void TpsKeyboard::putOutLights() {
  endFlash();
  for (std::size_t r = 0; r < capStates_.size(); ++r)
    for (std::size_t c = 0; c < capStates_[r].size(); ++c) {
      capStates_[r][c].isPressed = false;
      relight(r, c);
    }
}

// Call this after changing either flag. The window is repainted only when the outcome changes, so
// a flash on a pressed cap costs nothing.
void TpsKeyboard::relight(std::size_t row, std::size_t cap) {
  auto& state = capStates_[row][cap];
  const bool lit = state.isFlashed || state.isPressed;
  if (state.isLit == lit) return;
  state.isLit = lit;
  if (window_) window_->update();
}

// The gaps between caps and the margin belong to no cap and give nullopt.
std::optional<std::pair<std::size_t, std::size_t>> TpsKeyboard::capAt(Point p) const {
  for (std::size_t r = 0; r < capStates_.size(); ++r)
    for (std::size_t c = 0; c < capStates_[r].size(); ++c)
      if (KeyboardGeometry::capFrame(cachedRows_, r, c).contains(p)) return std::pair{r, c};
  return std::nullopt;
}

void TpsKeyboard::mouseDown(Point p) {
  pressedCap_ = capAt(p);
  if (!pressedCap_) return;
  capStates_[pressedCap_->first][pressedCap_->second].isPressed = true;
  relight(pressedCap_->first, pressedCap_->second);
}

void TpsKeyboard::mouseDragged(Point p) {
  if (!pressedCap_) return;
  const auto [r, c] = *pressedCap_;
  // Only the cap the press began on follows the pointer; a drag never presses another cap.
  capStates_[r][c].isPressed = KeyboardGeometry::capFrame(cachedRows_, r, c).contains(p);
  relight(r, c);
}

void TpsKeyboard::mouseUp(Point p, bool shiftHeld) {
  if (!pressedCap_) return;
  // The indices are copied out, so they stay valid after the reset on the next line.
  const auto [r, c] = *pressedCap_;
  pressedCap_.reset();
  capStates_[r][c].isPressed = false;
  relight(r, c);
  const Rect frame = KeyboardGeometry::capFrame(cachedRows_, r, c);
  if (!frame.contains(p)) return;
  const auto& cap = cachedRows_[r].caps[c];
  // For a cap whose top is at 12 the middle is 36: a click at 36 is in the upper half, one at 37
  // in the lower.
  const bool upperHalf = p.y <= frame.y + frame.height / 2;  // at or above the middle
  const std::string& glyph = cap.shiftGlyph && (upperHalf || shiftHeld) ? *cap.shiftGlyph : cap.glyph;
  // The lock keeps the target alive during the call, and a target already gone is skipped.
  if (auto target = target_.lock()) target->typeTpsKeyboardGlyph(glyph, generation_);
}

}  // namespace palvo::shell::typing_aids
