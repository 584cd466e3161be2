// main_window.cpp --- building the window's controls and menus, and forwarding the user's actions to the wizard.
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "platform/message_box.h"
#include "platform/product.h"
#include "widgets/anchored_area.h"
#include "widgets/art.h"
#include "widgets/browse_edit.h"
#include "wizard/balloon_help.h"
#include "wizard/control_ids.h"

namespace sm::ui {

using namespace sm::wizard;

// --- building ---------------------------------------------------------------------------------------------------

namespace {

// The template's 498 × 289 dialog units at 1.5 × 1.625 pixels per unit.
constexpr int kClientWidth = 747;
// The title of the folder chooser of the (hidden) folder edit for temporary and log files.
constexpr const char* kLogFolderPrompt = "Please specify a folder for Log File...";
constexpr int kClientHeight = 470;

QTreeWidget* MakeList(QWidget* parent, bool checkable) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setSelectionMode(checkable ? QAbstractItemView::NoSelection : QAbstractItemView::ExtendedSelection);
  list->setSortingEnabled(false);
  list->setUniformRowHeights(true);
  list->header()->setSectionsClickable(false);
  list->header()->setStretchLastSection(true);
  return list;
}

}  // namespace

MainWizardDialog::MainWizardDialog() {
  setWindowTitle(kAppTitle);
  setWindowIcon(widgets::ResourceIcon(128));
  // Desktops without an icon theme of their own still get drive and folder icons where one is installed.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setFallbackThemeName("Adwaita");
  SetMessagePresenter(&prompter_);
  BuildControls();
  BuildMenus();
  balloons_.ConnectMenus();
  BuildToolStrip();
  rawPage();  // connects the raw-recovery controls
  clock_ = new QLabel(this);
  clock_->setObjectName("ClockPane");
  statusBar()->addPermanentWidget(clock_);
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &MainWizardDialog::UpdateClock);
  timer->start(1000);
  if (timer->isActive())
    UpdateClock();
  else
    ShowMessage({"No timers are available.", kAppTitle, MessageIcon::None, MessageButtons::Ok, false});
  qApp->installEventFilter(this);
}

MainWizardDialog::~MainWizardDialog() {
  qApp->removeEventFilter(this);
  // Events keep flowing meanwhile: a worker may be waiting for an answer from this thread.
  runner_.ShutDownAndWait();
  SetMessagePresenter(nullptr);
}

void MainWizardDialog::BuildControls() {
  using namespace widgets;
  // The designed layout; when the window grows, the lists and trees take the room and the buttons keep to the
  // bottom and right edges.
  auto* client = new AnchoredArea(this, QSize(kClientWidth, kClientHeight));
  setCentralWidget(client);
  auto place = [&](QWidget* w, int id, int x, int y, int width, int height, int anchors = kAnchorTopLeft) {
    w->setObjectName(QString("control%1").arg(id));
    client->Place(w, QRect(x, y, width, height), anchors);
    renderer_.AddControl(id, w);
    return w;
  };
  auto group = [&](int id, int x, int y, int w, int h, int anchors) {
    place(new QGroupBox(client), id, x, y, w, h, anchors);
  };
  group(kSelectDiskGroup, 8, 100, 230, 160, kGrowHeight);
  group(kModesGroup, 8, 265, 230, 120, kMoveDown);
  group(kPlainFrame, 8, 100, 230, 285, kGrowHeight);
  group(kRawTypesGroup, 245, 5, 495, 130, kGrowWidth);
  group(kRawMethodGroup, 245, 140, 495, 80, kGrowWidth);
  group(kReportGroup, 245, 225, 495, 160, kGrowWidth | kGrowHeight);

  auto* banner = new QLabel(client);
  place(banner, kBannerPicture, 5, 5, 230, 90);
  renderer_.SetBanner(banner);
  tree_ = new WizardTreeWidget(client);
  renderer_.SetTree(tree_);
  connect(tree_, &WizardTreeWidget::TreeClicked, this, &MainWizardDialog::OnTreeClicked);
  connect(tree_, &QWidget::customContextMenuRequested, this, &MainWizardDialog::ShowTreeMenu);

  const int radios[] = {kQuickRadio, kAdvancedRadio, kRawRadio};
  int y = 290;
  for (int id : radios) {
    auto* radio = new HoverModeRadio(client);
    radio->setAutoExclusive(false);
    place(radio, id, 30, y, 190, 24, kMoveDown);
    y += 30;
    connect(radio, &HoverModeRadio::Hovered, this, [this, id] {
      wizard_.OnModeRadioHover(id);
      RefreshControls();
    });
    connect(radio, &HoverModeRadio::KeyActivated, this, [this, id] {
      wizard_.OnModeRadioKey(id);
      Refresh();
    });
    connect(radio, &HoverModeRadio::Clicked, this, [this, id] {
      wizard_.OnModeRadioClick(id);
      Refresh();
    });
    connect(radio, &HoverModeRadio::ArrowPressed, this, [this, id, radios](int step) {
      // The arrows choose among the radios as in any group of radio buttons, keeping to the ends.
      const int index = static_cast<int>(std::find(std::begin(radios), std::end(radios), id) - std::begin(radios));
      const int next = std::clamp(index + step, 0, 2);
      if (next == index) return;
      wizard_.OnModeRadioKey(radios[next]);
      Refresh();
      if (QWidget* w = ControlWidget(radios[next]); w && w->isEnabled()) w->setFocus(Qt::TabFocusReason);
    });
  }

  mainList_ = MakeList(client, false);
  place(mainList_, kMainList, 245, 5, 495, 380, kGrowWidth | kGrowHeight);
  mainList_->setStyleSheet(kFocusFrameStyle);
  mainList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(mainList_, &QTreeWidget::itemClicked, this, [this] { wizard_.OnListClick(); });
  connect(mainList_, &QTreeWidget::itemDoubleClicked, this, [this] { OnListActivated(false); });
  connect(mainList_, &QWidget::customContextMenuRequested, this, &MainWizardDialog::ShowListMenu);
  mainList_->installEventFilter(this);

  auto* rawTypes = MakeList(client, true);
  place(rawTypes, kRawTypesList, 255, 25, 475, 100, kGrowWidth);
  auto* recovered = MakeList(client, true);
  place(recovered, kFilesRecoveredList, 255, 245, 475, 130, kGrowWidth | kGrowHeight);
  renderer_.SetLists(mainList_, rawTypes, recovered);
  place(new QRadioButton(client), kEntireDiskRadio, 260, 160, 140, 22);
  place(new QRadioButton(client), kSectorRangeRadio, 260, 188, 140, 22);
  place(new QLabel(client), kStartSectorLabel, 420, 160, 90, 22);
  place(new QLineEdit(client), kStartSectorEdit, 510, 160, 120, 22);
  place(new QLabel(client), kEndSectorLabel, 420, 188, 90, 22);
  place(new QLineEdit(client), kEndSectorEdit, 510, 188, 120, 22);
  place(new QLabel(client), kRawStatusText, 245, 390, 495, 20, kMoveDown | kGrowWidth);
  auto* tempFolder = new BrowseEdit(client);
  tempFolder->SetFolderPrompt(kLogFolderPrompt);
  place(tempFolder, kTempFolderEdit, 5, 440, 10, 10);

  place(new QLabel(client), kStatusText, 245, 390, 495, 20, kMoveDown | kGrowWidth);
  place(new QLabel(client), kSecondStatusText, 8, 390, 230, 20, kMoveDown);
  auto* progress = new QProgressBar(client);
  progress->setRange(0, 100);
  place(progress, kProgress, 245, 412, 495, 20, kMoveDown | kGrowWidth);
  auto* small = new QProgressBar(client);
  small->setRange(0, 100);
  place(small, kSmallProgress, 8, 412, 230, 20, kMoveDown);

  auto button = [&](int id, int x, int width, int anchors, std::function<void()> action) {
    auto* b = new QPushButton(client);
    b->setAutoDefault(false);
    place(b, id, x, 438, width, 28, kMoveDown | anchors);
    connect(b, &QPushButton::clicked, this, std::move(action));
  };
  button(kSearchMoreButton, 8, 180, 0, [this] {
    wizard_.OnCommand(kSearchMoreButton);
    Refresh();
  });
  button(kStopSearchingButton, 245, 130, 0, [this] {
    wizard_.StopSearching();
    Refresh();
  });
  button(kSearchEntireDiskButton, 380, 10, 0, [] {});
  button(kStartRecoveryButton, 390, 130, 0, [this] {
    wizard_.OnCommand(kStartRecoveryButton);
    Refresh();
  });
  button(kBackButton, 530, 100, kMoveRight, [this] {
    wizard_.Back();
    Refresh();
    KeepFocusOnThePage(kBackButton);
  });
  button(kNextButton, 640, 100, kMoveRight, [this] {
    wizard_.Next();
    Refresh();
    KeepFocusOnThePage(kNextButton);
  });
}

void MainWizardDialog::BuildMenus() {
  auto add = [&](QMenu* menu, const QString& text, int id) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString("command%1").arg(id));
    renderer_.AddCommand(id, action);
    connect(action, &QAction::triggered, this, [this, id] {
      wizard_.OnCommand(id);
      Refresh();
    });
    return action;
  };
  QMenu* options = menuBar()->addMenu("&Options");
  // The command's tip, in the status bar as its balloon says it.
  add(options, "Search Lost", kCmdSearchLost)
      ->setStatusTip(QString::fromStdString(MenuPrompt(kCmdSearchLost)).trimmed());
  add(options, "&Save ", kCmdSave)->setShortcut(QKeySequence::Save);
  add(options, "Save Se&ttings", kCmdSaveSettings);
  QMenu* later = options->addMenu("Save later");
  add(later, "Save Log", kCmdSaveLog);
  add(later, "Load Log", kCmdLoadLog);
  runAsAdministrator_ = add(options, kRunAsAdministratorCaption, kCmdRunAsAdministrator);
  runAsAdministrator_->setVisible(false);
  options->addSeparator();
  add(options, "E&xit", kCmdExit)->setShortcut(QKeySequence::Quit);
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
  help->addSeparator();
  // There is no window menu to hold the About item, so it sits where Linux programs keep it.
  add(help, "&About Salvagemeister", kCmdAbout);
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
    connect(button, &QToolButton::clicked, this, [this, id, button] {
      wizard_.OnCommand(id);
      Refresh();
      // A dialog opened by the button took the pointer's leaving with it: the raised frame goes unless the pointer
      // is still there.
      if (!button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
        button->setAttribute(Qt::WA_UnderMouse, false);
        button->update();
      }
    });
    strip->addWidget(button);
    renderer_.AddControl(tool.id, button);
  }
}

bool MainWizardDialog::Open() {
  if (!wizard_.Open()) return false;
  runAsAdministrator_->setVisible(wizard_.AdministratorRestartOffered());
  Refresh();
  // Said once the window is up and placed by the window manager (the message is centred on it), not before: the
  // message offers the restart in its place.
  QTimer::singleShot(300, this, [this] {
    wizard_.TellUnreadableDisks();
    Refresh();
  });
  return true;
}

// --- rendering --------------------------------------------------------------------------------------------------

void MainWizardDialog::RefreshControls() { renderer_.RenderControls(); }

void MainWizardDialog::Refresh() { renderer_.Render(WorkerRunning()); }

void MainWizardDialog::UpdateClock() {
  // The time as the user's locale writes it (24 hours, or 12 with its marker).
  clock_->setText(QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat));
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
  // Tab goes from where the focus really is (a click may have moved it), not from where the last Tab left it.
  if (wizardKey == WizardKey::Tab) wizard_.context().treeHasFocus = tree_->hasFocus();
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

void MainWizardDialog::KeepFocusOnThePage(int pressedButton) {
  // The button pressed may have gone (Back on the first step) or been disabled (Next until a partition is chosen):
  // the focus then goes to the step's tree rather than to whatever Qt hands it to next, such as the details list
  // or a tool-strip button that then looks hovered.
  QWidget* pressed = ControlWidget(pressedButton);
  const bool pressedStays = pressed != nullptr && pressed->isVisible() && pressed->isEnabled();
  QWidget* focus = QApplication::focusWidget();
  if (pressedStays && focus && focus->isVisible() && focus->isEnabled() && !qobject_cast<QToolButton*>(focus)) return;
  if (tree_->isVisible() && tree_->isEnabled()) tree_->setFocus(Qt::OtherFocusReason);
}

void MainWizardDialog::FocusChanged() {
  if (wizard_.context().treeHasFocus) tree_->setFocus();
}

void MainWizardDialog::closeEvent(QCloseEvent* event) {
  if (closeApproved_) {
    // Once approved, the window closes when its last worker has ended (CloseWindow), not before.
    if (runner_.AnyRunning()) {
      event->ignore();
    } else {
      event->accept();
      wizard_.WindowClosed();
    }
    return;
  }
  event->ignore();
  wizard_.ConfirmExit();
}

}  // namespace sm::ui
