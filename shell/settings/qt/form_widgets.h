// The pieces every settings pane is built from: a grouped form (a scrolling column of rounded sections with an
// optional header), its rows (a label on the left, a control on the right), and a switch.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace palvo::shell::settings::qt {

// An on/off switch, drawn as a pill with a knob.
class SwitchControl : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SwitchControl(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {38, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One rounded section of a grouped form; rows are separated by hairlines.
class FormSection : public QFrame {
  Q_OBJECT
 public:
  explicit FormSection(QWidget* parent = nullptr);
  // A row: `label` on the left (may be null), `control` on the right (may be null); `indent` in points.
  QWidget* addRow(QWidget* label, QWidget* control, int indent = 0);
  // A widget across the whole width (a table, a paragraph, a wide action row).
  QWidget* addWide(QWidget* widget);
  int rowCount() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* layout_;
  int rows_ = 0;
};

// The scrolling grouped form of a pane: headers and sections top to bottom, with room below for an inset.
class GroupedForm : public QScrollArea {
  Q_OBJECT
 public:
  explicit GroupedForm(QWidget* parent = nullptr);
  FormSection* addSection(QLabel* header = nullptr);
  QVBoxLayout* column() const { return column_; }
  // Ends the column: the sections keep their natural height at the top.
  void finish();

 private:
  QWidget* content_;
  QVBoxLayout* column_;
};

// A label in the form's text style; `secondary` for notes and headers.
QLabel* formLabel(const QString& text, bool secondary = false, QWidget* parent = nullptr);

}  // namespace palvo::shell::settings::qt
