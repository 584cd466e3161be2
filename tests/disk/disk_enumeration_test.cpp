// Tests of disk enumeration: the three routes, the store they leave, the details rows and the helper programs.
#include "disk/disk_enumeration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "disk/disk_details.h"
#include "disk/disk_store.h"
#include "disk/geometry_file.h"
#include "disk/registry_text.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "platform/folders.h"
#include "platform/product.h"
#include "platform/registry_store.h"

namespace sm {
namespace {

using testing::TestEnvironment;

// Stands in for the disk tree by recording every callback, so tests compare what enumeration asked
// of the tree. Ending the program only records the exit code, so the test keeps running and checks
// exitCodes instead.
struct RecordingTree : DiskTreeSink {
  bool DiskTreeExists() override { return exists; }
  void CreateDiskTree() override { exists = true; }
  // The handle is the label count after the push, so the first node gets 1 and each later node one
  // more; no handle is zero.
  TreeItemHandle AddDiskNode(const std::string& label) override {
    labels.push_back(label);
    return static_cast<TreeItemHandle>(labels.size());
  }
  void ExpandDiskTreeRoot() override { ++expanded; }
  void SetStep(int step) override { steps.push_back(step); }
  void OnEnumerationProblem(EnumerationProblem problem) override { problems.push_back(problem); }
  void EndProgram(int exitCode) override { exitCodes.push_back(exitCode); }

  std::vector<EnumerationProblem> problems;
  std::vector<int> exitCodes;
  bool exists = false;
  std::vector<std::string> labels;
  std::vector<int> steps;
  int expanded = 0;
};

// The build's install folder holds the real helper programs and disk32.dll that the default cases
// enumerate with.
std::string InstallFolderOfBuild() { return testing::BuildDir() + "/install-folder"; }

// Checks that every row carries the disk detail image while collecting the texts, so one vector
// comparison covers both row content and row order.
std::vector<std::string> RowTexts(const DetailList& list) {
  std::vector<std::string> texts;
  for (const auto& row : list.rows()) {
    EXPECT_EQ(row.image, kDiskDetailImage);
    texts.push_back(row.text);
  }
  return texts;
}

class DiskEnumerationTest : public ::testing::Test {
 protected:
  // The overwrite flag is 1, so a later call in the same test replaces the platform chosen
  // earlier.
  void UsePlatform(const char* name) { ::setenv("SALVAGEMEISTER_PLATFORM", name, 1); }

  // Image disks of the given sizes in MiB, made the disk list.
  std::vector<std::string> MakeDisks(std::vector<uint64_t> mebibytes) {
    std::vector<std::string> paths;
    // Shifting by 20 turns MiB into bytes (16 gives 16777216), and disk i in the list is paths[i].
    for (size_t i = 0; i < mebibytes.size(); ++i) {
      paths.push_back(env_.File("disk" + std::to_string(i) + ".img"));
      testing::CreateSparseImage(paths.back(), mebibytes[i] << 20);
    }
    env_.UseDisks(paths);
    return paths;
  }

  // A folder holding a stand-in helper program (a shell script) under `name`.
  std::string StandInFolder(const std::string& name, const std::string& script) {
    // Every call uses the same "standin" folder, so scripts made by successive calls in one test
    // sit side by side; create_directories accepts an existing folder.
    const std::string folder = env_.File("standin");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before chmod makes it executable.
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    ::chmod(path.c_str(), 0755);
    return folder;
  }

  TestEnvironment env_;
  testing::RecordingPresenter presenter_;  // the enumeration itself shows nothing
};

// The default platform takes the tool route: the repair program describes each image and the store
// is rebuilt from scratch.
TEST_F(DiskEnumerationTest, ToolRouteListsEveryDiskRepairWmiDescribesAndRebuildsTheStore) {
  auto paths = MakeDisks({16, 32, 64});
  // A record left by an earlier run with more disks must not survive.
  WriteRegistryText(kDiskStoreKey, "Disk5", "old");
  WriteRegistryText(kCylinderKey, "Disk5", "99");
  WriteRegistryText(kDisplayDeviceKey, "Disk0", "old");

  RecordingTree tree;
  const uint32_t diskCount = EnumerateDisks(InstallFolderOfBuild(), tree);

  EXPECT_EQ(tree.labels, (std::vector<std::string>{"Disk0", "Disk1", "Disk2"}));
  EXPECT_EQ(diskCount, 3u);
  EXPECT_TRUE(tree.exists);
  // The tree sees step -1 before the listing and step 0 after it.
  EXPECT_EQ(tree.steps, (std::vector<int>{-1, 0}));
  EXPECT_GE(tree.expanded, 1);
  EXPECT_TRUE(presenter_.shown.empty());
  EXPECT_TRUE(tree.exitCodes.empty());
  for (size_t n = 0; n < 3; ++n) {
    DiskInfo info = ReadStoredDisk(n);
    // n = 0, 1, 2 gives 16, 32 and 64 MiB, the sizes MakeDisks was given.
    const uint64_t size = uint64_t{16} << (20 + n);
    EXPECT_EQ(ReadRegistryText("SV Windows", info.label), paths[n]);
    EXPECT_EQ(info.heads, "255");
    EXPECT_EQ(info.sectorsPerTrack, "63");
    // Cylinders round down: 32 MiB is 33554432 / 8225280 = 4.08, giving the 4 shown in the details
    // below.
    EXPECT_EQ(info.cylinders, std::to_string(size / (255 * 63 * 512)));
    EXPECT_EQ(info.sizeBytes, std::to_string(size));  // the true size, not cylinders × heads × sectors
    EXPECT_EQ(info.model, "Disk image disk" + std::to_string(n) + ".img");
    EXPECT_EQ(info.mediaType, "Disk image file");
  }
  // The stale Disk5 entries are gone, and the display-device key is removed altogether rather than
  // emptied.
  EXPECT_EQ(ReadRegistryText(kDiskStoreKey, "Disk5"), "");
  EXPECT_EQ(ReadRegistryText(kCylinderKey, "Disk5"), "");
  EXPECT_FALSE(RegistryStore().KeyExists(kDisplayDeviceKey));

  DetailList list;
  std::string model;
  // The tool route's seven-row layout; 33554432 bytes / 1048576 gives "32 MB".
  ShowDiskDetails(1, list, &model);
  EXPECT_EQ(RowTexts(list), (std::vector<std::string>{"Physical Disk Number : 1", "Model   : Disk image disk1.img",
                                                      "Media Type   : Disk image file", "Cylinder   : 4",
                                                      "Head   : 255", "SectorsPerTrack   : 63", "Disk Size  : 32 MB"}));
  EXPECT_EQ(model, "Disk image disk1.img");
  EXPECT_EQ(ReadDiskModel(2), "Disk image disk2.img");
}

TEST_F(DiskEnumerationTest, ToolRouteListsOnlyNonEmptyPresenceValues) {
  MakeDisks({8});
  const std::string folder = StandInFolder(kRepairWmiProgram, "exit 0");
  DiskInfo described{0, "Disk0", "1", "255", "63", "8225280", "M", "T"};
  WriteDiskFields(described);
  WriteRegistryText(kDiskStoreKey, "Disk0", "");  // fields exist, presence is empty
  WriteRegistryText(kDiskStoreKey, "Disk3", "present");

  RecordingTree tree;
  const uint32_t diskCount = ListDisks(folder, tree);
  EXPECT_EQ(tree.labels, std::vector<std::string>{"Disk3"});
  EXPECT_EQ(diskCount, 1u);
}

// Without the repair program the tool route lists nothing, shows nothing and does not end the
// program.
TEST_F(DiskEnumerationTest, ToolRouteWithoutRepairWmiListsNothingAndSaysNothing) {
  MakeDisks({8});
  RecordingTree tree;
  const uint32_t diskCount = EnumerateDisks(env_.File("empty-install-folder"), tree);
  EXPECT_TRUE(tree.labels.empty());
  EXPECT_EQ(diskCount, 0u);
  EXPECT_TRUE(presenter_.shown.empty());
  EXPECT_TRUE(tree.exitCodes.empty());
}

// The script deletes the store file named by SALVAGEMEISTER_REGISTRY, so after the repair program
// runs the store is gone; enumeration reports NotInstalled and ends with exit code 0.
TEST_F(DiskEnumerationTest, StoreGoneAfterRepairWmiEndsTheProgramWithItsMessage) {
  MakeDisks({8});
  const std::string folder = StandInFolder(kRepairWmiProgram, "rm -f \"$SALVAGEMEISTER_REGISTRY\"");
  RecordingTree tree;
  EnumerateDisks(folder, tree);
  EXPECT_EQ(tree.problems, std::vector<EnumerationProblem>{EnumerationProblem::NotInstalled});
  EXPECT_EQ(tree.exitCodes, std::vector<int>{0});
  EXPECT_TRUE(tree.labels.empty());
}

// A regular file sits where the store's folder would be, so the store can never be created; both
// nt5 and nt6 must end the program with code 0 and list nothing.
TEST_F(DiskEnumerationTest, StoreThatCannotBeCreatedEndsTheProgram) {
  MakeDisks({8});
  const std::string blocker = env_.File("not-a-folder");
  std::ofstream(blocker) << "x";
  ::setenv("SALVAGEMEISTER_REGISTRY", (blocker + "/registry").c_str(), 1);
  for (const char* platform : {"nt5", "nt6"}) {
    UsePlatform(platform);
    RecordingTree tree;
    EnumerateDisks(InstallFolderOfBuild(), tree);
    EXPECT_EQ(tree.exitCodes, std::vector<int>{0}) << platform;
    EXPECT_TRUE(tree.labels.empty()) << platform;
  }
}

// On nt6 the device query route walks the disk list in order; disk 3 cannot be opened, so disk 4,
// a copy of disk 0, is never queried.
TEST_F(DiskEnumerationTest, DeviceQueryRouteStopsAtTheFirstDiskThatCannotBeOpened) {
  UsePlatform("nt6");
  auto paths = MakeDisks({8, 16, 24});
  std::vector<std::string> list = paths;
  list.push_back(env_.File("missing.img"));
  list.push_back(paths[0]);  // after the gap: never reached
  env_.UseDisks(list);

  RecordingTree tree;
  const uint32_t diskCount = EnumerateDisks(InstallFolderOfBuild(), tree);
  EXPECT_EQ(tree.labels, (std::vector<std::string>{"Disk0", "Disk1", "Disk2"}));
  EXPECT_EQ(diskCount, 3u);
  for (size_t n = 0; n < 3; ++n) {
    DiskInfo info = ReadStoredDisk(n);
    // 8, 16 and 24 MiB hold 1, 2 and 3 whole cylinders of 8225280 bytes (24 MiB is 25165824 /
    // 8225280 = 3.06).
    const uint64_t cylinders = (uint64_t{8} << 20) * (n + 1) / (255 * 63 * 512);
    EXPECT_EQ(info.cylinders, std::to_string(cylinders));
    // Unlike the tool route, this route stores cylinders × heads × sectors × 512 as the size, and
    // leaves model and media type empty.
    EXPECT_EQ(info.sizeBytes, std::to_string(cylinders * 255 * 63 * 512));
    EXPECT_EQ(info.model, "");
    EXPECT_EQ(info.mediaType, "");
    // Presence values exist but hold an empty string, while the unreached disks have no value at
    // all.
    EXPECT_EQ(RegistryStore().ReadValue(kDiskStoreKey, info.label), std::optional<std::string>(""));
  }
  EXPECT_FALSE(RegistryStore().ReadValue(kDiskStoreKey, "Disk3").has_value());
  EXPECT_FALSE(RegistryStore().ReadValue(kDiskStoreKey, "Disk4").has_value());
}

TEST_F(DiskEnumerationTest, DeviceQueryRouteStoresTheSixtyFourBitSizeAndShowsItInMegabytes) {
  UsePlatform("nt6");
  // 30401 × 255 × 63 × 512 = 250056737280 bytes, which needs more than 32 bits.
  const uint64_t size = uint64_t{30401} * 255 * 63 * 512;
  const std::string image = env_.File("big.img");
  testing::CreateSparseImage(image, size);
  env_.UseDisks({image});

  RecordingTree tree;
  EnumerateDisks(InstallFolderOfBuild(), tree);
  ASSERT_EQ(tree.labels, std::vector<std::string>{"Disk0"});
  EXPECT_EQ(ReadStoredDisk(0).sizeBytes, "250056737280");
  DetailList list;
  std::string model = "untouched";
  ShowDiskDetails(0, list, &model);
  // Without a model this route gets the five-row layout; 250056737280 / 1048576 = 238472.6, shown
  // as 238472 MB.
  EXPECT_EQ(RowTexts(list), (std::vector<std::string>{"Physical Disk Number : 0", "Cylinder   : 30401", "Head   : 255",
                                                      "SectorsPerTrack   : 63", "Disk Size  : 238472 MB"}));
  EXPECT_EQ(model, "untouched");  // only the seven-row layout sets the model
}

TEST_F(DiskEnumerationTest, NtFamilyRunsRepairWmiOnceMoreWhenNothingWasListed) {
  UsePlatform("nt6");
  env_.UseDisks({env_.File("missing.img")});
  const std::string folder = StandInFolder(kRepairWmiProgram, "echo run >> \"$TMPDIR/runs\"");
  RecordingTree tree;
  EnumerateDisks(folder, tree);
  EXPECT_TRUE(tree.labels.empty());
  std::ifstream runs(env_.File("tmp/runs"));
  std::string all{std::istreambuf_iterator<char>(runs), std::istreambuf_iterator<char>()};
  // Exactly one line: the disk could not be opened, nothing was listed, and the repair program was
  // started once.
  EXPECT_EQ(all, "run\n");
}

class BiosRouteTest : public DiskEnumerationTest {
 protected:
  // Base setup runs first, then the platform is set to "9x" so EnumerateDisks takes the BIOS
  // route.
  void SetUp() override {
    DiskEnumerationTest::SetUp();
    UsePlatform("9x");
  }
  // A stand-in install folder with our disk32.dll and a Geometry.exe script.
  std::string FolderWithGeometryScript(const std::string& script) {
    const std::string folder = StandInFolder(kGeometryProgram, script);
    // Puts the built library beside the script so only the geometry program's behaviour differs
    // from the build's folder.
    std::filesystem::copy_file(InstallFolderOfBuild() + "/disk32.dll", folder + "/disk32.dll");
    return folder;
  }
};

// BIOS route with the real geometry program: drives 0x80 and 0x81 are probed, and each is recorded
// as a value named by its drive number (128, 129) under "SV WINDOWS".
TEST_F(BiosRouteTest, ProbesDrivesAndStoresWhatGeometryExeReports) {
  auto paths = MakeDisks({8, 16});
  RecordingTree tree;
  EnumerateDisks(InstallFolderOfBuild(), tree);
  EXPECT_EQ(tree.labels, (std::vector<std::string>{"Disk0", "Disk1"}));
  for (size_t n = 0; n < 2; ++n) {
    DiskInfo info = ReadStoredDisk(n);
    const uint64_t cylinders = (uint64_t{8} << 20) * (n + 1) / (255 * 63 * 512);
    EXPECT_EQ(info.cylinders, std::to_string(cylinders));
    EXPECT_EQ(info.heads, "255");
    EXPECT_EQ(info.sectorsPerTrack, "63");
    EXPECT_EQ(info.sizeBytes, std::to_string(cylinders * 255 * 63 * 512));
    EXPECT_EQ(info.model, "Unknown");
    EXPECT_EQ(info.mediaType, "Unknown");
    EXPECT_EQ(RegistryStore().ReadValue("SV WINDOWS", std::to_string(128 + n)), std::optional<std::string>(""));
  }
  // The geometry file is gone after enumeration, while the drive-number file still holds the last
  // drive probed, 0x81.
  EXPECT_FALSE(std::filesystem::exists(DriveCPath(kGeometryFile)));
  std::ifstream drive(DriveCPath(kDriveNumberFile), std::ios::binary);
  std::string driveBytes{std::istreambuf_iterator<char>(drive), std::istreambuf_iterator<char>()};
  EXPECT_EQ(driveBytes, std::string(1, static_cast<char>(0x81)));
  EXPECT_EQ(tree.exitCodes, std::vector<int>{});
}

TEST_F(BiosRouteTest, KeepsTheLow16BitsOfALongCylinderValue) {
  MakeDisks({8});
  // heads 16 (1 byte), sectors 63 (2 bytes), cylinders 70000 = 0x011170 (3 bytes)
  const std::string folder = FolderWithGeometryScript(
      "printf "
      "'\\001\\000\\020\\000\\000\\000\\002\\000\\077\\000\\000\\000\\000\\003\\000\\160\\021\\001\\000\\000\\000'"
      " > \"$SALVAGEMEISTER_DRIVE_C/DP\"");
  // 70000 is 0x011170; keeping its low 16 bits gives 0x1170 = 4464, and the size is computed from
  // that cut value.
  RecordingTree tree;
  EnumerateDisks(folder, tree);
  ASSERT_EQ(tree.labels, std::vector<std::string>{"Disk0"});
  DiskInfo info = ReadStoredDisk(0);
  EXPECT_EQ(info.heads, "16");
  EXPECT_EQ(info.sectorsPerTrack, "63");
  EXPECT_EQ(info.cylinders, "4464");
  EXPECT_EQ(info.sizeBytes, std::to_string(uint64_t{4464} * 16 * 63 * 512));
}

// A geometry program that exits 1 without writing its file still gets the disk listed, with zero
// geometry, size 0 and model "Unknown".
TEST_F(BiosRouteTest, MissingGeometryFileListsTheDiskWithZeroGeometry) {
  MakeDisks({8});
  const std::string folder = FolderWithGeometryScript("exit 1");
  RecordingTree tree;
  EnumerateDisks(folder, tree);
  ASSERT_EQ(tree.labels, std::vector<std::string>{"Disk0"});
  DiskInfo info = ReadStoredDisk(0);
  EXPECT_EQ(info.cylinders, "0");
  EXPECT_EQ(info.heads, "0");
  EXPECT_EQ(info.sizeBytes, "0");
  EXPECT_EQ(info.model, "Unknown");
}

// An absent folder gives Disk32Missing and the library without ReadDisk32 gives
// Disk32ExportMissing; the problem reaches the tree sink only, and the presenter shows nothing.
TEST_F(BiosRouteTest, MissingLibraryOrExportIsSaidWithTheCaptionTestAndListsNothing) {
  MakeDisks({8});
  struct Case {
    std::string folder;
    EnumerationProblem problem;
  };
  const Case cases[] = {
      {env_.File("no-such-folder"), EnumerationProblem::Disk32Missing},
      {testing::BuildDir() + "/tests/library-without-export", EnumerationProblem::Disk32ExportMissing},
  };
  for (const Case& c : cases) {
    RecordingTree tree;
    EnumerateDisks(c.folder, tree);
    EXPECT_TRUE(tree.labels.empty()) << c.folder;
    EXPECT_EQ(tree.problems, std::vector<EnumerationProblem>{c.problem}) << c.folder;
    EXPECT_TRUE(presenter_.shown.empty());
  }
}

// On the BIOS route an earlier run's cylinder record (Disk7) stays and is listed after the probed
// disk, unlike the tool route, which clears such records.
TEST_F(BiosRouteTest, EarlierRunsRecordsStayListed) {
  MakeDisks({8});
  WriteRegistryText(kCylinderKey, "Disk7", "12");
  RecordingTree tree;
  EnumerateDisks(InstallFolderOfBuild(), tree);
  EXPECT_EQ(tree.labels, (std::vector<std::string>{"Disk0", "Disk7"}));
}

// Only "nt6" chooses the device geometry query; an empty or unknown platform, nt5 and 9x all do
// not.
TEST(DeviceGeometryQueryChoice, FollowsThePlatformVersion) {
  TestEnvironment env;
  const std::pair<const char*, bool> cases[] = {
      {"nt5", false}, {"", false}, {"nt6", true}, {"9x", false}, {"none", false}};
  for (const auto& [platform, expected] : cases) {
    ::setenv("SALVAGEMEISTER_PLATFORM", platform, 1);
    EXPECT_EQ(UseDeviceGeometryQuery(), expected) << platform;
  }
}

TEST(GeometryFile, DecodesRecordsOfAnyLengthWithinTheFile) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    GeometryRecords expected;
  };
  // 0x1'0000'0010 needs eight bytes; its low 16 bits are 0x10, and 70000 again becomes 4464.
  const std::vector<uint8_t> written = EncodeGeometryFile(255, 63, 30401);
  const std::vector<uint8_t> wide = EncodeGeometryFile(0x1'0000'0010, 63, 70000);  // an 8-byte heads value
  const Case cases[] = {
      {"our own writer", written, {255, 63, 30401}},
      {"8-byte value keeps its low 16 bits", wide, {0x10, 63, 4464}},
      {"empty values", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
      {"empty file", {}, {0, 0, 0}},
      {"truncated inside the second record", std::vector<uint8_t>(written.begin(), written.begin() + 11), {255, 0, 0}},
      {"length byte pointing far past the end", {200, 0, 7, 7}, {0x0707, 0, 0}},
  };
  for (const Case& c : cases) {
    GeometryRecords got = DecodeGeometryFile(c.bytes);
    EXPECT_EQ(got.heads, c.expected.heads) << c.name;
    EXPECT_EQ(got.sectorsPerTrack, c.expected.sectorsPerTrack) << c.name;
    EXPECT_EQ(got.cylinders, c.expected.cylinders) << c.name;
  }
}

TEST(StoredNumbers, ReadLikeTheStoreHoldsThem) {
  // Leading spaces are skipped, reading stops at the first non-digit ("12MB" gives 12), text
  // without digits gives 0, and overflow clamps to the int64 limits.
  const std::pair<std::string, int64_t> cases[] = {
      {"", 0},    {"abc", 0},   {"250056737280", 250056737280},      {"  42", 42},
      {"-7", -7}, {"12MB", 12}, {"99999999999999999999", INT64_MAX}, {"-99999999999999999999", INT64_MIN}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseStoredNumber(text), expected) << text;
  EXPECT_EQ(DiskSizeMegabytes(""), 0);
  // Megabytes round down: 1048575 bytes is one byte short of 1 MB, so 0.
  EXPECT_EQ(DiskSizeMegabytes("1048575"), 0);
  EXPECT_EQ(DiskSizeMegabytes("250056737280"), 238472);
}

class HelperProgramTest : public ::testing::Test {
 protected:
  // Runs the built helper program with one empty-string argument and returns its output, with the
  // exit status written through status.
  std::string Run(const std::string& program, int* status) {
    std::string out;
    *status = testing::RunCommand(InstallFolderOfBuild() + "/" + program + " ''", &out);
    return out;
  }
  TestEnvironment env_;
};

TEST_F(HelperProgramTest, RepairWmiDescribesWhatItCanAndSaysWhatItCannot) {
  const std::string good = env_.File("good.img");
  testing::CreateSparseImage(good, 8 << 20);
  env_.UseDisks({env_.File("missing.img"), good});
  int status = 0;
  const std::string out = Run(kRepairWmiProgram, &status);
  EXPECT_EQ(status, 1);
  // Disk 0 cannot be opened, so the program exits 1 and names it, leaving Disk0's presence empty
  // while Disk1's presence holds its image path and its true size.
  EXPECT_NE(out.find("cannot open disk 0"), std::string::npos) << out;
  EXPECT_EQ(ReadRegistryText(kDiskStoreKey, "Disk0"), "");
  EXPECT_EQ(ReadRegistryText(kDiskStoreKey, "Disk1"), good);
  EXPECT_EQ(ReadStoredDisk(1).sizeBytes, std::to_string(8 << 20));

  env_.UseDisks({good});
  // The comma operator runs the program first, then yields the status it set; with only openable
  // disks it is 0.
  EXPECT_EQ((Run(kRepairWmiProgram, &status), status), 0);
}

TEST_F(HelperProgramTest, GeometryExeNeedsAValidDriveFile) {
  const std::string image = env_.File("disk.img");
  testing::CreateSparseImage(image, 16 << 20);
  env_.UseDisks({image});
  const std::string driveFile = DriveCPath(kDriveNumberFile);
  struct Case {
    std::string content;  // "-" for no file
    int status;
    std::string expectedText;
  };
  // Drive bytes below 128 are refused, and 0x83 asks for disk 3 when only one disk exists; only
  // 0x80 succeeds and writes the geometry file.
  const Case cases[] = {
      {"-", 1, "cannot open"},
      {"", 1, "exactly one byte"},
      {std::string(1, '\x05'), 1, "below 128"},
      {std::string(1, '\x83'), 1, "has no disk 3"},
      {std::string(1, '\x80'), 0, ""},
  };
  for (const Case& c : cases) {
    // Both files are removed first so each case's outcome and file check depend on that case
    // alone.
    std::filesystem::remove(driveFile);
    std::filesystem::remove(DriveCPath(kGeometryFile));
    if (c.content != "-") std::ofstream(driveFile, std::ios::binary) << c.content;
    int status = 0;
    const std::string out = Run(kGeometryProgram, &status);
    EXPECT_EQ(status, c.status) << out;
    EXPECT_NE(out.find(c.expectedText), std::string::npos) << out;
    EXPECT_EQ(std::filesystem::exists(DriveCPath(kGeometryFile)), c.status == 0);
  }
  // The last case (0x80) left the geometry file; 16 MiB is 16777216 / 8225280 = 2.04, so 2
  // cylinders.
  std::ifstream in(DriveCPath(kGeometryFile), std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  GeometryRecords records = DecodeGeometryFile(bytes);
  EXPECT_EQ(records.heads, 255);
  EXPECT_EQ(records.sectorsPerTrack, 63);
  EXPECT_EQ(records.cylinders, 2);
}

}  // namespace
}  // namespace sm
