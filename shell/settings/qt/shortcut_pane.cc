#include "shell/settings/qt/shortcut_pane.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/platform/qt/qt_text.h"

namespace palvo::shell::settings::qt {

namespace {

using palvo::shell::platform::qt::qtext;

}  // namespace

ShortcutPane::ShortcutPane(std::unique_ptr<ShortcutPaneModel> model, const strings::DisplayLanguageStore& language,
                           ShortcutRecorder::Environment recorders, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), language_(language), environment_(std::move(recorders)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
}

std::vector<std::string> ShortcutPane::shape() const {
  std::vector<std::string> keys;
  for (const auto& row : model_->shortcuts().rows) {
    keys.push_back(row.name + "/" + std::to_string(row.group) + "/" + row.fixedKeys);
    for (const auto& field : row.fields) keys.push_back(field.settingsKey);
  }
  return keys;
}

void ShortcutPane::build() {
  rebuild_pending_ = false;
  if (form_) form_->deleteLater();
  composing_.clear();
  global_.clear();
  form_ = new GroupedForm(this);
  layout()->addWidget(form_);
  const auto& resolver = language_.resolver();
  const auto& table = model_->shortcuts();

  const auto composing_rows = [&](FormSection* section, std::uint32_t group) {
    for (const auto& row : table.rowsInGroup(group)) {
      const auto key = strings::stringKey(row.label);
      const QString title = key ? qtext(resolver.text(*key)) : QString::fromStdString(row.label);
      auto* label = new QWidget;
      auto* lines = new QVBoxLayout(label);
      lines->setContentsMargins(0, 0, 0, 0);
      lines->setSpacing(1);
      lines->addWidget(formLabel(title));
      if (!row.fixedKeys.empty()) lines->addWidget(formLabel(QString::fromStdString(row.fixedKeys), true));
      auto* fields = new QWidget;
      auto* across = new QHBoxLayout(fields);
      across->setContentsMargins(0, 0, 0, 0);
      across->setSpacing(6);
      int position = 1;
      for (const auto& field : row.fields) {
        auto* recorder = new ShortcutRecorderField(language_, environment_);
        recorder->setAccessibleName(title + " " + QString::number(position++));
        recorder->setChord(field.chord);
        const std::string settings_key = field.settingsKey;
        recorder->recorder().setOnRecord([this, settings_key](std::optional<RecordedShortcutKey> key) {
          for (const auto& r : model_->shortcuts().rows)
            for (const auto& f : r.fields)
              if (f.settingsKey == settings_key) {
                model_->recordComposing(key ? std::optional(key->chord) : std::nullopt, f);
                refresh();
                return;
              }
        });
        composing_[field.settingsKey] = recorder;
        across->addWidget(recorder);
      }
      section->addRow(label, fields);
    }
  };

  FormSection* selection = form_->addSection(formLabel(qtext(resolver.text(strings::StringKey::desktopShortcutSectionCandidateSelection)), true));
  composing_rows(selection, 0);
  caret_chords_ = formLabel(QString::fromStdString(table.caretChords), true);
  caret_chords_->setWordWrap(false);
  selection->addRow(formLabel(qtext(resolver.text(strings::StringKey::desktopShortcutMoveComposingCaret))), caret_chords_);
  FormSection* output = form_->addSection(formLabel(qtext(resolver.text(strings::StringKey::desktopShortcutSectionOutput)), true));
  composing_rows(output, 1);
  if (output->rowCount() == 0) output->hide();

  for (const auto& group : shortcutActionGroups()) {
    FormSection* section = form_->addSection(formLabel(qtext(resolver.text(group.title)), true));
    for (const auto action : group.actions) {
      auto* recorder = new ShortcutRecorderField(language_, environment_);
      const QString title = qtext(resolver.text(shortcutLabelKey(action)));
      recorder->setAccessibleName(title);
      recorder->setChord(model_->globalChord(action));
      recorder->recorder().setAdditionalRejection(
          [this](const RecordedShortcutKey& key) { return model_->globalRejection(key); });
      recorder->recorder().setOnRecord([this, action](std::optional<RecordedShortcutKey> key) {
        model_->recordGlobal(key ? key->globalShortcut : std::nullopt, action);
        refresh();
      });
      global_[action] = recorder;
      section->addRow(formLabel(title), recorder);
    }
  }
  FormSection* reset = form_->addSection();
  reset_ = new WideActionRow(language_, strings::StringKey::themeEditorResetAll, [this] {
    model_->restoreDefaults();
    refresh();
  });
  reset->addWide(reset_);
  form_->finish();
  built_shape_ = shape();
}

void ShortcutPane::refresh() {
  if (shape() != built_shape_) {
    // Never under the field that is reporting: rebuild on the next turn of the loop.
    if (!rebuild_pending_) {
      rebuild_pending_ = true;
      QTimer::singleShot(0, this, [this] { build(); });
    }
    return;
  }
  for (const auto& row : model_->shortcuts().rows)
    for (const auto& field : row.fields)
      if (auto* recorder = composing_[field.settingsKey]) recorder->setChord(field.chord);
  for (const auto& [action, recorder] : global_) recorder->setChord(model_->globalChord(action));
  caret_chords_->setText(QString::fromStdString(model_->shortcuts().caretChords));
}

ShortcutRecorderField* ShortcutPane::composingField(const std::string& settings_key) const {
  const auto it = composing_.find(settings_key);
  return it == composing_.end() ? nullptr : it->second;
}

ShortcutRecorderField* ShortcutPane::globalField(ShortcutAction action) const {
  const auto it = global_.find(action);
  return it == global_.end() ? nullptr : it->second;
}

}  // namespace palvo::shell::settings::qt
