// journal_deletion_fixture.h --- ext3/ext4 images on which files and a folder were deleted the way a kernel
// deletes them (pointers, size and i_blocks zeroed, entries wiped), with the live and the deleted versions of
// their inode-table and directory blocks in the journal as two old, checkpointed transactions. Made with mke2fs
// and debugfs alone.
//
// Header-only, shared by the ext2 and the command-line tests.
#pragma once

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/disk_image_builder.h"

namespace sm::testing {

struct KernelDeletionCase {
  std::string fsType = "ext3";
  uint32_t blockSize = 1024;
  uint32_t inodeSize = 256;
  bool wipeEntries = true;   // as kernels since 2021 do; debugfs' rm leaves them in the slack
  bool checkpointed = true;  // false: the transactions stay live, the volume needs recovery, as after a crash
};

inline std::string CaseName(const KernelDeletionCase& c) {
  return c.fsType + "_" + std::to_string(c.blockSize) + "Block" + std::to_string(c.inodeSize) + "Inode" +
         (c.wipeEntries ? "Wiped" : "Slack");
}

namespace journal_fixture {

inline std::vector<uint8_t> ReadBlock(const std::string& image, uint64_t block, uint32_t blockSize) {
  std::vector<uint8_t> out(blockSize);
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(block * blockSize));
  in.read(reinterpret_cast<char*>(out.data()), blockSize);
  return out;
}

inline void AppendBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t InodeOf(const std::string& image, const std::string& path) {
  const std::string out = RunDebugfs(image, {"stat " + path}, false);
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("Inode: ([0-9]+)"))) throw std::runtime_error("no inode: " + out);
  return static_cast<uint32_t>(std::stoul(m[1]));
}

inline uint64_t InodeTableBlockOf(const std::string& image, uint32_t inode) {
  const std::string out = RunDebugfs(image, {"imap <" + std::to_string(inode) + ">"}, false);
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("located at block ([0-9]+)"))) throw std::runtime_error("imap: " + out);
  return std::stoull(m[1]);
}

// The blocks `stat` lists for an inode (data and map blocks alike), from its BLOCKS/EXTENTS section.
inline std::vector<uint64_t> BlocksOf(const std::string& image, uint32_t inode) {
  const std::string out = RunDebugfs(image, {"blocks <" + std::to_string(inode) + ">"}, false);
  std::vector<uint64_t> blocks;
  std::istringstream words(out);
  for (std::string w; words >> w;)
    if (std::regex_match(w, std::regex("[0-9]+"))) blocks.push_back(std::stoull(w));
  return blocks;
}

// The map blocks (IND, DIND, TIND, extent index and leaf blocks) that `stat` names.
inline std::vector<uint64_t> MapBlocksOf(const std::string& image, uint32_t inode) {
  const std::string out = RunDebugfs(image, {"stat <" + std::to_string(inode) + ">"}, false);
  std::vector<uint64_t> blocks;
  const std::regex map("\\((?:IND|DIND|TIND|ETB[0-9]*)\\):([0-9]+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), map); it != std::sregex_iterator(); ++it)
    blocks.push_back(std::stoull((*it)[1]));
  return blocks;
}

// debugfs' names for the 15 pointers of an inode (it knows the last three by name only).
inline std::vector<std::string> PointerFields() {
  std::vector<std::string> fields;
  for (int k = 0; k < 12; ++k) fields.push_back("block[" + std::to_string(k) + "]");
  for (const char* level : {"IND", "DIND", "TIND"}) fields.push_back(std::string("block[") + level + "]");
  return fields;
}

}  // namespace journal_fixture

// The files deleted on a KernelDeletionImage, by the path they had, with the bytes they held.
struct KernelDeletionImage {
  std::string image;
  std::map<std::string, std::string> deleted;               // "home/ann/report.odt" -> content
  std::map<std::string, uint32_t> inodes;                   // every path made -> inode
  std::map<std::string, std::vector<uint64_t>> dataBlocks;  // each deleted file's data blocks, in file order
  std::string keptPath = "home/kept.txt";
  std::string keptContent = "still here";
};

// Pattern bytes of `size`, different per seed.
inline std::string PatternBytes(uint64_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 16);
  }
  return bytes;
}

// home/kept.txt stays; home/ann/report.odt, home/ann/big.bin (reaching into the double-indirect range of a
// block-mapped file), home/ann/old/a.txt, home/ann/old/b.bin and the folder home/ann/old are deleted. `dir` holds
// the scratch files.
inline KernelDeletionImage MakeKernelDeletionImage(const std::string& dir, const KernelDeletionCase& c) {
  using namespace journal_fixture;
  KernelDeletionImage out;
  out.image = dir + "/fs.img";
  const uint32_t bs = c.blockSize;
  const uint32_t perBlock = bs / 4;
  const std::map<std::string, std::string> files = {
      {"home/ann/report.odt", PatternBytes(2 * bs + 77, 1)},
      {"home/ann/big.bin", PatternBytes(uint64_t{12 + perBlock + 20} * bs + 123, 2)},
      {"home/ann/old/a.txt", "the first file of the deleted folder\n"},
      {"home/ann/old/b.bin", PatternBytes(5 * bs + 1, 3)},
  };
  out.deleted = files;

  ExtFsOptions options;
  options.fsType = c.fsType;
  options.blockSize = bs;
  options.inodeSize = c.inodeSize;
  options.sizeBytes = bs == 1024 ? 24u << 20 : 48u << 20;
  MakeExtFileSystem(out.image, options);
  std::vector<std::string> make = {"mkdir home", "mkdir home/ann", "mkdir home/ann/old"};
  std::ofstream(dir + "/kept.src") << out.keptContent;
  make.push_back("write " + dir + "/kept.src " + out.keptPath);
  int n = 0;
  for (const auto& [path, content] : files) {
    const std::string source = dir + "/src" + std::to_string(n++);
    std::ofstream(source, std::ios::binary) << content;
    make.push_back("write " + source + " " + path);
  }
  RunDebugfs(out.image, make);
  for (const char* path : {"home", "home/ann", "home/ann/old", "home/kept.txt"})
    out.inodes[path] = InodeOf(out.image, path);
  for (const auto& [path, content] : files) {
    out.inodes[path] = InodeOf(out.image, path);
    const std::vector<uint64_t> map = MapBlocksOf(out.image, out.inodes[path]);
    for (uint64_t b : BlocksOf(out.image, out.inodes[path]))
      if (std::find(map.begin(), map.end(), b) == map.end()) out.dataBlocks[path].push_back(b);
  }

  // The blocks the deletion changes: the inode-table blocks, and the folders' directory blocks.
  std::set<uint64_t> journalled;
  for (const auto& [path, inode] : out.inodes) journalled.insert(InodeTableBlockOf(out.image, inode));
  for (const char* folder : {"home/ann", "home/ann/old"})
    for (uint64_t b : BlocksOf(out.image, out.inodes[folder])) journalled.insert(b);
  std::vector<uint64_t> mapBlocks;
  for (const auto& [path, content] : files)
    for (uint64_t b : MapBlocksOf(out.image, out.inodes[path])) mapBlocks.push_back(b);

  std::string blockList;
  for (uint64_t b : journalled) {
    AppendBytes(dir + "/live.bin", ReadBlock(out.image, b, bs));
    blockList += (blockList.empty() ? "" : ",") + std::to_string(b);
  }

  // The deletion: unlinks (debugfs frees the blocks and sets dtime), then what debugfs leaves and a kernel does
  // not: the pointers, size and i_blocks zeroed, and the removed entries wiped.
  std::vector<std::string> del;
  const uint32_t tail = c.fsType == "ext4" ? 12 : 0;  // the checksum entry of metadata_csum folders
  // Once emptied, a folder holds "." and ".." only, ".." reaching to the block's end (or to the checksum entry):
  // everything after the first 24 bytes is what the removed entries held.
  const std::string wipe = " -o 24 -l " + std::to_string(bs - 24 - tail) + " -p 0";
  for (const auto& [path, content] : files) del.push_back("rm " + path);
  del.push_back("rmdir home/ann/old");
  // By block number, after every change by path: a wiped block no longer matches its checksum on ext4.
  if (c.wipeEntries)
    for (const char* folder : {"home/ann", "home/ann/old"})
      for (uint64_t b : BlocksOf(out.image, out.inodes[folder]))
        del.push_back("zap_block" + wipe + " " + std::to_string(b));
  for (const auto& [path, inode] : out.inodes) {
    if (path.rfind("home/ann/", 0) != 0) continue;
    const std::string ref = "<" + std::to_string(inode) + ">";
    for (const std::string& field : PointerFields()) del.push_back("sif " + ref + " " + field + " 0");
    del.push_back("sif " + ref + " size 0");
    del.push_back("sif " + ref + " blocks 0");
  }
  RunDebugfs(out.image, del);
  for (uint64_t b : journalled) AppendBytes(dir + "/del.bin", ReadBlock(out.image, b, bs));

  std::string revoked;
  for (uint64_t b : mapBlocks) revoked += (revoked.empty() ? "" : ",") + std::to_string(b);
  const std::string open = c.fsType == "ext4" ? "jo -c" : "jo";
  RunDebugfs(out.image,
             {open, "jw -b " + blockList + " " + dir + "/live.bin", "jc", open,
              "jw -b " + blockList + (revoked.empty() ? "" : " -r " + revoked) + " " + dir + "/del.bin", "jc"});
  if (c.checkpointed) RunDebugfs(out.image, {"jr"});  // checkpointed: s_start 0, both transactions now old ones
  return out;
}

// How the two files of a ReusedBlockImage were deleted: as a kernel deletes (the map zeroed, so only the journal
// gives it back) or as debugfs' rm alone deletes (the inode keeps its map).
enum class DeletedBy { Kernel, OwnMapKept };

struct ReusedBlockCase {
  std::string name;
  DeletedBy older = DeletedBy::Kernel;
  DeletedBy newer = DeletedBy::Kernel;
  bool firstBlockTaken = false;     // the newer file was given the older one's first block, else its second
  bool sameDeletionSecond = false;  // both deleted in the same second
};

// docs/a.bin deleted; its blocks (from the first or the second on) given to docs/b.bin, which was deleted too. The
// bitmap says free for every block of both. The journal holds four transactions: a live, a deleted, b live, b
// deleted (inode-table and folder blocks).
struct ReusedBlockImage {
  std::string image;
  std::string older, newer;  // the contents
  uint32_t olderInode = 0, newerInode = 0;
  std::vector<uint64_t> olderBlocks, newerBlocks;  // data blocks in file order
};

inline ReusedBlockImage MakeReusedBlockImage(const std::string& dir, const ReusedBlockCase& c) {
  using namespace journal_fixture;
  constexpr uint32_t kBlock = 1024;
  constexpr uint32_t kDeletedAt = 1700000000;
  ReusedBlockImage out;
  out.image = dir + "/reused.img";
  out.older = PatternBytes(5 * kBlock + 100, 21);
  out.newer = PatternBytes(2 * kBlock + 10, 22);
  ExtFsOptions options;
  options.fsType = "ext3";
  options.blockSize = kBlock;
  options.inodeSize = 256;
  options.sizeBytes = 8u << 20;
  MakeExtFileSystem(out.image, options);
  std::ofstream(dir + "/older.src", std::ios::binary) << out.older;
  std::ofstream(dir + "/newer.src", std::ios::binary) << out.newer;
  RunDebugfs(out.image, {"mkdir docs", "write " + dir + "/older.src docs/a.bin"});
  out.olderInode = InodeOf(out.image, "docs/a.bin");
  out.olderBlocks = BlocksOf(out.image, out.olderInode);
  const uint64_t table = InodeTableBlockOf(out.image, out.olderInode);
  const uint64_t folder = BlocksOf(out.image, InodeOf(out.image, "docs")).at(0);
  const std::string blocks = std::to_string(table) + "," + std::to_string(folder);
  auto snapshot = [&](const std::string& name) {
    AppendBytes(dir + "/" + name, ReadBlock(out.image, table, kBlock));
    AppendBytes(dir + "/" + name, ReadBlock(out.image, folder, kBlock));
  };
  auto remove = [&](const std::string& path, uint32_t inode, DeletedBy by, uint32_t when) {
    const std::string ref = "<" + std::to_string(inode) + ">";
    std::vector<std::string> del = {"rm " + path};
    if (by == DeletedBy::Kernel) {
      for (const std::string& field : PointerFields()) del.push_back("sif " + ref + " " + field + " 0");
      del.insert(del.end(), {"sif " + ref + " size 0", "sif " + ref + " blocks 0"});
    }
    del.push_back("sif " + ref + " dtime " + std::to_string(when));
    RunDebugfs(out.image, del);
  };
  snapshot("t1");
  remove("docs/a.bin", out.olderInode, c.older, kDeletedAt);
  snapshot("t2");
  // The newer file gets another inode, and the older file's blocks from its first or its second on.
  const std::string keepInode = "<" + std::to_string(out.olderInode) + ">";
  const std::string keepBlock = std::to_string(out.olderBlocks.at(0));
  std::vector<std::string> write = {"seti " + keepInode};
  if (!c.firstBlockTaken) write.push_back("setb " + keepBlock);
  write.push_back("write " + dir + "/newer.src docs/b.bin");
  write.push_back("freei " + keepInode);
  if (!c.firstBlockTaken) write.push_back("freeb " + keepBlock);
  RunDebugfs(out.image, write);
  out.newerInode = InodeOf(out.image, "docs/b.bin");
  out.newerBlocks = BlocksOf(out.image, out.newerInode);
  snapshot("t3");
  remove("docs/b.bin", out.newerInode, c.newer, c.sameDeletionSecond ? kDeletedAt : kDeletedAt + 100);
  snapshot("t4");
  std::vector<std::string> journal;
  for (const char* t : {"t1", "t2", "t3", "t4"})
    journal.insert(journal.end(), {"jo", "jw -b " + blocks + " " + dir + "/" + t, "jc"});
  RunDebugfs(out.image, journal);
  RunDebugfs(out.image, {"jr"});
  return out;
}

// Files whose bytes lie in their inode record: ext4 inline files (one within i_block, one reaching into the
// system.data attribute) or ext3 symbolic links (a short target in i_block, a long one in a block). Each is
// deleted the way a kernel deletes it (i_block, size and i_blocks zeroed, entries wiped), with the live and the
// deleted versions of the inode-table and folder blocks journalled.
struct InRecordDeletionImage {
  std::string image;
  std::map<std::string, std::string> deleted;  // path -> bytes (a symbolic link's: its target)
  std::map<std::string, uint32_t> inodes;
};

enum class InRecordKind {
  InlineFiles,    // ext4 inline files in a folder of blocks
  InlineFolder,   // the same in a folder that is inline itself: its names are in its record's copies
  SymbolicLinks,  // ext3
};

inline InRecordDeletionImage MakeInRecordDeletionImage(const std::string& dir, InRecordKind kind) {
  const bool inlineFiles = kind != InRecordKind::SymbolicLinks;
  using namespace journal_fixture;
  constexpr uint32_t kBlock = 1024;
  InRecordDeletionImage out;
  out.image = dir + "/inrecord.img";
  ExtFsOptions options;
  options.fsType = inlineFiles ? "ext4" : "ext3";
  options.blockSize = kBlock;
  options.inodeSize = 256;
  options.sizeBytes = 8u << 20;
  if (inlineFiles) options.extraArgs = {"-O inline_data"};
  MakeExtFileSystem(out.image, options);
  std::vector<std::string> make = {"mkdir docs"};
  if (kind == InRecordKind::InlineFiles) {
    // Enough live names that docs is a folder of blocks, not an inline folder itself.
    const std::string empty = dir + "/empty";
    std::ofstream{empty};
    for (int k = 0; k < 12; ++k)
      make.push_back("write " + empty + " docs/a-rather-long-name-that-fills-" + std::to_string(k));
  }
  if (inlineFiles) {
    out.deleted = {{"docs/tiny.txt", "twenty bytes of text"}, {"docs/note.txt", PatternBytes(100, 31)}};
    int n = 0;
    for (const auto& [path, content] : out.deleted) {
      const std::string source = dir + "/inline" + std::to_string(n++);
      std::ofstream(source, std::ios::binary) << content;
      make.push_back("write " + source + " " + path);
    }
  } else {
    out.deleted = {{"docs/short", "../target/file.txt"}, {"docs/long", "/" + std::string(150, 'x') + "/end"}};
    for (const auto& [path, target] : out.deleted) make.push_back("symlink " + path + " " + target);
  }
  RunDebugfs(out.image, make);
  std::set<uint64_t> journalled;
  for (const auto& [path, content] : out.deleted) {
    out.inodes[path] = InodeOf(out.image, path);
    journalled.insert(InodeTableBlockOf(out.image, out.inodes[path]));
  }
  const uint32_t docs = InodeOf(out.image, "docs");
  for (uint64_t b : BlocksOf(out.image, docs)) journalled.insert(b);
  journalled.insert(InodeTableBlockOf(out.image, docs));  // an inline folder's entries are in its record
  std::string blockList;
  for (uint64_t b : journalled) {
    AppendBytes(dir + "/live.bin", ReadBlock(out.image, b, kBlock));
    blockList += (blockList.empty() ? "" : ",") + std::to_string(b);
  }
  std::vector<std::string> del;
  for (const auto& [path, content] : out.deleted) del.push_back("rm " + path);
  for (const auto& [path, inode] : out.inodes) {
    const std::string ref = "<" + std::to_string(inode) + ">";
    for (const std::string& field : PointerFields()) del.push_back("sif " + ref + " " + field + " 0");
    del.insert(del.end(), {"sif " + ref + " size 0", "sif " + ref + " blocks 0"});
  }
  // The removed entries wiped, where the folder holds nothing else (the inline files' folder keeps live names, so
  // theirs stay in the slack, as debugfs' rm leaves them).
  if (!inlineFiles)
    for (uint64_t b : BlocksOf(out.image, docs))
      del.push_back("zap_block -o 24 -l " + std::to_string(kBlock - 24) + " -p 0 " + std::to_string(b));
  RunDebugfs(out.image, del);
  for (uint64_t b : journalled) AppendBytes(dir + "/del.bin", ReadBlock(out.image, b, kBlock));
  const std::string open = inlineFiles ? "jo -c" : "jo";
  RunDebugfs(out.image, {open, "jw -b " + blockList + " " + dir + "/live.bin", "jc", open,
                         "jw -b " + blockList + " " + dir + "/del.bin", "jc"});
  RunDebugfs(out.image, {"jr"});
  return out;
}

}  // namespace sm::testing
