// main_window.cpp --- building the window's controls, rendering the wizard's model, workers and shutdown.
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <new>
#include <stdexcept>

#include "platform/folders.h"
#include "platform/product.h"
#include "platform/shell.h"
#include "reports/activity_log.h"
#include "ui/gui_thread.h"
#include "widgets/art.h"
#include "wizard/control_ids.h"

namespace sm::ui {

using namespace sm::wizard;

// --- worker reports -------------------------------------------------------------------------------------------

namespace {

// Runs one report on the GUI thread and redraws what it may have changed.
void DeliverToWindow(MainWizardDialog& window, const std::function<void()>& call, bool fullRefresh) {
  RunOnGuiThread([&] {
    call();
    if (fullRefresh)
      window.Refresh();
    else
      window.RefreshControls();
  });
}

}  // namespace

bool ProgressThrottle::Due() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(50)) return false;
  last_ = now;
  return true;
}

void QueuedAnalysisObserver::Flush() {
  if (!throttle_.status && throttle_.progress.empty()) return;
  RunOnGuiThread([&] {
    if (throttle_.status) wizard_.SetStatus(*throttle_.status);
    for (const auto& [control, percent] : throttle_.progress) wizard_.SetProgress(percent);
    window_.RefreshControls();
  });
  throttle_.status.reset();
  throttle_.progress.clear();
}

void QueuedAnalysisObserver::Deliver(const std::function<void()>& call, bool fullRefresh) {
  Flush();
  DeliverToWindow(window_, call, fullRefresh);
}

void QueuedAnalysisObserver::ShowProgressDisplay() {
  Deliver([&] { wizard_.ShowProgressDisplay(); }, false);
}
void QueuedAnalysisObserver::SetStatus(const std::string& text) {
  throttle_.status = text;
  if (throttle_.Due()) Flush();
}
void QueuedAnalysisObserver::SetProgress(int percent) {
  throttle_.progress[0] = percent;
  if (throttle_.Due()) Flush();
}
void QueuedAnalysisObserver::OnOpenFailed(const ext2::OpenOutcome& outcome) {
  Deliver([&] { wizard_.OnOpenFailed(outcome); }, false);
}
void QueuedAnalysisObserver::OnWalkEnded() {
  Deliver([&] { wizard_.OnWalkEnded(); }, false);
}
void QueuedAnalysisObserver::OnLostSearchLinked() {
  Deliver([&] { wizard_.OnLostSearchLinked(); }, false);
}
void QueuedAnalysisObserver::OnFolderTreeShown() {
  Deliver([&] { wizard_.OnFolderTreeShown(); }, false);
}
void QueuedAnalysisObserver::OnAnalysisFinished() {
  Deliver([&] { wizard_.OnAnalysisFinished(); }, false);
}
// The worker has finished the folder tree when it says so; only then may the GUI read it.
void QueuedAnalysisObserver::EnableFolderTree() {
  Deliver([&] { wizard_.EnableFolderTree(); }, true);
}
void QueuedAnalysisObserver::FileListFilled() {
  Deliver([&] { wizard_.FileListFilled(); }, true);
}
void QueuedAnalysisObserver::AppendLog(const std::string& text) { reports::AppendToLog(text); }

void QueuedSearchObserver::Flush() {
  if (!position_ && !found_ && !listFull_ && throttle_.progress.empty()) return;
  RunOnGuiThread([&] {
    if (position_) wizard_.OnSearchPosition(position_->first, position_->second);
    if (found_) wizard_.OnPartitionsFound(*found_);
    if (listFull_) wizard_.OnListFull();
    for (const auto& [control, percent] : throttle_.progress) wizard_.OnProgress(percent);
    window_.RefreshControls();
  });
  position_.reset();
  found_.reset();
  listFull_ = false;
  throttle_.progress.clear();
}

void QueuedSearchObserver::Deliver(const std::function<void()>& call, bool fullRefresh) {
  Flush();
  DeliverToWindow(window_, call, fullRefresh);
}

TreeItemHandle QueuedSearchObserver::AddPartitionNode(const std::string& label) {
  TreeItemHandle item = kNoTreeItem;
  Deliver([&] { item = wizard_.AddPartitionNode(label); }, true);
  return item;
}
void QueuedSearchObserver::DeletePartitionNode(TreeItemHandle node) {
  Deliver([&] { wizard_.DeletePartitionNode(node); }, true);
}
void QueuedSearchObserver::OnPartitionsFound(uint32_t count) {
  found_ = count;
  listFull_ = false;
  if (throttle_.Due()) Flush();
}
void QueuedSearchObserver::OnListFull() {
  found_.reset();
  listFull_ = true;
  if (throttle_.Due()) Flush();
}
void QueuedSearchObserver::OnSearchPosition(uint64_t sector, uint64_t total) {
  position_ = {sector, total};
  if (throttle_.Due()) Flush();
}
void QueuedSearchObserver::OnProgress(int percent) {
  throttle_.progress[0] = percent;
  if (throttle_.Due()) Flush();
}
void QueuedSearchObserver::OnSearchEnded(const SearchOutcome& outcome) {
  Deliver([&] { wizard_.OnSearchEnded(outcome); }, true);
}

void HoverModeRadio::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
    emit KeyActivated();
    return;
  }
  QRadioButton::keyPressEvent(event);
}

// --- building ---------------------------------------------------------------------------------------------------

namespace {

// The template's 498 × 289 dialog units at 1.5 × 1.625 pixels per unit.
constexpr int kClientWidth = 747;
constexpr int kClientHeight = 470;

QTreeWidget* MakeList(QWidget* parent, bool checkable) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setSelectionMode(checkable ? QAbstractItemView::NoSelection : QAbstractItemView::ExtendedSelection);
  list->setSortingEnabled(false);
  list->setUniformRowHeights(true);
  list->header()->setSectionsClickable(false);
  list->header()->setStretchLastSection(false);
  return list;
}

}  // namespace

MainWizardDialog::MainWizardDialog() {
  setWindowTitle(kAppTitle);
  setWindowIcon(widgets::ResourceIcon(128));
  // A window closed earlier in this process left these set for its workers; this one starts afresh.
  guiShuttingDown = false;
  SetMessagePresenter(&prompter_);
  BuildControls();
  BuildMenus();
  ConnectMenuBalloons();
  BuildToolStrip();
  rawPage();  // connects the raw-recovery controls
  clock_ = new QLabel(this);
  clock_->setObjectName("ClockPane");
  statusBar()->addPermanentWidget(clock_);
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &MainWizardDialog::UpdateClock);
  timer->start(1000);
  UpdateClock();
  qApp->installEventFilter(this);
}

MainWizardDialog::~MainWizardDialog() {
  qApp->removeEventFilter(this);
  guiShuttingDown = true;
  wizard_.stopFlag() = true;
  if (worker_) worker_->wait();
  SetMessagePresenter(nullptr);
}

void MainWizardDialog::BuildControls() {
  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);
  auto place = [&](QWidget* w, int id, int x, int y, int width, int height) {
    w->setObjectName(QString("control%1").arg(id));
    w->setGeometry(x, y, width, height);
    controls_[id] = w;
    return w;
  };
  auto group = [&](int id, int x, int y, int w, int h) { place(new QGroupBox(client), id, x, y, w, h); };
  group(kSelectDiskGroup, 8, 100, 230, 160);
  group(kModesGroup, 8, 265, 230, 120);
  group(kPlainFrame, 8, 100, 230, 285);
  group(kRawTypesGroup, 245, 5, 495, 130);
  group(kRawMethodGroup, 245, 140, 495, 80);
  group(kReportGroup, 245, 225, 495, 160);

  banner_ = new QLabel(client);
  place(banner_, kBannerPicture, 5, 5, 230, 90);
  tree_ = new WizardTreeWidget(client);
  tree_->setObjectName("tree100");
  connect(tree_, &WizardTreeWidget::TreeClicked, this, &MainWizardDialog::OnTreeClicked);
  connect(tree_, &QWidget::customContextMenuRequested, this, &MainWizardDialog::ShowTreeMenu);

  int y = 290;
  for (int id : {kQuickRadio, kAdvancedRadio, kRawRadio}) {
    auto* radio = new HoverModeRadio(client);
    radio->setAutoExclusive(false);
    place(radio, id, 30, y, 190, 24);
    y += 30;
    connect(radio, &HoverModeRadio::Hovered, this, [this, id] {
      wizard_.OnModeRadioHover(id);
      RefreshControls();
    });
    connect(radio, &HoverModeRadio::KeyActivated, this, [this, id] {
      wizard_.OnModeRadioKey(id);
      Refresh();
    });
  }

  mainList_ = MakeList(client, false);
  place(mainList_, kMainList, 245, 5, 495, 380);
  mainList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(mainList_, &QTreeWidget::itemClicked, this, [this] { wizard_.OnListClick(); });
  connect(mainList_, &QTreeWidget::itemDoubleClicked, this, [this] { OnListActivated(false); });
  connect(mainList_, &QWidget::customContextMenuRequested, this, &MainWizardDialog::ShowListMenu);
  mainList_->installEventFilter(this);

  rawTypes_ = MakeList(client, true);
  place(rawTypes_, kRawTypesList, 255, 25, 475, 100);
  recovered_ = MakeList(client, true);
  place(recovered_, kFilesRecoveredList, 255, 245, 475, 130);
  place(new QRadioButton(client), kEntireDiskRadio, 260, 160, 140, 22);
  place(new QRadioButton(client), kSectorRangeRadio, 260, 188, 140, 22);
  place(new QLabel(client), kStartSectorLabel, 420, 160, 90, 22);
  place(new QLineEdit(client), kStartSectorEdit, 510, 160, 120, 22);
  place(new QLabel(client), kEndSectorLabel, 420, 188, 90, 22);
  place(new QLineEdit(client), kEndSectorEdit, 510, 188, 120, 22);
  place(new QLabel(client), kRawStatusText, 245, 390, 495, 20);
  place(new QLineEdit(client), kTempFolderEdit, 5, 440, 10, 10);

  place(new QLabel(client), kStatusText, 245, 390, 495, 20);
  place(new QLabel(client), kSecondStatusText, 8, 390, 230, 20);
  auto* progress = new QProgressBar(client);
  progress->setRange(0, 100);
  place(progress, kProgress, 245, 412, 495, 20);
  auto* small = new QProgressBar(client);
  small->setRange(0, 100);
  place(small, kSmallProgress, 8, 412, 230, 20);

  auto button = [&](int id, int x, int width, std::function<void()> action) {
    auto* b = new QPushButton(client);
    b->setAutoDefault(false);
    place(b, id, x, 438, width, 28);
    connect(b, &QPushButton::clicked, this, std::move(action));
  };
  button(kSearchMoreButton, 8, 180, [this] {
    wizard_.OnCommand(kSearchMoreButton);
    Refresh();
  });
  button(kStopSearchingButton, 245, 130, [this] {
    wizard_.StopSearching();
    Refresh();
  });
  button(kSearchEntireDiskButton, 380, 10, [] {});
  button(kStartRecoveryButton, 390, 130, [this] {
    wizard_.OnCommand(kStartRecoveryButton);
    Refresh();
  });
  button(kBackButton, 530, 100, [this] {
    wizard_.Back();
    Refresh();
  });
  button(kNextButton, 640, 100, [this] {
    wizard_.Next();
    Refresh();
  });
}

void MainWizardDialog::BuildMenus() {
  auto add = [&](QMenu* menu, const QString& text, int id) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString("command%1").arg(id));
    commands_[id] = action;
    connect(action, &QAction::triggered, this, [this, id] {
      wizard_.OnCommand(id);
      Refresh();
    });
    return action;
  };
  QMenu* options = menuBar()->addMenu("&Options");
  add(options, "Search Lost", kCmdSearchLost);
  add(options, "&Save ", kCmdSave);
  add(options, "Save Se&ttings", kCmdSaveSettings);
  QMenu* later = options->addMenu("Save later");
  add(later, "Save Log", kCmdSaveLog);
  add(later, "Load Log", kCmdLoadLog);
  options->addSeparator();
  add(options, "E&xit", kCmdExit);
  QMenu* maintenance = menuBar()->addMenu("&Maintenance");
  add(maintenance, "Update", kCmdUpdate);
  QMenu* report = maintenance->addMenu("Report");
  add(report, "View Report", kCmdViewReport);
  add(report, "Email Report", kCmdEmailReport);
  QMenu* list = maintenance->addMenu("Directory List");
  add(list, "View", kCmdDirectoryListView);
  add(list, "Print", kCmdDirectoryListPrint);
  add(list, "Email List", kCmdDirectoryListEmail);
  QMenu* support = menuBar()->addMenu("&Support");
  add(support, "Online", kCmdSupportOnline);
  add(support, "Email", kCmdSupportEmail);
  add(support, "Telephonic", kCmdSupportTelephone);
  QMenu* help = menuBar()->addMenu("&Help");
  add(help, "&Contents", kCmdHelpContents);
  add(help, "&Show Balloon Help", kCmdShowBalloonHelp)->setCheckable(true);
  QMenu* language = help->addMenu("Balloon Help Language");
  add(language, "&Dutch", kCmdLanguageDutch)->setCheckable(true);
  add(language, "&English", kCmdLanguageEnglish)->setCheckable(true);
  add(language, "&French", kCmdLanguageFrench)->setCheckable(true);
  add(language, "&German", kCmdLanguageGerman)->setCheckable(true);
  add(help, "&About...", kCmdAbout);
}

void MainWizardDialog::BuildToolStrip() {
  QToolBar* strip = addToolBar("Tools");
  strip->setObjectName("ToolStrip");
  strip->setMovable(false);
  strip->setIconSize(QSize(32, 32));
  struct Tool {
    int id;
    int icon;
    const char* tip;
  };
  const Tool tools[] = {{kLoadLogButton, 147, "Load Log"},
                        {kSaveLogButton, 178, "Save Log"},
                        {kSaveDataButton, 143, "Save Data"},
                        {kHelpButton, 141, "Help"},
                        {kExitButton, 146, "Exit from Salvagemeister"}};
  for (const Tool& tool : tools) {
    auto* button = new QToolButton(strip);
    button->setObjectName(QString("control%1").arg(tool.id));
    button->setIcon(widgets::ResourceIcon(tool.icon));
    button->setToolTip(tool.tip);
    button->setAutoRaise(true);
    const int id = tool.id;
    connect(button, &QToolButton::clicked, this, [this, id] {
      wizard_.OnCommand(id);
      Refresh();
    });
    strip->addWidget(button);
    controls_[tool.id] = button;
  }
}

bool MainWizardDialog::Open() {
  if (!wizard_.Open()) return false;
  Refresh();
  return true;
}

// --- rendering --------------------------------------------------------------------------------------------------

void MainWizardDialog::RefreshControls() {
  const WindowModel& window = wizard_.window();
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
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->text() != text && !edit->hasFocus()) {
      edit->setText(text);
    }
  }
  if (window.bannerFile != renderedBanner_) {
    renderedBanner_ = window.bannerFile;
    banner_->setPixmap(widgets::BannerPicture(QString::fromStdString(renderedBanner_)));
  }
  for (auto it = commands_.begin(); it != commands_.end(); ++it) {
    it.value()->setEnabled(!window.IsCommandGreyed(it.key()));
    if (it.value()->isCheckable()) it.value()->setChecked(window.IsCommandChecked(it.key()));
  }
}

void MainWizardDialog::SyncList(QTreeWidget* widget, const ListViewModel& model, ListViewModel& rendered,
                                bool withImages) {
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
      widget->setColumnWidth(static_cast<int>(i), model.columns[i].width);
      Qt::Alignment align = model.columns[i].rightAligned ? Qt::AlignRight
                            : model.columns[i].centred    ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
      widget->headerItem()->setTextAlignment(static_cast<int>(i), align | Qt::AlignVCenter);
    }
    rendered.columns = model.columns;
    rendered.rows.clear();
    widget->clear();
  }
  bool rowsChanged = model.rows.size() != rendered.rows.size();
  for (size_t i = 0; !rowsChanged && i < model.rows.size(); ++i)
    rowsChanged = model.rows[i].texts != rendered.rows[i].texts || model.rows[i].checked != rendered.rows[i].checked;
  if (!rowsChanged) return;
  widget->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(model.rows.size()));
  for (const auto& row : model.rows) {
    auto* item = new QTreeWidgetItem;
    for (size_t c = 0; c < row.texts.size(); ++c) {
      item->setText(static_cast<int>(c), QString::fromStdString(row.texts[c]));
      if (c < model.columns.size() && model.columns[c].rightAligned)
        item->setTextAlignment(static_cast<int>(c), Qt::AlignRight | Qt::AlignVCenter);
    }
    if (withImages && row.image >= 0) item->setIcon(0, widgets::ListImage(row.image));
    if (widget == rawTypes_) item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    items.append(item);
  }
  widget->addTopLevelItems(items);
  rendered.rows = model.rows;
}

void MainWizardDialog::Refresh() {
  RefreshControls();
  SyncList(mainList_, wizard_.window().mainList, renderedMain_, true);
  SyncList(rawTypes_, wizard_.window().rawTypesList, renderedRawTypes_, false);
  SyncList(recovered_, wizard_.window().recoveredList, renderedRecovered_, false);
  // While a worker fills the folder tree the GUI leaves it alone; the worker says when it has finished.
  WizardTreeView* visible = wizard_.VisibleTree();
  const bool folderTreeBusy = WorkerRunning() && visible == wizard_.folderTree() && !visible->enabled;
  if (!folderTreeBusy) tree_->Sync(visible);
  const int step = wizard_.context().step;
  if (visible == wizard_.diskTree())
    tree_->setGeometry(15, 118, 215, 132);
  else if (visible == wizard_.partitionTree())
    tree_->setGeometry(8, 108, 228, 242);
  else
    tree_->setGeometry(8, 108, 228, 277);
  (void)step;
}

void MainWizardDialog::UpdateClock() {
  const QTime now = QTime::currentTime();
  clock_->setText(QString::fromStdString(MainWizard::ClockText(now.hour(), now.minute())));
}

// --- events -----------------------------------------------------------------------------------------------------

void MainWizardDialog::OnTreeClicked(TreeItemHandle item, int flags) {
  if (WizardTreeView* tree = wizard_.VisibleTree()) wizard_.OnTreeClick(*tree, item, flags);
  Refresh();
}

void MainWizardDialog::OnListActivated(bool fromEnter) {
  QTreeWidgetItem* current = mainList_->currentItem();
  if (!current) return;
  wizard_.OpenListRow(mainList_->indexOfTopLevelItem(current), fromEnter);
  Refresh();
}

void MainWizardDialog::ShowListMenu(const QPoint& pos) {
  if (!wizard_.ListContextMenuAvailable(!mainList_->selectedItems().isEmpty())) return;
  QMenu menu(this);
  QAction* save = menu.addAction("Save");
  menu.setDefaultAction(save);
  if (menu.exec(mainList_->viewport()->mapToGlobal(pos)) == save) StartSaveRun(true);
}

void MainWizardDialog::ShowTreeMenu(const QPoint& pos) {
  if (!wizard_.TreeContextMenuAvailable()) return;
  QMenu menu(this);
  QAction* save = menu.addAction("Save");
  menu.setDefaultAction(save);
  if (menu.exec(tree_->viewport()->mapToGlobal(pos)) == save) {
    wizard_.OnCommand(kCmdTreeSave);
    Refresh();
  }
}

bool MainWizardDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  QWidget* target = qobject_cast<QWidget*>(watched);
  if (!target || target->window() != this) return QMainWindow::eventFilter(watched, event);
  if (watched == mainList_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
      wizard_.context().step == 2) {
    OnListActivated(true);
    return true;
  }
  WizardKey wizardKey = WizardKey::Other;
  switch (key->key()) {
    case Qt::Key_Tab:
      wizardKey = WizardKey::Tab;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      wizardKey = WizardKey::Enter;
      break;
    case Qt::Key_Escape:
      wizardKey = WizardKey::Escape;
      break;
    case Qt::Key_F1:
      wizardKey = WizardKey::F1;
      break;
    case Qt::Key_F6:
      wizardKey = WizardKey::F6;
      break;
    case Qt::Key_F7:
      wizardKey = WizardKey::F7;
      break;
    default:
      return QMainWindow::eventFilter(watched, event);
  }
  KeyResult result = wizard_.OnKey(wizardKey);
  switch (result.focus) {
    case FocusTarget::FolderTree:
    case FocusTarget::PartitionTree:
      tree_->setFocus();
      break;
    case FocusTarget::MainList:
      mainList_->setFocus();
      if (mainList_->topLevelItemCount() > 0) mainList_->setCurrentItem(mainList_->topLevelItem(0));
      break;
    default:
      break;
  }
  Refresh();
  if (wizardKey == WizardKey::Escape) return true;  // never closes the window
  if (wizardKey == WizardKey::F1) return true;      // handled once, not again for each parent it would reach
  return result.deliverToFocusedOnly && wizardKey == WizardKey::Tab;
}

void MainWizardDialog::FocusChanged() {
  if (wizard_.context().treeHasFocus) tree_->setFocus();
}

void MainWizardDialog::closeEvent(QCloseEvent* event) {
  if (closeApproved_) {
    event->accept();
    return;
  }
  event->ignore();
  wizard_.ConfirmExit();
}

// --- WizardHost -------------------------------------------------------------------------------------------------

ext2::AnalysisObserver& MainWizardDialog::WorkerReports(ext2::AnalysisObserver& wizard) {
  queuedObserver_ = std::make_unique<QueuedAnalysisObserver>(*this, wizard);
  return *queuedObserver_;
}

PartitionSearchObserver& MainWizardDialog::SearchReports(PartitionSearchObserver& wizard) {
  queuedSearchObserver_ = std::make_unique<QueuedSearchObserver>(*this, wizard);
  return *queuedSearchObserver_;
}

void MainWizardDialog::StartWorker(std::function<void()> body) {
  if (worker_) return;  // the pages that start workers keep a second one from starting
  // An exception must not leave a worker's thread: running out of memory ends the program after its message, as
  // it always has; anything else ends only the work, with what it says.
  worker_ = QThread::create([body = std::move(body)] {
    try {
      body();
    } catch (const std::bad_alloc&) {
      ShowError("Out Of Memory", kAppTitle);
      QMetaObject::invokeMethod(
          qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    } catch (const std::exception& e) {
      ShowError(e.what(), kAppTitle);
    }
  });
  connect(worker_, &QThread::finished, this, [this] {
    worker_->deleteLater();
    worker_ = nullptr;
    Refresh();
  });
  worker_->start();
}

void MainWizardDialog::WaitForWorker() {
  while (worker_) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void MainWizardDialog::AppendLog(const std::string& text) { reports::AppendToLog(text); }

bool MainWizardDialog::OpenWithShell(const std::string& target) {
  // The desktop's opener, as a file manager calls it; the application it starts runs on by itself.
  return LaunchDetached("xdg-open", {target});
}

void MainWizardDialog::ShowAbout() {
  QDialog about(this);
  about.setObjectName("dialog100");
  about.setWindowTitle("About Salvagemeister");
  auto* layout = new QVBoxLayout(&about);
  auto* icon = new QLabel(&about);
  icon->setPixmap(widgets::ResourceIcon(128).pixmap(32, 32));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  auto* text = new QLabel(QString("%1 (%2)").arg(kAppTitle, kVersionNumber), &about);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  about.resize(320, 120);
  about.exec();
}

BadSectorPrompt* MainWizardDialog::BadSectorQuestion() { return &prompter_; }

void MainWizardDialog::CloseWindow() {
  // A running worker is asked to stop and waited for; questions it asks meanwhile are answered for it.
  wizard_.stopFlag() = true;
  if (worker_) {
    guiShuttingDown = true;
    WaitForWorker();
  }
  closeApproved_ = true;
  close();
}

}  // namespace sm::ui
