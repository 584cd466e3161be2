// bad_sector_dialog.h --- "Bad Sector Encountered": Retry, Skip, Retry All or Skip All for a failed read.
#pragma once

#include <QDialog>

#include "disk/sector_reader.h"

namespace sm::ui {

class BadSectorDialog : public QDialog {
 public:
  explicit BadSectorDialog(QWidget* parent);
  // Shows the dialog modally; Escape and the close box answer Skip.
  BadSectorAnswer Ask();

 protected:
  void reject() override;

 private:
  BadSectorAnswer answer_ = BadSectorAnswer::Skip;
};

}  // namespace sm::ui
