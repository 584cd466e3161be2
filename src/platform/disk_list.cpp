// disk_list.cpp --- resolving the program's disk numbering.
#include "platform/disk_list.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <tuple>

namespace sm {
namespace {

std::mutex overrideMutex;
std::vector<std::string> overridePaths;

std::vector<std::string> SplitColonList(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool IsWholeDiskName(const std::string& name) {
  static const std::regex pattern(R"(^((sd|hd|vd|xvd)[a-z]+|nvme[0-9]+n[0-9]+|mmcblk[0-9]+)$)");
  return std::regex_match(name, pattern);
}

}  // namespace

void SetDiskListOverride(std::vector<std::string> paths) {
  std::lock_guard<std::mutex> lock(overrideMutex);
  overridePaths = std::move(paths);
}

std::vector<std::string> ScanWholeDiskDevices(const std::string& sysBlockDir, const std::string& devDir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(sysBlockDir, ec)) {
    std::string name = entry.path().filename().string();
    if (IsWholeDiskName(name)) names.push_back(name);
  }
  // Name order, but with sdb before sdaa the way the kernel numbers them: shorter names first within a prefix.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::make_tuple(a.substr(0, 2), a.size(), a) < std::make_tuple(b.substr(0, 2), b.size(), b);
  });
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back(devDir + "/" + name);
  return paths;
}

namespace {

// The list resolved from the environment or /sys, kept until the variable changes: every disk read asks for a
// path, and neither splitting the variable nor scanning /sys belongs on that path.
struct ResolvedList {
  bool valid = false;
  std::string variable;
  std::vector<std::string> paths;
};

std::mutex resolvedMutex;
ResolvedList resolved;

template <typename Use>
auto WithDiskList(Use use) {
  {
    std::lock_guard<std::mutex> lock(overrideMutex);
    if (!overridePaths.empty()) return use(overridePaths);
  }
  const char* env = std::getenv("SALVAGEMEISTER_DISKS");
  const std::string variable = env ? env : "";
  std::lock_guard<std::mutex> lock(resolvedMutex);
  if (!resolved.valid || resolved.variable != variable) {
    resolved.paths = variable.empty() ? ScanWholeDiskDevices("/sys/block") : SplitColonList(variable);
    resolved.variable = variable;
    resolved.valid = true;
  }
  return use(resolved.paths);
}

}  // namespace

std::vector<std::string> DiskList() {
  return WithDiskList([](const std::vector<std::string>& paths) { return paths; });
}

std::string DiskPath(size_t number) {
  return WithDiskList([number](const std::vector<std::string>& paths) {
    return number < paths.size() ? paths[number] : std::string();
  });
}

}  // namespace sm
