// settings_dialog.cpp --- the Settings dialog's controls and their wiring to the editor.
#include "ui/settings_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>

#include "widgets/dialog_units.h"

namespace sm::ui {
namespace {

using recovery::DeletedMode;
using recovery::SavingMode;
using recovery::SelectionScope;
using widgets::PlaceControl;

// Builds the combo items from `first` to `last` inclusive, each zero-padded to `width` digits. For
// example, (1, 12, 2) gives "01" … "12", and (1970, 2099, 4) gives 130 items from "1970" to
// "2099". When `first` is greater than `last` the list is empty.
QStringList NumberItems(int first, int last, int width) {
  QStringList items;
  for (int n = first; n <= last; ++n) items << QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
  return items;
}

}  // namespace

// The editor is opened before any control is built, and the constructor's final Render draws the
// controls from the editor's state.
SettingsDialog::SettingsDialog(QWidget* parent, recovery::SaveOptions& options) : QDialog(parent), editor_(options) {
  setObjectName("dialog157");
  setWindowTitle("Settings");
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(widgets::DluSize(360, 273));
  editor_.Open();

  // The group box only frames its controls: the radios and combos are children of the dialog,
  // placed in dialog units at the same coordinates.
  auto group = [&](int id, const char* title, int x, int y, int w, int h) {
    PlaceControl(new QGroupBox(title, this), id, x, y, w, h);
  };
  // A set of radio buttons, exclusive among themselves, each storing its value at once when clicked.
  auto radios = [&](auto current, auto click, std::initializer_list<std::tuple<int, const char*, decltype(current),
                                                                                int, int>> items) {
    // Radio buttons that share a parent are all exclusive with each other by default, and every
    // radio here has the dialog as parent. A separate button group per call keeps the three sets
    // independent of one another.
    auto* set = new QButtonGroup(this);
    std::vector<QRadioButton*> buttons;
    for (const auto& [id, caption, value, x, y] : items) {
      auto* radio = PlaceControl(new QRadioButton(caption, this), id, x, y, 150, 12);
      set->addButton(radio);
      // Each button is checked by comparing its value with the option's current value. If no item
      // matches, none is checked.
      radio->setChecked(value == current);
      // The init-capture copies the structured binding's value into the lambda. `click` is a
      // member-function pointer on the editor, called with that value.
      connect(radio, &QRadioButton::clicked, this, [this, click, value = value] { (editor_.*click)(value); });
      buttons.push_back(radio);
    }
    // The buttons are returned so a caller can adjust them; the Saving Mode set widens and enables
    // its buttons afterwards.
    return buttons;
  };

  group(1006, "", 7, 7, 170, 60);
  radios(options.deletedMode, &wizard::SettingsEditor::ClickDeletedMode,
         {{1110, "Include Deleted File(s)", DeletedMode::IncludeDeleted, 16, 17},
          {1112, "Exclude Deleted File(s)", DeletedMode::ExcludeDeleted, 16, 32},
          {1111, "Save Deleted Files only", DeletedMode::DeletedOnly, 16, 47}});
  group(1154, "", 183, 7, 170, 60);
  radios(options.selectionScope, &wizard::SettingsEditor::ClickSelectionScope,
         {{1123, "Save Selected File(s)", SelectionScope::SaveSelected, 192, 17},
          {1124, "Save all File(s)", SelectionScope::SaveAll, 192, 32},
          {1125, "Invert Selection", SelectionScope::InvertSelection, 192, 47}});

  group(1035, "File Updated", 7, 72, 170, 72);
  int x = 52;
  // The captions land at x 54, 90 and 126, each 2 units right of the combo columns at 52, 88 and
  // 124.
  for (const char* caption : {"DD", "MM", "YYYY"}) {
    PlaceControl(new QLabel(caption, this), 0, x + 2, 84, 30, 10);
    x += 36;
  }
  const QStringList days = NumberItems(1, 31, 2), months = NumberItems(1, 12, 2);
  // A combo index is an offset from the first item: index 0 means 1970 in both year lists. The
  // Earlier years run to 2099, the After years only to 2030.
  const QStringList earlierYears = NumberItems(1970, 2099, 4), afterYears = NumberItems(1970, 2030, 4);
  // The ids follow the order Earlier day, month, year, then After day, month, year. combos_ and
  // the index array in Render use the same order.
  const int comboIds[6] = {1030, 1119, 1120, 1031, 1121, 1122};
  for (int i = 0; i < 6; ++i) {
    // For example, i = 5 gives row 1 (After) and column 2 (year). That combo is placed at x 124, y
    // 119, with width 44.
    const int row = i / 3, column = i % 3;
    if (column == 0) PlaceControl(new QLabel(row == 0 ? "Earlier" : "After", this), 0, 14, 99 + row * 22, 36, 10);
    auto* combo = PlaceControl(new QComboBox(this), comboIds[i], 52 + column * 36, 97 + row * 22, column == 2 ? 44 : 32, 14);
    combo->addItems(column == 0 ? days : column == 1 ? months : row == 0 ? earlierYears : afterYears);
    combo->setMaxVisibleItems(12);
    // A change in any one of the six combos sends all six indices through ComboChanged.
    connect(combo, &QComboBox::currentIndexChanged, this, &SettingsDialog::ComboChanged);
    combos_[static_cast<size_t>(i)] = combo;
  }

  group(1153, "Saving Mode", 183, 72, 170, 72);
  for (QRadioButton* radio :
       radios(options.savingMode, &wizard::SettingsEditor::ClickSavingMode,
              {{1097, "Auto", SavingMode::Auto, 194, 90},
               {1098, "FAT1 ", SavingMode::Fat1, 270, 90},
               {1029, "FAT2", SavingMode::Fat2, 194, 115},
               {1099, "Contigious", SavingMode::Contiguous, 270, 115}})) {
    // The radios are made 150 units wide, so a button at x 194 would overlap the column at x 270.
    // Narrowing them to 70 units keeps the two columns apart.
    radio->resize(widgets::DluX(70), radio->height());
    // The enabled state is read once, when the dialog is built.
    radio->setEnabled(editor_.savingModeEnabled());
  }

  group(1155, "Select Extensions ( Ex:- DOC, XLS)", 7, 150, 346, 94);
  extensionEdit_ = PlaceControl(new QLineEdit(this), 1126, 16, 166, 84, 14);
  auto* add = PlaceControl(new QPushButton("&Add ", this), 1128, 16, 186, 84, 14);
  remove_ = PlaceControl(new QPushButton("&Remove", this), 1129, 16, 206, 84, 14);
  extensionList_ = PlaceControl(new QListWidget(this), 1127, 110, 166, 234, 70);
  // textEdited fires only on the user's own edits, not on setText. Render's refill of the edit
  // therefore does not feed back into the editor.
  connect(extensionEdit_, &QLineEdit::textEdited, this,
          [this](const QString& text) { editor_.SetEditText(text.toStdString()); });
  connect(extensionList_, &QListWidget::currentRowChanged, this, [this](int row) {
    // A row of -1, meaning no current row, becomes nullopt.
    editor_.SelectListItem(row < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(row)));
  });
  // The filter sees key presses before the dialog does, so Return in this edit can be handled by
  // eventFilter instead of reaching the default button.
  extensionEdit_->installEventFilter(this);
  connect(add, &QPushButton::clicked, this, [this] {
    editor_.Add();
    Render();
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    editor_.Remove();
    Render();
  });

  auto* apply = PlaceControl(new QPushButton("&Apply", this), 1, 242, 252, 52, 14);
  auto* cancel = PlaceControl(new QPushButton("Cancel", this), 2, 300, 252, 52, 14);
  // With auto-default off, focusing one of these buttons does not make it the default. Enter
  // elsewhere in the dialog still triggers Apply.
  for (QPushButton* b : {add, remove_, cancel}) b->setAutoDefault(false);
  apply->setDefault(true);
  // Apply stores through the editor and then calls accept, which does not go through reject, so
  // the editor's Cancel is not run.
  connect(apply, &QPushButton::clicked, this, [this] {
    editor_.Apply();
    accept();
  });
  // Cancel goes through the overridden reject, the same path as Escape and the close box.
  connect(cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
  Render();
}

void SettingsDialog::Render() {
  // The blockers keep clear, refill and setCurrentRow from reporting back through
  // currentRowChanged. Likewise, the combos' index changes do not reach ComboChanged while only
  // some of them are updated.
  const QSignalBlocker blockList(extensionList_);
  extensionList_->clear();
  for (const std::string& extension : editor_.listBox()) extensionList_->addItem(QString::fromStdString(extension));
  // No selected item maps to row -1, meaning no current row.
  extensionList_->setCurrentRow(editor_.selectedItem() ? static_cast<int>(*editor_.selectedItem()) : -1);
  extensionEdit_->setText(QString::fromStdString(editor_.editText()));
  if (editor_.editHasFocus()) extensionEdit_->setFocus();
  remove_->setEnabled(editor_.removeEnabled());
  const recovery::DateSelections& s = editor_.comboSelections();
  const uint32_t indices[6] = {s.earlierDay, s.earlierMonth, s.earlierYear, s.afterDay, s.afterMonth, s.afterYear};
  for (size_t i = 0; i < 6; ++i) {
    const QSignalBlocker blockCombo(combos_[i]);
    combos_[i]->setCurrentIndex(static_cast<int>(indices[i]));
  }
}

void SettingsDialog::ComboChanged() {
  // A combo with no current item reports -1, which is clamped to 0 before the unsigned conversion.
  auto index = [&](size_t i) { return static_cast<uint32_t>(std::max(combos_[i]->currentIndex(), 0)); };
  // Both date triples are sent on every change, whichever combo moved.
  editor_.SelectEarlier(index(0), index(1), index(2));
  editor_.SelectAfter(index(3), index(4), index(5));
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == extensionEdit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The user typed an extension and confirmed it: it goes into the list, and the dialog stays open.
      editor_.SetEditText(extensionEdit_->text().toStdString());
      editor_.Add();
      Render();
      // Returning true consumes the key, so the default button (Apply) does not fire.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void SettingsDialog::reject() {
  // The editor's Cancel runs before QDialog::reject closes the dialog.
  editor_.Cancel();
  QDialog::reject();
}

}  // namespace sm::ui
