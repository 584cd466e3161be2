// journal_fuzz.cpp --- libFuzzer target: any bytes as a journal file: the whole-log scan, then the inode-copy and
// name harvesting that read the copies it indexed, and the directory-block and inode decoders on every block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "ext2/journal_directory_names.h"
#include "ext2/journal_format.h"
#include "ext2/journal_live_inode.h"
#include "ext2/journal_map_block.h"
#include "ext2/journal_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  const std::span<const uint8_t> input(data, size);
  // The block size the superblock claims when it is one a file system can have, so that seeds are plain journals.
  uint32_t blockSize = sm::ext2::loadBe32(input, 12);
  if (blockSize != 1024 && blockSize != 2048 && blockSize != 4096) blockSize = 1024;
  // One block more than the bytes hold: reads of it fail, as a bad sector would.
  const uint32_t journalBlocks = static_cast<uint32_t>(size / blockSize) + 1;
  const sm::ext2::ReadJournalBlockFn read = [&](uint32_t logical, std::span<uint8_t> out) {
    const uint64_t offset = uint64_t{logical} * blockSize;
    if (out.size() != blockSize || offset >= size) return false;
    const size_t n = std::min<uint64_t>(blockSize, size - offset);
    std::memcpy(out.data(), data + offset, n);
    std::fill(out.begin() + n, out.end(), uint8_t{0});
    return true;
  };

  const sm::ext2::JournalScan scan = sm::ext2::ScanJournal(blockSize, journalBlocks, read);

  // Every indexed block as an inode-table block and as a directory block; a few slots and blocks are enough.
  std::vector<uint64_t> blocks;
  for (const auto& copy : scan.index.All())
    if (blocks.empty() || blocks.back() != copy.fsBlock) blocks.push_back(copy.fsBlock);
  if (blocks.size() > 16) blocks.resize(16);
  for (uint64_t fsBlock : blocks) {
    for (uint32_t inodeSize : {128u, 256u}) {
      sm::ext2::LiveInodeRequest request;
      request.slot = {fsBlock, static_cast<uint32_t>(fsBlock % (blockSize / inodeSize)) * inodeSize, inodeSize};
      request.rules = {blockSize, 1u << 20, 1};
      request.includeUncommitted = true;
      const sm::ext2::LiveInodeCopy live = sm::ext2::FindLiveInodeCopy(scan.index, read, request);
      if (live.result == sm::ext2::LiveInodeResult::Found) {
        std::vector<uint8_t> map(blockSize);
        const sm::ext2::ReadHomeBlockFn home = [&](uint64_t b, std::span<uint8_t> out) {
          return b <= UINT32_MAX && read(static_cast<uint32_t>(b), out);
        };
        sm::ext2::ReadMapBlock(scan.index, read, home, live.fields.block[12], live.copy.tid,
                               sm::ext2::MapBlockKind::Indirect, 0, request.rules, map);
      }
    }
  }
  sm::ext2::NameHarvestOptions options;
  options.rules = {blockSize, 1u << 20, (size & 1) == 0};
  options.maxCandidates = 4096;
  std::vector<sm::ext2::NameCandidate> candidates;
  sm::ext2::HarvestJournalNames(scan.index, read, 2, blocks, options, candidates);

  // The decoders straight on the input, block by block, whatever the scan made of it.
  std::vector<uint8_t> block(blockSize);
  for (uint32_t logical = 0; logical < journalBlocks && logical < 64; ++logical) {
    if (!read(logical, block)) continue;
    sm::ext2::HarvestLiveSlack(block, 2, logical, options, candidates);
    sm::ext2::CheckIndirectBlock(block, {blockSize, 1u << 20, 1});
    sm::ext2::CheckExtentNode(block, static_cast<uint16_t>((blockSize - 12) / 12), -1, false, {blockSize, 1u << 20, 1});
    for (uint32_t offset = 0; offset + 128 <= blockSize; offset += 128)
      sm::ext2::CheckLiveInode(sm::ext2::DecodeJournalInode(std::span(block).subspan(offset, 128)),
                               {blockSize, 1u << 20, 1});
  }
  return 0;
}
