// Tests of what the wizard marks and says: damaged folders and files after an analysis, a partition that runs
// past the disk's end, disks this user may not open, and the restart with administrator rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ext2/lost_search.h"
#include "fixtures/damaged_disk.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "wizard/control_ids.h"
#include "wizard/main_wizard.h"

namespace sm::wizard {
namespace {

class SkipAllPrompt : public BadSectorPrompt {
 public:
  BadSectorAnswer AskBadSector() override { return BadSectorAnswer::SkipAll; }
};

class MarksHost : public WizardHost {
 public:
  void StartWorker(std::function<void()> body) override { body(); }
  void AppendLog(const std::string& text) override { log += text; }
  BadSectorPrompt* BadSectorQuestion() override { return &skip; }
  bool AskAboutUnreadableDisks(const std::string& text, bool offerRestart) override {
    asked.push_back({text, offerRestart});
    return pressRestart;
  }
  void RestartElevated(const std::vector<std::string>& command) override { restarts.push_back(command); }

  SkipAllPrompt skip;
  std::string log;
  std::vector<std::pair<std::string, bool>> asked;
  bool pressRestart = false;
  std::vector<std::vector<std::string>> restarts;
};

TreeItemHandle ChildNamed(WizardTreeView& tree, TreeItemHandle parent, const std::string& text) {
  for (TreeItemHandle child : tree.model().Children(parent))
    if (tree.Text(child) == text) return child;
  return kNoTreeItem;
}

class MarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::setenv("SALVAGEMEISTER_PLATFORM", "nt6", 1);  // disks listed by asking each device: no helper program
    RegistryStore().WriteValue(kInstallKey, kInstallValue, env_.root());
  }

  // Disk0, the quick mode, partition 0, Next: the analysis runs at once.
  void AnalysePartition0() {
    ASSERT_TRUE(wizard_.Open());
    WizardTreeView* disks = wizard_.diskTree();
    wizard_.OnTreeClick(*disks, disks->model().Children(disks->topItem())[0], kHitOnLabel);
    wizard_.OnModeRadioHover(kQuickRadio);
    wizard_.Next();
    WizardTreeView* partitions = wizard_.partitionTree();
    ASSERT_NE(partitions, nullptr);
    wizard_.OnTreeClick(*partitions, partitions->model().Children(partitions->topItem())[0], kHitOnLabel);
    wizard_.Next();
  }

  // The State text and the mark of the list row named `name`.
  std::pair<std::string, std::string> RowState(const std::string& name) {
    const ListViewModel& list = wizard_.window().mainList;
    for (size_t r = 0; r < list.rows.size(); ++r) {
      if (list.rows[r].texts.at(0) != name) continue;
      auto mark = list.marks.find(r);
      return {list.rows[r].texts.at(6), mark == list.marks.end() ? "" : mark->second};
    }
    ADD_FAILURE() << "no row " << name;
    return {};
  }

  std::vector<std::string> DamageMessages() const {
    std::vector<std::string> texts;
    for (const MessageRequest& m : presenter_.shown)
      if (m.text.starts_with("Damaged Parts Found")) texts.push_back(m.text);
    return texts;
  }

  testing::TestEnvironment env_;
  testing::RecordingPresenter presenter_;
  MarksHost host_;
  MainWizard wizard_{host_};
};

TEST_F(MarksTest, DamagedFoldersAndFilesAreMarkedAndSaidOnce) {
  const testing::DamagedDisk disk = testing::MakeDamagedDisk(env_);
  env_.UseDisks({disk.image});
  DiskOpening opening;
  opening.route = RouteOfPlatform();
  opening.faults = {{0, disk.unreadableSector, disk.unreadableSector}};
  wizard_.SetDiskOpening(opening);
  AnalysePartition0();
  ASSERT_EQ(wizard_.context().step, 2);

  const ext2::DamageReport& damage = wizard_.workspace().damage;
  ASSERT_GE(damage.total, 2u) << "the broken block of /a/b and the inode of /a/x.txt at least";
  const std::string count = std::to_string(damage.total);
  // Said once, after the closing message, with the count; and kept under the trees.
  ASSERT_EQ(DamageMessages().size(), 1u);
  EXPECT_TRUE(DamageMessages()[0].starts_with("Damaged Parts Found : " + count + "\n")) << DamageMessages()[0];
  EXPECT_EQ(presenter_.shown.back().icon, MessageIcon::Warning);
  EXPECT_EQ(wizard_.window().Text(kSecondStatusText), "Damaged Parts Found : " + count);

  // The root's rows: neither lost+found nor a is damaged (their inodes lie in another sector).
  ASSERT_EQ(wizard_.window().mainList.columns.back().title, "State");
  for (const char* healthy : {"lost+found", "a"}) {
    SCOPED_TRACE(healthy);
    EXPECT_EQ(RowState(healthy), (std::pair<std::string, std::string>{"", ""}));
  }

  // In /a: the folder whose listing broke and the file whose inode was lost, each saying why.
  WizardTreeView& folders = *wizard_.folderTree();
  const TreeItemHandle a = ChildNamed(folders, folders.topItem(), "a");
  const TreeItemHandle b = ChildNamed(folders, a, "b");
  ASSERT_NE(b, kNoTreeItem);
  wizard_.OnTreeClick(folders, a, kHitOnLabel);
  const auto [xState, xMark] = RowState("x.txt");
  EXPECT_EQ(xState, "Damaged");
  EXPECT_NE(xMark.find("its inode could not be read"), std::string::npos) << xMark;
  const auto [bState, bMark] = RowState("b");
  EXPECT_EQ(bState, "Damaged");
  EXPECT_FALSE(bMark.empty());

  // The folder tree marks b alone, not its parents: they were read whole.
  ASSERT_EQ(folders.marks.count(b), 1u);
  EXPECT_FALSE(folders.marks.count(a));
  EXPECT_FALSE(folders.marks.count(folders.topItem()));

  // The lost-data search rebuilds the tree; the damage is not said a second time.
  presenter_.defaultAnswer = MessageResult::Yes;
  wizard_.OnCommand(kCmdSearchLost);
  EXPECT_EQ(DamageMessages().size(), 1u);
}

TEST_F(MarksTest, AHealthyAnalysisMarksNothingAndSaysNothing) {
  const std::string tree = env_.File("tree");
  testing::WriteTreeFile(tree, "a/x.txt", "x");
  testing::ExtFsOptions options;
  options.sourceDir = tree;
  options.sizeBytes = 4 << 20;
  testing::MakeExtFileSystem(env_.File("fs.img"), options);
  env_.UseDisks({testing::MakeSinglePartitionDisk(env_.File("disk.img"), env_.File("fs.img"))});
  AnalysePartition0();
  ASSERT_EQ(wizard_.context().step, 2);
  EXPECT_TRUE(DamageMessages().empty());
  EXPECT_EQ(wizard_.window().Text(kSecondStatusText), "");
  EXPECT_TRUE(wizard_.window().mainList.marks.empty());
  EXPECT_TRUE(wizard_.folderTree()->marks.empty());
  EXPECT_EQ(RowState("a").first, "");
}

TEST_F(MarksTest, APartitionPastTheDisksEndIsMarkedInThePartitionTree) {
  const std::string image = env_.File("disk.img");
  testing::CreateSparseImage(image, 8 << 20);
  // Two partitions: one inside the disk, one that the table makes four times longer than what is left.
  testing::WriteTableSector(image, 0, {{0x83, 2048, 4096}, {0x83, 8192, 32768}});
  env_.UseDisks({image});
  ASSERT_TRUE(wizard_.Open());
  WizardTreeView* disks = wizard_.diskTree();
  wizard_.OnTreeClick(*disks, disks->model().Children(disks->topItem())[0], kHitOnLabel);
  wizard_.OnModeRadioHover(kQuickRadio);
  wizard_.Next();
  WizardTreeView* partitions = wizard_.partitionTree();
  ASSERT_NE(partitions, nullptr);
  const auto& items = partitions->model().Children(partitions->topItem());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(partitions->marks.count(items[0]));
  ASSERT_TRUE(partitions->marks.count(items[1]));
  EXPECT_EQ(partitions->marks.at(items[1]), "Damaged: clipped at the end of the disk (the table gives 32768 sectors)");
  // Its details say so in a marked row; those of the other partition have none.
  wizard_.OnTreeClick(*partitions, items[1], kHitOnLabel);
  const ListViewModel& details = wizard_.window().mainList;
  ASSERT_EQ(details.rows.size(), 5u);
  EXPECT_EQ(details.rows[4].texts[0],
            "Damaged             :   clipped at the end of the disk (the table gives 32768 sectors)");
  EXPECT_EQ(details.marks.count(4), 1u);
  wizard_.OnTreeClick(*partitions, items[0], kHitOnLabel);
  EXPECT_EQ(wizard_.window().mainList.rows.size(), 4u);
  EXPECT_TRUE(wizard_.window().mainList.marks.empty());
}

// Disk1 refuses this user; the cases are who runs the program and whether pkexec is there.
TEST_F(MarksTest, UnreadableDisksAreMarkedSaidOnceAndTheRestartOfferedOnlyWhereItCanWork) {
  const std::string tree = env_.File("tree");
  testing::WriteTreeFile(tree, "x.txt", "x");
  testing::ExtFsOptions options;
  options.sourceDir = tree;
  options.sizeBytes = 2 << 20;
  testing::MakeExtFileSystem(env_.File("fs.img"), options);
  const std::string readable = testing::MakeSinglePartitionDisk(env_.File("disk.img"), env_.File("fs.img"));
  const std::string refused = env_.File("no-such-device");  // the listing cannot open it either
  env_.UseDisks({readable, refused});

  struct Case {
    const char* name;
    AdminEnvironment environment;
    AdminOffer offer;
    const char* saying;  // in the message
    bool pressRestart;
  };
  const Case cases[] = {
      {"user with pkexec",
       {false, "/usr/bin/pkexec", "/opt/sm/bin/salvagemeister"},
       AdminOffer::Offered,
       "Choose \"Run as Administrator\"",
       true},
      {"user without pkexec",
       {false, "", "/opt/sm/bin/salvagemeister"},
       AdminOffer::PkexecMissing,
       "pkexec is not installed",
       false},
      {"root",
       {true, "/usr/bin/pkexec", "/opt/sm/bin/salvagemeister"},
       AdminOffer::AlreadyRoot,
       "already runs with administrator rights",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecideAdminOffer(c.environment), c.offer);
    MarksHost host;
    host.pressRestart = c.pressRestart;
    MainWizard wizard(host);
    wizard.SetAdminEnvironment(c.environment);
    wizard.SetOpenErrorProbe([&](const std::string& path) { return path == refused ? EACCES : OpenErrorOf(path); });
    const size_t shownBefore = presenter_.shown.size();
    ASSERT_TRUE(wizard.Open());
    EXPECT_EQ(wizard.AdministratorRestartOffered(), c.offer == AdminOffer::Offered);

    // Both disks are listed in disk order; the one that refuses is marked with why.
    WizardTreeView* disks = wizard.diskTree();
    const auto& items = disks->model().Children(disks->topItem());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(disks->Text(items[0]), "Disk0");
    EXPECT_EQ(disks->Text(items[1]), "Disk1");
    EXPECT_FALSE(disks->marks.count(items[0]));
    ASSERT_TRUE(disks->marks.count(items[1]));
    EXPECT_EQ(disks->marks.at(items[1]), "no permission to read this disk (" + refused + ")");

    // Said once, naming the disk, offering the restart only where it can work.
    wizard.TellUnreadableDisks();
    wizard.TellUnreadableDisks();
    ASSERT_EQ(host.asked.size(), 1u);
    const auto& [text, offered] = host.asked[0];
    EXPECT_NE(text.find("Disk1 (" + refused + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("needs administrator rights"), std::string::npos) << text;
    EXPECT_NE(text.find(c.saying), std::string::npos) << text;
    EXPECT_EQ(offered, c.offer == AdminOffer::Offered);
    // The button restarts through pkexec with the disk list of this run.
    if (c.pressRestart) {
      ASSERT_EQ(host.restarts.size(), 1u);
      EXPECT_EQ(host.restarts[0], (std::vector<std::string>{"/usr/bin/pkexec", "/opt/sm/bin/salvagemeister", "--disk",
                                                            readable, "--disk", refused}));
    } else {
      EXPECT_TRUE(host.restarts.empty());
      // The menu command says why it cannot restart.
      wizard.OnCommand(kCmdRunAsAdministrator);
      ASSERT_EQ(presenter_.shown.size(), shownBefore + 1);
      EXPECT_EQ(presenter_.shown.back().text, AdminOfferRefusalText(c.offer));
      EXPECT_TRUE(host.restarts.empty());
    }

    // A click on the refused disk explains it and offers no mode; the readable disk still can be chosen.
    wizard.OnTreeClick(*disks, items[1], kHitOnLabel);
    ASSERT_FALSE(wizard.window().mainList.rows.empty());
    EXPECT_EQ(wizard.window().mainList.rows[kUnreadableDiskStateRow].texts[0],
              "State   : no permission to read this disk");
    EXPECT_EQ(wizard.window().mainList.marks.size(), 1u);
    EXPECT_EQ(wizard.window().mainList.marks.count(kUnreadableDiskStateRow), 1u);
    EXPECT_FALSE(wizard.window().IsEnabled(kQuickRadio));
    EXPECT_FALSE(wizard.window().IsEnabled(kRawRadio));
    wizard.OnTreeClick(*disks, items[0], kHitOnLabel);
    EXPECT_TRUE(wizard.window().IsEnabled(kQuickRadio));
    EXPECT_TRUE(wizard.window().mainList.marks.empty());
  }
}

TEST_F(MarksTest, ReadableDisksAreNeitherMarkedNorSaid) {
  const std::string tree = env_.File("tree");
  testing::WriteTreeFile(tree, "x.txt", "x");
  testing::ExtFsOptions options;
  options.sourceDir = tree;
  options.sizeBytes = 2 << 20;
  testing::MakeExtFileSystem(env_.File("fs.img"), options);
  env_.UseDisks({testing::MakeSinglePartitionDisk(env_.File("disk.img"), env_.File("fs.img"))});
  wizard_.SetAdminEnvironment({false, "/usr/bin/pkexec", "/opt/sm/bin/salvagemeister"});
  ASSERT_TRUE(wizard_.Open());
  EXPECT_TRUE(wizard_.unreadableDisks().empty());
  EXPECT_TRUE(wizard_.diskTree()->marks.empty());
  wizard_.TellUnreadableDisks();
  EXPECT_TRUE(host_.asked.empty());
  // The command stays there for a user who wants it anyway.
  EXPECT_TRUE(wizard_.AdministratorRestartOffered());
}

TEST_F(MarksTest, TheRestartIsRefusedPastTheFirstStepAndItsFailureIsSaid) {
  const std::string tree = env_.File("tree");
  testing::WriteTreeFile(tree, "x.txt", "x");
  testing::ExtFsOptions options;
  options.sourceDir = tree;
  options.sizeBytes = 2 << 20;
  testing::MakeExtFileSystem(env_.File("fs.img"), options);
  env_.UseDisks({testing::MakeSinglePartitionDisk(env_.File("disk.img"), env_.File("fs.img"))});
  wizard_.SetAdminEnvironment({false, "/usr/bin/pkexec", "/opt/sm/bin/salvagemeister"});
  AnalysePartition0();
  ASSERT_EQ(wizard_.context().step, 2);
  const size_t before = presenter_.shown.size();
  wizard_.OnCommand(kCmdRunAsAdministrator);
  EXPECT_TRUE(host_.restarts.empty()) << "what was analysed would be lost";
  ASSERT_EQ(presenter_.shown.size(), before + 1);
  EXPECT_EQ(presenter_.shown.back().icon, MessageIcon::Error);

  struct Failure {
    int status;
    const char* saying;
  };
  for (const Failure& f : {Failure{126, "password was not given"}, Failure{127, "not authorised"},
                           Failure{-1, "could not be started"}, Failure{3, "status 3"}}) {
    wizard_.OnAdministratorRestartFailed(f.status);
    EXPECT_NE(presenter_.shown.back().text.find(f.saying), std::string::npos) << presenter_.shown.back().text;
    EXPECT_NE(presenter_.shown.back().text.find("goes on without them"), std::string::npos);
  }
}

TEST(AdminRestartCommandTest, CarriesTheDiskListOnlyWhenOneWasGiven) {
  const AdminEnvironment environment{false, "/usr/bin/pkexec", "/usr/bin/salvagemeister"};
  EXPECT_EQ(AdminRestartCommand(environment, {}),
            (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/salvagemeister"}));
  EXPECT_EQ(AdminRestartCommand(environment, {"/tmp/a b.img"}),
            (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/salvagemeister", "--disk", "/tmp/a b.img"}));
}

TEST(FindProgramOnPathTest, TakesTheFirstExecutableAndSkipsEmptyEntries) {
  testing::TempDir dir;
  const std::string first = dir.File("first"), second = dir.File("second");
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  auto make = [](const std::string& path, std::filesystem::perms perms) {
    std::ofstream(path) << "#!/bin/sh\n";
    std::filesystem::permissions(path, perms);
  };
  make(first + "/pkexec", std::filesystem::perms::owner_read);  // not executable
  make(second + "/pkexec", std::filesystem::perms::owner_all);
  EXPECT_EQ(FindProgramOnPath("pkexec", "::" + first + ":" + second), second + "/pkexec");
  EXPECT_EQ(FindProgramOnPath("pkexec", first), "");
  EXPECT_EQ(FindProgramOnPath("pkexec", ""), "");
}

}  // namespace
}  // namespace sm::wizard

namespace sm::wizard {
namespace {

TEST(MarksOfDamageTest, OneTipPerInodeWithItsNotesCappedAndTheTotalKept) {
  ext2::DamageReport damage;
  for (uint64_t block = 100; block < 108; ++block) damage.Add({ext2::DamageKind::FolderBlockUnreadable, 12, block});
  damage.Add({ext2::DamageKind::InodeUnreadable, 15, 0});
  damage.total += 40;  // notes beyond those kept still count
  const DamageMarks marks = MarksOfDamage(damage);
  EXPECT_EQ(marks.total, 49u);
  EXPECT_TRUE(marks.Marks(12));
  EXPECT_TRUE(marks.Marks(15));
  EXPECT_FALSE(marks.Marks(2));
  EXPECT_EQ(marks.TipOf(2), "");
  EXPECT_EQ(marks.TipOf(15), ext2::DamageNoteText({ext2::DamageKind::InodeUnreadable, 15, 0}));
  const std::string& folder = marks.TipOf(12);
  EXPECT_EQ(std::count(folder.begin(), folder.end(), '\n'), 5) << folder;  // five notes and the rest counted
  EXPECT_TRUE(folder.starts_with(ext2::DamageNoteText({ext2::DamageKind::FolderBlockUnreadable, 12, 100})));
  EXPECT_TRUE(folder.ends_with("\nand 3 more (see View Report)")) << folder;
  EXPECT_TRUE(MarksOfDamage({}).empty());
}

}  // namespace
}  // namespace sm::wizard
