// analysis_session.cpp --- choosing the partition, analysing it, and the optional lost-data search.
#include "cli/analysis_session.h"

#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "partition/partition_table_walk.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "wizard/engine_texts.h"

namespace sm::cli {

void CliAnalysisProgress::SetStatus(const std::string& text) {
  status_ = text;
  progress_.Update(status_, percent_);
}

void CliAnalysisProgress::OnOpenFailed(const ext2::OpenOutcome& outcome) {
  failure = wizard::OpenFailureText(outcome);
}

void SayNoPartitionInTables() {
  ShowMessage({wizard::kNoPartitionInTables, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
}

std::unique_ptr<ext2::Ext2Workspace> AnalysePartition(const CommandContext& context, const std::string& command,
                                                      const std::function<void(ext2::Ext2Workspace&)>& beforeAnalysis) {
  const auto partitionText = context.options.Value("partition");
  if (!partitionText) throw UsageError{command + " needs --partition I"};
  const uint64_t index = ParseUnsignedOption("partition", *partitionText);
  RequireReadableDisk(context.global.diskNumber);
  DiskContext& disk = context.Disk();
  const PartitionList& partitions = disk.partitions();
  if (WalkPartitionTables(disk, nullptr) == 0) SayNoPartitionInTables();
  if (index >= partitions.partitionCount) {
    throw CommandError{"no partition " + std::to_string(index) + " (the tables list " +
                       std::to_string(partitions.partitionCount) + ")"};
  }
  const PartitionInfo& partition = partitions.records[index];

  auto workspace = std::make_unique<ext2::Ext2Workspace>();
  if (beforeAnalysis) beforeAnalysis(*workspace);
  CliAnalysisProgress observer(context.global.quiet);
  const ext2::OpenOutcome opened =
      ext2::RunQuickAnalysis(*workspace, disk, partition.startSector, partition.sectorCount, observer);
  if (opened.opened() && context.options.Has("lost")) ext2::RunLostDataSearch(*workspace, disk.stop(), observer);
  observer.Finish();
  if (!opened.opened()) throw CommandError{observer.failure};
  return workspace;
}

std::vector<std::string> FolderPathNames(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace sm::cli
