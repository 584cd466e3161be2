// settings_dialog.h --- "Settings" (157): the saving options, rendered from and forwarded to the settings editor.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <array>

#include "recovery/save_options.h"
#include "wizard/settings_editor.h"

namespace sm::ui {

class SettingsDialog : public QDialog {
 public:
  SettingsDialog(QWidget* parent, recovery::SaveOptions& options);
  // Apply keeps the changes; Cancel, Escape and the close box put back what the dialog found.
  void reject() override;

 protected:
  // Enter in the extension field means Add, not the dialog's default button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Render();
  void ComboChanged();

  wizard::SettingsEditor editor_;
  QLineEdit* extensionEdit_;
  QListWidget* extensionList_;
  QPushButton* remove_;
  std::array<QComboBox*, 6> combos_{};  // Earlier day, month, year; After day, month, year
};

}  // namespace sm::ui
