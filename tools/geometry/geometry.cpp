// geometry.cpp --- Geometry.exe: the geometry of one BIOS drive, from "C:\drvn1" to "C:\DP".
//
// The program writes the BIOS drive number (0x80 + N) as the one byte of "C:\drvn1", starts this helper with one
// empty argument and reads "C:\DP" back: heads, sectors per track and cylinders of disk N of the disk list, in
// the record format of geometry_file.h. It also runs by hand. Exit status 0 when "C:\DP" was written, 1 otherwise
// (the reason on stderr; no "C:\DP" is left then).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "disk/geometry_file.h"
#include "platform/disk_device.h"
#include "platform/disk_list.h"
#include "platform/folders.h"

namespace {

int Fail(const std::string& reason) {
  std::fprintf(stderr, "Geometry.exe: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main() {
  using namespace sm;
  const std::string driveFile = DriveCPath(kDriveNumberFile);
  std::ifstream in(driveFile, std::ios::binary);
  if (!in) return Fail("cannot open '" + driveFile + "'");
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() != 1) return Fail("'" + driveFile + "' must hold exactly one byte, the BIOS drive number");
  const uint8_t drive = static_cast<uint8_t>(bytes[0]);
  if (drive < kFirstBiosDrive) return Fail("BIOS drive number " + std::to_string(drive) + " is below 128");
  const size_t disk = drive - kFirstBiosDrive;
  const std::string path = DiskPath(disk);
  if (path.empty())
    return Fail("BIOS drive " + std::to_string(drive) + ": the disk list has no disk " + std::to_string(disk));
  const auto geometry = QueryDiskGeometry(path);
  if (!geometry) return Fail("cannot open disk " + std::to_string(disk) + " '" + path + "'");

  const std::string geometryFile = DriveCPath(kGeometryFile);
  const auto records = EncodeGeometryFile(geometry->heads, geometry->sectorsPerTrack, geometry->cylinders);
  std::ofstream out(geometryFile, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
  out.close();
  if (!out) {
    std::remove(geometryFile.c_str());
    return Fail("cannot write '" + geometryFile + "'");
  }
  return 0;
}
