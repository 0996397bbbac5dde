// The one QApplication of the test process, made on first use before any window.
#pragma once

#include <QApplication>

namespace palvo::shell::presentation::qt {
QApplication& application();
}
