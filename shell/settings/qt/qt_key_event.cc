/*
 * Turns a Qt key press or release into the platform's key event by way of an X key symbol, key
 * code and modifier state. An event that has a native symbol keeps its native values; otherwise
 * all three are made anew. The release bit and the repeat flag are added on both paths.
 */
#include "shell/settings/qt/qt_key_event.h"

#include "shell/platform/ibus/key_translation.h"

namespace palvo::shell::settings::qt {

namespace {

// X11 modifier state bits, as IBus reads them.
constexpr std::uint32_t kShift = 1u << 0, kControl = 1u << 2, kMod1 = 1u << 3, kMod4 = 1u << 6,
                        kRelease = 1u << 30;

// The X key symbol of a Qt key, for events that carry none of their own.
std::uint32_t keysymOf(const QKeyEvent& event) {
  const int key = event.key();
  switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backtab: return 0xfe20;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Space: return 0x20;
    default: break;
  }
  // The function keys run in sequence on both sides: F5 is four past F1, so it gives 0xffbe + 4 =
  // 0xffc2.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return 0xffbe + static_cast<std::uint32_t>(key - Qt::Key_F1);
  // Latin-1 keys: the symbol is the character itself, letters in lower case unless shifted.
  if (key >= 0x20 && key <= 0xff) {
    // The typed text comes first because it carries the case: Shift+A gives 0x41. With Control
    // held the text is a control character below 0x20, so it is passed over and the key itself
    // gives 'a', 0x61.
    const QString text = event.text();
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() <= 0xff) return text[0].unicode();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>(key - Qt::Key_A + 'a');
    return static_cast<std::uint32_t>(key);
  }
  return 0;
}

}  // namespace

platform::KeyEvent toPlatformKeyEvent(const QKeyEvent& event) {
  std::uint32_t keysym = event.nativeVirtualKey();
  // X key codes lie 8 above the kernel's, so 38 becomes 30; a code below 8 gives 0, where the
  // unsigned subtraction would wrap.
  std::uint32_t keycode = event.nativeScanCode() >= 8 ? event.nativeScanCode() - 8 : 0;
  std::uint32_t state = event.nativeModifiers();
  if (keysym == 0) {
    keysym = keysymOf(event);
    // Without a native symbol the native code and state are dropped too, so the translation never
    // sees a mix of both sources.
    keycode = 0;
    state = 0;
    const Qt::KeyboardModifiers held = event.modifiers();
    if (held & Qt::ShiftModifier) state |= kShift;
    if (held & Qt::ControlModifier) state |= kControl;
    if (held & Qt::AltModifier) state |= kMod1;
    if (held & Qt::MetaModifier) state |= kMod4;
  }
  if (event.type() == QEvent::KeyRelease) state |= kRelease;
  platform::KeyEvent translated = platform::ibus::translateKey(keysym, keycode, state);
  translated.isRepeat = event.isAutoRepeat();
  return translated;
}

}  // namespace palvo::shell::settings::qt
