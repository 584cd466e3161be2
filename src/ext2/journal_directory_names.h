// journal_directory_names.h --- former names from directory blocks: journal copies and the slack of live blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ext2/journal_index.h"
#include "ext2/journal_live_inode.h"

namespace sm::ext2 {

struct DirectoryNameRules {
  uint32_t blockSize = 1024;
  uint32_t inodesCount = 0;  // entries naming a higher inode are not names; 0: no upper bound known
  bool fileTypes = true;     // the FILETYPE feature: a one-byte name length, then the file type
};

// Where in a block a name was found.
enum class NamePlace {
  Entry,  // in the chain of entries: a name the folder had when the block was written
  Slack,  // in the gap after an entry's real size: an entry removed before that
};

struct FoundName {
  uint32_t inode = 0;
  uint8_t fileType = 0;
  std::string name;
  uint32_t offset = 0;  // of the entry in its block
  NamePlace place = NamePlace::Entry;
};

struct DirectoryBlockNames {
  bool htreeIndex = false;       // an htree root or interior index block: its index bytes are not entries
  uint32_t selfInode = 0;        // the "." entry when the block starts with one (a folder's first block)
  uint32_t parentInode = 0;      // the ".." entry after it
  std::vector<FoundName> names;  // "." and ".." left out
};

// Reads every plausible entry of one directory block: the chain from offset 0 (ended by the first malformed
// entry), and in the gap after each entry's real size, entries left there by earlier removals (each needs a
// non-zero inode within range, a rec_len that is a multiple of 4, at least 12 and inside the gap, a name of
// 1..255 bytes without NUL or '/' and, with file types, a type from 1 to 7).
DirectoryBlockNames ReadDirectoryBlockNames(std::span<const uint8_t> block, const DirectoryNameRules& rules);

// Where a candidate name came from.
enum class NameSource {
  JournalEntry,  // the chain of a journal copy
  JournalSlack,  // the slack of a journal copy
  LiveSlack,     // the slack of the block as it is now on the volume
};

struct NameCandidate {
  uint32_t parentInode = 0;
  uint32_t inode = 0;
  uint8_t fileType = 0;
  std::string name;
  uint64_t fsBlock = 0;
  NameSource source = NameSource::JournalEntry;
  uint32_t tid = 0;  // journal sources: the newest transaction whose copy holds the name
  uint64_t commitSeconds = 0;
};

struct NameHarvestOptions {
  DirectoryNameRules rules;
  bool includeUncommitted = true;   // names from transactions without a commit block are still past states
  size_t maxCandidates = 1u << 20;  // the most candidates `out` may hold
};

// Collects the names in every journal copy of `blocks`, the blocks of folder `folderInode` (also old block lists
// taken from journal copies of its inode). A copy whose block starts with "." names its own folder, which is then
// taken as the parent. Htree index blocks are skipped. A name seen in several copies (same parent, inode and name)
// is added once, with the newest transaction holding it. Returns false when `out` reached the limit.
bool HarvestJournalNames(const JournalIndex& index, const ReadJournalBlockFn& read, uint32_t folderInode,
                         std::span<const uint64_t> blocks, const NameHarvestOptions& options,
                         std::vector<NameCandidate>& out);

// Collects the names of an inline folder (ext4's inline_data: its entries lie in its own record) from every
// journal copy of the inode-table block that holds `slot`, in which the record shows that folder live: a folder
// with inline data, links, no deletion time and `generation`. Deduplicated as by HarvestJournalNames. Returns
// false when `out` reached the limit.
bool HarvestInlineFolderNames(const JournalIndex& index, const ReadJournalBlockFn& read, uint32_t folderInode,
                              const InodeSlot& slot, uint32_t generation, const NameHarvestOptions& options,
                              std::vector<NameCandidate>& out);

// Adds the entries left in the slack of live directory block `block` (file-system block `fsBlock` of folder
// `folderInode`). Names still in the chain are live names, not candidates. Returns false when `out` reached the
// limit.
bool HarvestLiveSlack(std::span<const uint8_t> block, uint32_t folderInode, uint64_t fsBlock,
                      const NameHarvestOptions& options, std::vector<NameCandidate>& out);

}  // namespace sm::ext2
