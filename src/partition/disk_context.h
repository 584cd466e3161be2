// disk_context.h --- everything the engine needs about the disk it works on, passed explicitly.
//
// One context per open disk: its sector source, the reader with its bad-sector answers, the partitions the latest
// discovery found and the stop request of the task working on it. Two contexts share nothing, so two disks can be
// read at once in one process.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "disk/bad_sector_policy.h"
#include "disk/sector_reader.h"
#include "disk/sector_source.h"
#include "disk/stop_token.h"
#include "partition/partition_list.h"
#include "platform/fault_injection.h"

namespace sm {

// The reading route: 'N' reads the device or image file, 'F' goes through disk32.dll.
enum class ReadingRoute { Device, Disk32 };

// Why the disk32.dll route cannot read.
enum class RouteProblem { None, LibraryMissing, ExportMissing };

class DiskContext {
 public:
  // `diskNumber` is the disk's entry in the disk list; it names the disk's records in the disk description store.
  // The source is read through a fault-injecting layer, empty unless faults are planted.
  DiskContext(size_t diskNumber, std::unique_ptr<SectorSource> source, std::vector<FaultRange> faults = {})
      : diskNumber_(diskNumber),
        source_(std::make_unique<FaultInjectingSource>(std::move(source), std::move(faults))),
        reader_(*source_, policy_) {}
  DiskContext(const DiskContext&) = delete;
  DiskContext& operator=(const DiskContext&) = delete;

  size_t diskNumber() const { return diskNumber_; }
  SectorSource& source() { return *source_; }
  SectorReader& reader() { return reader_; }
  BadSectorPolicy& policy() { return policy_; }
  PartitionList& partitions() { return partitions_; }
  StopToken& stop() { return stop_; }
  RouteProblem routeProblem() const { return routeProblem_; }
  // Plants injected faults (sectors of this disk) in place of those given at opening.
  void SetInjectedFaults(std::vector<FaultRange> faults) { source_->SetFaults(std::move(faults)); }
  void SetRouteProblem(RouteProblem problem) { routeProblem_ = problem; }

 private:
  size_t diskNumber_;
  std::unique_ptr<FaultInjectingSource> source_;
  BadSectorPolicy policy_;
  SectorReader reader_;
  PartitionList partitions_;
  StopToken stop_;
  RouteProblem routeProblem_ = RouteProblem::None;
};

// How the program opens disks: chosen once at start-up.
struct DiskOpening {
  ReadingRoute route = ReadingRoute::Device;
  std::vector<FaultRange> faults;  // the parsed --fail-sectors set, for every disk
  std::string installFolder;       // where disk32.dll is looked for first
};

// The route the platform version selects: Disk32 when its platform identifier is odd.
ReadingRoute RouteOfPlatform();

// A context for entry `diskNumber` of the disk list (a path that cannot be opened gives a context whose reads
// read nothing). On the Disk32 route a missing library or export is recorded in routeProblem().
std::unique_ptr<DiskContext> OpenDiskContext(size_t diskNumber, const DiskOpening& opening);

// A context over `source` itself (tests, fuzzing), with `faults` of disk 0 applied.
std::unique_ptr<DiskContext> MakeDiskContext(std::unique_ptr<SectorSource> source, std::vector<FaultRange> faults = {});

}  // namespace sm
