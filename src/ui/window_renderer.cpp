// window_renderer.cpp --- controls, lists, menu and tree drawn from the wizard's model.
#include "ui/window_renderer.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>

#include "ui/marked_item.h"
#include "widgets/anchored_area.h"
#include "widgets/art.h"
#include "wizard/control_ids.h"

namespace sm::ui {

using namespace sm::wizard;

// Render dereferences these three lists, so they must be set before it first runs.
void WindowRenderer::SetLists(QTreeWidget* main, QTreeWidget* rawTypes, QTreeWidget* recovered) {
  mainList_ = main;
  rawTypes_ = rawTypes;
  recovered_ = recovered;
}

void WindowRenderer::RenderControls() {
  const WindowModel& window = wizard_.window();
  // For each registered control, its state is looked up by id in the wizard's model. Visibility
  // and enabled state are set, and then the text goes where the widget's type takes it.
  for (auto it = controls_.begin(); it != controls_.end(); ++it) {
    const int id = it.key();
    QWidget* widget = it.value();
    if (id == kLoadLogButton || id == kSaveLogButton || id == kSaveDataButton || id == kHelpButton || id == kExitButton)
      continue;  // the tool strip's buttons are always there
    const ControlState& state = window.Control(id);
    widget->setVisible(state.shown);
    widget->setEnabled(state.enabled);
    const QString text = QString::fromStdString(state.text);
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
      b->setText(text);
      b->setChecked(state.checked);
    } else if (auto* label = qobject_cast<QLabel*>(widget); label && id != kBannerPicture) {
      label->setText(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      box->setTitle(text);
    } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
      bar->setValue(state.position);
      // An empty text leaves the bar's current format unchanged.
      if (!state.text.empty()) bar->setFormat(text);  // the wizard's percentage and time left
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->text() != text && !edit->hasFocus()) {
      edit->setText(text);
    }
  }
  // The picture is reloaded only when the file name changes.
  if (banner_ && window.bannerFile != renderedBanner_) {
    renderedBanner_ = window.bannerFile;
    banner_->setPixmap(widgets::BannerPicture(QString::fromStdString(renderedBanner_)));
  }
  for (auto it = commands_.begin(); it != commands_.end(); ++it) {
    // Greyed commands are disabled, and only checkable commands get their checked state.
    it.value()->setEnabled(!window.IsCommandGreyed(it.key()));
    if (it.value()->isCheckable()) it.value()->setChecked(window.IsCommandChecked(it.key()));
  }
}

void WindowRenderer::SyncList(QTreeWidget* widget, const ListViewModel& model, ListViewModel& rendered, bool withImages,
                              bool checkable) {
  // The model is compared with the copy last drawn. Headers are rebuilt only when the column count
  // or a title differs.
  bool columnsChanged = model.columns.size() != rendered.columns.size();
  for (size_t i = 0; !columnsChanged && i < model.columns.size(); ++i)
    columnsChanged = model.columns[i].title != rendered.columns[i].title;
  if (columnsChanged) {
    widget->clear();
    widget->setColumnCount(static_cast<int>(model.columns.size()));
    QStringList titles;
    for (const auto& c : model.columns) titles << QString::fromStdString(c.title);
    widget->setHeaderLabels(titles);
    for (size_t i = 0; i < model.columns.size(); ++i) {
      // The last column takes the rest of the list's width, so a single one never needs a scroll bar.
      if (i + 1 < model.columns.size()) widget->setColumnWidth(static_cast<int>(i), model.columns[i].width);
      Qt::Alignment align = model.columns[i].rightAligned ? Qt::AlignRight
                            : model.columns[i].centred    ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
      widget->headerItem()->setTextAlignment(static_cast<int>(i), align | Qt::AlignVCenter);
    }
    rendered.columns = model.columns;
    // Clearing the drawn rows means any non-empty model now counts as changed below, so the rows
    // are refilled under the new columns.
    rendered.rows.clear();
    widget->clear();
  }
  bool rowsChanged = model.rows.size() != rendered.rows.size();
  for (size_t i = 0; !rowsChanged && i < model.rows.size(); ++i)
    rowsChanged = model.rows[i].texts != rendered.rows[i].texts || model.rows[i].checked != rendered.rows[i].checked;
  // If texts, checked states and marks all match, the widget is left untouched.
  if (!rowsChanged && model.marks == rendered.marks) return;
  widget->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(model.rows.size()));
  for (size_t r = 0; r < model.rows.size(); ++r) {
    const wizard::ListRow& row = model.rows[r];
    auto* item = new QTreeWidgetItem;
    for (size_t c = 0; c < row.texts.size(); ++c) {
      item->setText(static_cast<int>(c), QString::fromStdString(row.texts[c]));
      if (c < model.columns.size() && model.columns[c].rightAligned)
        item->setTextAlignment(static_cast<int>(c), Qt::AlignRight | Qt::AlignVCenter);
    }
    if (withImages && row.image >= 0) item->setIcon(0, widgets::ListImage(row.image));
    if (auto mark = model.marks.find(r); mark != model.marks.end())
      ApplyMark(item, static_cast<int>(std::max(row.texts.size(), size_t{1})),
                withImages && row.image >= 0 ? widgets::ListImage(row.image) : QPixmap(),
                QString::fromStdString(mark->second));
    if (checkable) item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    items.append(item);
  }
  // All rows are added in one call.
  widget->addTopLevelItems(items);
  rendered.rows = model.rows;
  rendered.marks = model.marks;
  // Columns as wide as their contents (the file list's ID column included), the last one taking the rest.
  if (model.columns.size() > 1)
    for (int c = 0; c < widget->columnCount(); ++c) widget->resizeColumnToContents(c);
}

void WindowRenderer::Render(bool workerRunning) {
  RenderControls();
  SyncList(mainList_, wizard_.window().mainList, renderedMain_, true, false);
  SyncList(rawTypes_, wizard_.window().rawTypesList, renderedRawTypes_, false, true);
  SyncList(recovered_, wizard_.window().recoveredList, renderedRecovered_, false, false);
  // While a worker fills the folder tree the GUI leaves it alone; the worker says when it has finished.
  WizardTreeView* visible = wizard_.VisibleTree();
  // The tree is left alone only while a worker runs, the folder tree is the visible one, and that
  // tree is disabled. Other trees are synced even while a worker runs.
  const bool folderTreeBusy = workerRunning && visible == wizard_.folderTree() && !visible->enabled;
  if (!folderTreeBusy) tree_->Sync(visible);
  // Each tree has its own place; all of them grow downwards with the window.
  const QRect place = visible == wizard_.diskTree()        ? QRect(15, 118, 215, 132)
                      : visible == wizard_.partitionTree() ? QRect(8, 108, 228, 242)
                                                           : QRect(8, 108, 228, 277);
  // Inside an anchored area the tree is placed so that its height grows with the window; otherwise
  // it gets a fixed geometry.
  if (auto* area = dynamic_cast<widgets::AnchoredArea*>(tree_->parentWidget()))
    area->Place(tree_, place, widgets::kGrowHeight);
  else
    tree_->setGeometry(place);
}

}  // namespace sm::ui
