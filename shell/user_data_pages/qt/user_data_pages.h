// What the settings window needs to show the user-data pages: the two pages and the search panel, made on
// demand from one environment.
#pragma once

#include <QWidget>
#include <functional>

#include "shell/user_data_pages/qt/page_kit.h"

namespace palvo::shell::user_data_pages::qt {

struct UserDataPageFactories {
  std::function<QWidget*(QWidget* parent)> customDictionaryPage;
  std::function<QWidget*(QWidget* parent)> learningRecordsPage;
  std::function<QWidget*(QWidget* parent)> dictionarySearchPanel;
};

// The environment's fields must outlive every widget the factories make.
UserDataPageFactories userDataPageFactories(PageEnvironment environment);

}  // namespace palvo::shell::user_data_pages::qt
