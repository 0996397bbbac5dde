/*
 * Turns one environment into three functions that build the two pages and the search panel on
 * demand. Each function holds its own copy of the environment, so the caller's argument need not
 * outlive the call.
 */
#include "shell/user_data_pages/qt/user_data_pages.h"

#include "shell/user_data_pages/qt/custom_dictionary_page.h"
#include "shell/user_data_pages/qt/dictionary_search_panel.h"
#include "shell/user_data_pages/qt/learning_records_page.h"

namespace palvo::shell::user_data_pages::qt {

UserDataPageFactories userDataPageFactories(PageEnvironment environment) {
  return {
      .customDictionaryPage = [environment](QWidget* parent) -> QWidget* {
        return new CustomDictionaryPage(environment, parent);
      },
      .learningRecordsPage = [environment](QWidget* parent) -> QWidget* {
        return new LearningRecordsPage(environment, parent);
      },
      .dictionarySearchPanel = [environment](QWidget* parent) -> QWidget* {
        // Each call makes a new search model and hands it to the panel, so two panels do not share
        // one.
        return new DictionarySearchPanel(environment.language, environment.loop, environment.openLink,
                                         std::make_unique<DictionarySearchModel>(environment.loop), parent);
      },
  };
}

}  // namespace palvo::shell::user_data_pages::qt
