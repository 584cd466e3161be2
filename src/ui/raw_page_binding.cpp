// raw_page_binding.cpp --- clicks and edits of the raw controls forwarded to the page; its view written into the
// window's model and rendered.
#include "ui/raw_page_binding.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTreeWidget>

#include "ui/main_window.h"
#include "wizard/control_ids.h"
#include "wizard/raw_scan_summary.h"
#include "wizard/recovery_context.h"

namespace sm::ui {

using namespace sm::wizard;

RawPageBinding::RawPageBinding(MainWizardDialog& window, WorkerRunner& workers,
                               std::function<std::optional<std::string>()> chooseFolder)
    : window_(window), workers_(workers), chooseFolder_(std::move(chooseFolder)), reports_(workers) {
  auto button = [&](int id) { return qobject_cast<QAbstractButton*>(window_.ControlWidget(id)); };
  // Connected after the window's own handlers, so these run once the wizard has moved.
  for (int id : {kNextButton, kBackButton})
    QObject::connect(button(id), &QAbstractButton::clicked, &guiContext_, [this] { Follow(); });
  QObject::connect(button(kEntireDiskRadio), &QAbstractButton::clicked, &guiContext_, [this] {
    if (page_) page_->ChooseEntireDisk();
  });
  QObject::connect(button(kSectorRangeRadio), &QAbstractButton::clicked, &guiContext_, [this] {
    if (page_) page_->ChooseSectorRange();
  });
  for (int id : {kStartSectorEdit, kEndSectorEdit}) {
    auto* edit = qobject_cast<QLineEdit*>(window_.ControlWidget(id));
    QObject::connect(edit, &QLineEdit::textEdited, &guiContext_, [this, id](const QString& text) {
      if (!page_) return;
      if (id == kStartSectorEdit)
        page_->SetStartText(text.toStdString());
      else
        page_->SetEndText(text.toStdString());
      Render();
    });
  }
  auto* types = qobject_cast<QTreeWidget*>(window_.ControlWidget(kRawTypesList));
  QObject::connect(types, &QTreeWidget::itemChanged, &guiContext_, [this, types](QTreeWidgetItem* item, int) {
    const int row = types->indexOfTopLevelItem(item);
    if (!page_ || row < 0 || row >= static_cast<int>(raw::kRawFileTypeCount)) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    if (page_->View().typeChecked[static_cast<size_t>(row)] == checked) return;
    page_->SetTypeChecked(static_cast<raw::RawFileType>(row), checked);
    // The list's items are rebuilt by the rendering, so not from inside the item's own signal.
    QMetaObject::invokeMethod(
        &guiContext_, [this] { Render(); }, Qt::QueuedConnection);
  });
  QObject::connect(button(kStartRecoveryButton), &QAbstractButton::clicked, &guiContext_, [this] {
    if (!page_) return;
    page_->PressStartStop();
    Render();
  });
}

RawPageBinding::~RawPageBinding() { RetirePage(); }

std::optional<std::string> RawPageBinding::ChooseDestinationFolder() { return chooseFolder_(); }

void RawPageBinding::RunScan(std::function<void()> scan, std::function<void()> ended) {
  // A scan stopped earlier may still be ending its window; the next one reads the disk only after it.
  workers_.Wait(scan_);
  scan_ = workers_.Start({std::move(scan),
                          [this] {
                            if (page_) page_->RequestStop();
                          },
                          std::move(ended)});
}

void RawPageBinding::PageChanged() {
  if (QThread::currentThread() == guiContext_.thread())
    Render();
  else
    reports_.Post({0, 0}, [this] { Render(); });
}

void RawPageBinding::Follow() {
  const bool shown = window_.wizard().window().IsShown(kRawTypesList);
  if (shown && !page_) {
    window_.wizard().context().diskNumber = DiskNumberOfLabel(window_.wizard().context().diskLabel);
    page_ =
        std::make_unique<RawPageModel>(window_.wizard().context().diskNumber, &window_.wizard().Disk().reader(), this);
    Render();
  } else if (!shown && page_) {
    RetirePage();
    if (auto* bar = qobject_cast<QProgressBar*>(window_.ControlWidget(kProgress))) bar->setFormat("%p%");
  }
}

void RawPageBinding::RetirePage() {
  if (!page_) return;
  // A running scan is asked to stop; it may still be ending its window, or waiting for an answer from this
  // thread, so it is let finish with events still delivered before the page it reports to goes.
  if (workers_.Running(scan_)) {
    page_->RequestStop();
    workers_.Wait(scan_);
  }
  page_.reset();
}

void RawPageBinding::Render() {
  if (!page_) return;
  const RawPageView v = page_->View();
  WindowModel& m = window_.wizard().window();
  m.Check(kEntireDiskRadio, v.scope == RawScope::EntireDisk);
  m.Check(kSectorRangeRadio, v.scope == RawScope::SectorRange);
  m.Enable(kEntireDiskRadio, v.scopeButtonsEnabled);
  m.Enable(kSectorRangeRadio, v.scopeButtonsEnabled);
  m.SetText(kStartSectorEdit, v.startText);
  m.SetText(kEndSectorEdit, v.endText);
  m.Enable(kStartSectorEdit, v.sectorFieldsEnabled);
  m.Enable(kEndSectorEdit, v.sectorFieldsEnabled);
  for (size_t i = 0; i < m.rawTypesList.rows.size() && i < v.typeChecked.size(); ++i)
    m.rawTypesList.rows[i].checked = v.typeChecked[i];
  m.Enable(kRawTypesList, v.typeListEnabled);
  m.Enable(kBackButton, v.backEnabled);
  m.SetText(kStartRecoveryButton, v.buttonCaption);
  m.SetText(kRawStatusText, v.statusText);
  m.Show(kProgress, v.progressVisible);
  m.Control(kProgress).position = v.progressValue;
  m.recoveredList.Clear();
  for (const std::string& row : v.totalsRows) {
    if (m.recoveredList.rows.size() >= v.notWholeFromRow)
      m.recoveredList.marks[m.recoveredList.rows.size()] = kNotWholeNote;
    m.recoveredList.rows.push_back({-1, {row}, false});
  }
  window_.Refresh();
  if (auto* bar = qobject_cast<QProgressBar*>(window_.ControlWidget(kProgress)))
    bar->setFormat(QString::fromStdString(v.progressText.empty() ? "0 % Completed" : v.progressText));
}

}  // namespace sm::ui
