/*
 * Keeps argc and argv static because QApplication refers to them for as long as it lives.
 */
#include "shell/presentation/qt/tests/application_fixture.h"

namespace palvo::shell::presentation::qt {

QApplication& application() {
  static int argc = 1;
  static char name[] = "palvo_shell_presentation_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace palvo::shell::presentation::qt
