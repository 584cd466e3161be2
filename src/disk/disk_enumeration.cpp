// disk_enumeration.cpp --- the three routes that list disks and fill the disk description store.
#include "disk/disk_enumeration.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "disk/disk32_library.h"
#include "disk/disk_store.h"
#include "disk/geometry_file.h"
#include "disk/read_disk32.h"
#include "disk/registry_text.h"
#include "disk/sector_reader.h"
#include "platform/disk_device.h"
#include "platform/disk_list.h"
#include "platform/folders.h"
#include "platform/invoking_user.h"
#include "platform/platform_version.h"
#include "platform/process.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "platform/shared_object.h"

namespace sm {

namespace {

constexpr const char* kFieldKeys[] = {kCylinderKey, kHeadKey, kSectorsPerTrackKey, kSizeKey, kModelKey, kMediaTypeKey};
constexpr uint32_t kBiosDriveProbes = 24;  // BIOS drives 0x80 to 0x97
// "C:\DP" is a few dozen bytes; anything beyond this is not geometry.
constexpr std::streamsize kGeometryFileLimit = 4096;

enum class Outcome { Done, ProgramEnded };

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Runs a helper with the one empty argument it is always given, and waits for its end.
void RunHelper(const std::string& installFolder, const char* program) {
  RunProgramAndWait(JoinPath(installFolder, program), {""});
}

// The six field keys; a key that cannot be created ends the program with exit code 1.
Outcome CreateFieldKeys(RegistryStore& store, DiskTreeSink& tree) {
  for (const char* key : kFieldKeys) {
    if (!store.CreateKey(key)) {
      tree.EndProgram(1);
      return Outcome::ProgramEnded;
    }
  }
  return Outcome::Done;
}

// NT 5: RepairWMI.exe writes the store, and every disk with a non-empty presence value is listed.
Outcome ListDisksFromTool(const std::string& installFolder, DiskTreeSink& tree, uint32_t& diskCount) {
  diskCount = 0;
  RegistryStore store;
  if (!store.CreateKey(kDiskStoreKey)) return Outcome::Done;
  if (CreateFieldKeys(store, tree) == Outcome::ProgramEnded) return Outcome::ProgramEnded;
  if (!FileExists(JoinPath(installFolder, kRepairWmiProgram))) return Outcome::Done;
  RunHelper(installFolder, kRepairWmiProgram);
  if (!store.KeyExists(kDiskStoreKey)) {
    tree.OnEnumerationProblem(EnumerationProblem::NotInstalled);
    tree.EndProgram(0);
    return Outcome::ProgramEnded;
  }
  for (size_t m = 0; m < kMaxListedDisks; ++m) {
    if (ReadRegistryText(kDiskStoreKey, DiskLabel(m)).empty()) continue;
    tree.AddDiskNode(DiskLabel(m));
    ++diskCount;
  }
  tree.ExpandDiskTreeRoot();
  return Outcome::Done;
}

// Other NT versions: each disk of the list is asked for its geometry until one cannot be opened.
Outcome ListDisksByDeviceQuery(DiskTreeSink& tree, uint32_t& diskCount) {
  diskCount = 0;
  RegistryStore store;
  if (!store.CreateKey(kDiskStoreKey)) {
    tree.OnEnumerationProblem(EnumerationProblem::NotInstalled);
    return Outcome::Done;
  }
  if (CreateFieldKeys(store, tree) == Outcome::ProgramEnded) return Outcome::ProgramEnded;
  for (size_t j = 0; j < kMaxListedDisks; ++j) {
    const std::string path = DiskPath(j);
    if (path.empty()) break;
    auto geometry = QueryDiskGeometry(path);
    if (!geometry) break;
    const std::string label = DiskLabel(j);
    WriteRegistryText(kDiskStoreKey, label, "");
    // The cylinder count is stored as the signed value of its low 32 bits; the size uses all of it.
    WriteRegistryText(kCylinderKey, label,
                      std::to_string(static_cast<int32_t>(static_cast<uint32_t>(geometry->cylinders))));
    WriteRegistryText(kHeadKey, label, std::to_string(geometry->heads));
    WriteRegistryText(kSectorsPerTrackKey, label, std::to_string(geometry->sectorsPerTrack));
    const uint64_t size =
        uint64_t{geometry->bytesPerSector} * geometry->sectorsPerTrack * geometry->heads * geometry->cylinders;
    WriteRegistryText(kSizeKey, label, std::to_string(size));
    tree.AddDiskNode(label);
    ++diskCount;
  }
  tree.ExpandDiskTreeRoot();
  return Outcome::Done;
}

// 95/98/Me: every disk whose cylinders value is stored, by this run or an earlier one.
void ListDisksFromStoredGeometry(DiskTreeSink& tree) {
  for (size_t h = 0; h < kMaxListedDisks; ++h)
    if (!ReadRegistryText(kCylinderKey, DiskLabel(h)).empty()) tree.AddDiskNode(DiskLabel(h));
  tree.ExpandDiskTreeRoot();
}

Outcome ListDisksForPlatform(char family, const std::string& installFolder, DiskTreeSink& tree, uint32_t& diskCount) {
  if (family == 'F') {
    ListDisksFromStoredGeometry(tree);
    return Outcome::Done;
  }
  return UseDeviceGeometryQuery() ? ListDisksByDeviceQuery(tree, diskCount)
                                  : ListDisksFromTool(installFolder, tree, diskCount);
}

// The previous run's records go first, so the store describes this run's disks only.
void RemovePreviousRecords(RegistryStore& store) {
  constexpr const char* kOldKeys[] = {
      "SV WINDOWS\\Cylinder",        "SV WINDOWS\\Head", "SV WINDOWS\\MediaType", "SV WINDOWS\\Model",
      "SV WINDOWS\\SectorsPerTrack", "SV WINDOWS\\Size", kDisplayDeviceKey,       "SV WINDOWS"};
  for (const char* key : kOldKeys)
    if (store.KeyExists(key)) store.DeleteKey(key);
  if (store.KeyExists("SV WINDOWS"))
    for (size_t n = 0; n < kMaxListedDisks; ++n) store.DeleteValue("SV WINDOWS", DiskLabel(n));
}

uint32_t EnumerateNt(const std::string& installFolder, DiskTreeSink& tree) {
  uint32_t diskCount = 0;
  RegistryStore store;
  RemovePreviousRecords(store);
  if (!store.CreateKey("SV WINDOWS")) {
    tree.EndProgram(0);
    return diskCount;
  }
  if (ListDisksForPlatform('N', installFolder, tree, diskCount) == Outcome::ProgramEnded) return diskCount;
  if (diskCount == 0) {
    RunHelper(installFolder, kRepairWmiProgram);
    ListDisksForPlatform('N', installFolder, tree, diskCount);
  }
  return diskCount;
}

std::vector<uint8_t> ReadSmallFile(std::ifstream& in) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kGeometryFileLimit));
  in.read(reinterpret_cast<char*>(bytes.data()), kGeometryFileLimit);
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// Asks Geometry.exe for the geometry of BIOS drive 0x80 + k and stores it as disk k.
void StoreBiosDriveGeometry(const std::string& installFolder, uint32_t k) {
  const uint8_t drive = static_cast<uint8_t>(kFirstBiosDrive + k);
  WriteRegistryText("SV WINDOWS", std::to_string(drive), "");
  const std::string driveFile = DriveCPath(kDriveNumberFile);
  const std::string geometryFile = DriveCPath(kGeometryFile);
  {
    std::ofstream out(driveFile, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(drive));
  }
  GiveToInvokingUser(driveFile);  // rewritten by the user's own later runs
  // A file left by an interrupted earlier run must not pass for this drive's answer.
  std::error_code ec;
  std::filesystem::remove(geometryFile, ec);
  RunHelper(installFolder, kGeometryProgram);

  DiskInfo info;
  info.number = k;
  info.label = DiskLabel(k);
  WriteRegistryText("SV WINDOWS\\Model", info.label, "Unknown");
  WriteRegistryText("SV WINDOWS\\MediaType", info.label, "Unknown");
  // Without the file (Geometry.exe failed) the disk is still listed, with a geometry of zeros.
  GeometryRecords records;
  if (std::ifstream in(geometryFile, std::ios::binary); in) records = DecodeGeometryFile(ReadSmallFile(in));
  WriteRegistryText("SV WINDOWS\\Head", info.label, std::to_string(records.heads));
  WriteRegistryText("SV WINDOWS\\SectorsPerTrack", info.label, std::to_string(records.sectorsPerTrack));
  WriteRegistryText("SV WINDOWS\\Cylinder", info.label, std::to_string(records.cylinders));
  const uint64_t size = uint64_t{records.cylinders} * records.heads * records.sectorsPerTrack * 512;
  WriteRegistryText("SV WINDOWS\\Size", info.label, std::to_string(size));
  std::filesystem::remove(geometryFile, ec);
}

void Enumerate9x(const std::string& installFolder, DiskTreeSink& tree) {
  auto library = LoadDisk32(installFolder);
  if (!library) {
    tree.OnEnumerationProblem(EnumerationProblem::Disk32Missing);
    return;
  }
  auto readDisk32 = reinterpret_cast<ReadDisk32Function>(library->Lookup(kReadDisk32Export));
  if (!readDisk32) {
    tree.OnEnumerationProblem(EnumerationProblem::Disk32ExportMissing);
    return;
  }
  for (uint32_t k = 0; k < kBiosDriveProbes; ++k) {
    std::array<uint8_t, 512> sector{};
    if (readDisk32(kFirstBiosDrive + k, 0, 0, 1, 1, sector.data(), 0, 1) == 0) continue;
    StoreBiosDriveGeometry(installFolder, k);
  }
  library.reset();
  ListDisksFromStoredGeometry(tree);
}

}  // namespace

bool UseDeviceGeometryQuery() {
  auto version = QueryPlatformVersion();
  if (!version) return false;
  if (version->platformId == kPlatformWindows) return false;
  if (version->platformId == kPlatformNt) return version->major != 5;
  return true;
}

uint32_t EnumerateDisks(const std::string& installFolder, DiskTreeSink& tree) {
  const char family = PlatformFamilyOfVersion();
  if (!tree.DiskTreeExists()) {
    tree.SetStep(-1);
    tree.CreateDiskTree();
  }
  tree.SetStep(0);
  if (family == 'F') {
    Enumerate9x(installFolder, tree);
    return 0;
  }
  return EnumerateNt(installFolder, tree);
}

uint32_t ListDisks(const std::string& installFolder, DiskTreeSink& tree) {
  uint32_t disks = 0;
  ListDisksForPlatform(PlatformFamilyOfVersion(), installFolder, tree, disks);
  return disks;
}

}  // namespace sm
