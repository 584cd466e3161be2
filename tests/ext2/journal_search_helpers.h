// journal_search_helpers.h --- running the lost-data search on an image and reading what the journal gave back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ext2/journal_undelete.h"
#include "ext2/lost_search.h"
#include "ext2_fixtures.h"

namespace sm::ext2 {

// The bytes a recovered file's block list gives, holes as zeros; those of its record for an inline one.
inline std::string ReadRecovered(const OpenVolume& volume, const JournalRecoveredFile& file) {
  if (file.blocks.isInline()) {
    const std::vector<uint8_t>& bytes = file.blocks.inlineBytes();
    return std::string(bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(bytes.size(), file.size)));
  }
  std::string data;
  std::vector<uint8_t> block(volume.blockSize());
  for (uint64_t k = 0; k < file.blocks.size() && data.size() < file.size; ++k) {
    std::fill(block.begin(), block.end(), uint8_t{0});
    if (file.blocks[k] != 0) ReadVolumeBlocks(volume, file.blocks[k], 1, block);
    data.append(block.begin(), block.end());
  }
  if (data.size() > file.size) data.resize(file.size);
  return data;
}

// Every file entry by its path from the root.
inline std::map<std::string, const EntryNode*> FilesByPath(const EntryTree& entries) {
  std::map<std::string, const EntryNode*> paths;
  for (const EntryNode& file : entries.FileList()) paths[testing::EntryPath(entries, file)] = &file;
  return paths;
}

// A lost-data search on a file-system image, as disk 0 of its own test environment.
class JournalSearch {
 public:
  void Run(const std::string& image) {
    testing::MakeDiskWith(env_, image);
    testing::RecordingObserver quick;
    ASSERT_EQ(testing::Analyse(workspace, image, quick), OpenResult::Opened);
    RunLostDataSearch(workspace, stop_, observer);
  }
  sm::testing::TestEnvironment env_;
  Ext2Workspace workspace;
  testing::RecordingObserver observer;
  StopToken stop_;
};

}  // namespace sm::ext2
