// The dictionary search strip at the bottom of the dictionary-sources pane: up to five hits above the search
// field, each with its romanisation, Han text and source badges; a click offers the hit's two look-up pages.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "shell/settings/qt/external_link_button.h"
#include "shell/settings/qt/search_field.h"
#include "shell/user_data_pages/dictionary_search_model.h"
#include "shell/user_data_pages/page_chrome.h"
#include "shell/user_data_pages/qt/page_kit.h"

namespace palvo::shell::user_data_pages::qt {

class DictionarySearchPanel : public QFrame {
 public:
  DictionarySearchPanel(const strings::DisplayLanguageStore& language, platform::Scheduler& loop,
                        settings::qt::LinkOpener openLink, std::unique_ptr<DictionarySearchModel> model,
                        QWidget* parent = nullptr);

  DictionarySearchModel& model() { return *model_; }
  settings::qt::SearchField* searchField() const { return field_; }
  const std::vector<QPushButton*>& rows() const { return rows_; }
  QLabel* noResults() const { return noResults_; }
  QMessageBox* linkDialog() const { return linkDialog_; }
  settings::qt::OpenURLFailureAlert& failureAlert() { return alert_; }

  // The link dialog for a hit: "MOE Dictionary" and "ChhoePalvo Dictionary" where the hit has those links.
  void offerLinks(const DictionarySearchHit& hit);
  void open(const std::string& link);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  const strings::DisplayLanguageStore& language_;
  platform::Scheduler& loop_;
  settings::qt::LinkOpener openLink_;
  std::unique_ptr<DictionarySearchModel> model_;
  FilterSettle settle_;
  QWidget* results_;
  QVBoxLayout* resultsLayout_;
  QLabel* noResults_;
  std::vector<QPushButton*> rows_;
  settings::qt::SearchField* field_;
  settings::qt::OpenURLFailureAlert alert_;
  QPointer<QMessageBox> linkDialog_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace palvo::shell::user_data_pages::qt
