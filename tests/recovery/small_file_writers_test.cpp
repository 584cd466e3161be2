// small_file_writers_test.cpp --- small files written beside the save run: the same files, times, reports and
// questions, in the same order, as when the run writes every file itself.
#include "recovery/small_file_writers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "fixtures/recording_presenter.h"
#include "recovery/copy_out.h"
#include "recovery_fixtures.h"

namespace sm::recovery {
namespace {

using ext2::testing::FileContent;
using testing::FilesBelow;

// Everything a run showed and did, in order, to compare a run with writers against one without.
struct RunRecord {
  std::vector<std::string> shown;  // "folder name n / m" per ShowFile
  std::vector<std::string> ended;
  std::vector<std::string> asked;
  std::map<std::string, std::string> files;
  std::map<std::string, int64_t> mtimes;
  std::string lastProgress;
  uint64_t written = 0, failed = 0, renamed = 0, withZeros = 0, bytesWritten = 0;
  int badSectorQuestions = 0;
};

class SmallFileWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = env_.File("src");
    // Three folders of small files (one run of blocks, a hole, an empty file), names that become equal when made
    // safe, a file that grows under a temporary name, and a large one between them that the run writes itself.
    for (int folder = 0; folder < 3; ++folder)
      for (int i = 0; i < 45; ++i) {
        const std::string path = src_ + "/f" + std::to_string(folder) + "/file" + std::to_string(i) + ".txt";
        sm::testing::WritePatternFile(path, 100 + 997 * static_cast<uint64_t>(i * (folder + 1)), 10 + i);
        ext2::testing::SetMtime(path, 1500000000 + 60 * i + folder);
      }
    sm::testing::WriteTreeFile(src_, "f1/a:b.txt", "colon");
    sm::testing::WriteTreeFile(src_, "f1/a_b.txt", "underscore");
    sm::testing::WriteTreeFile(src_, "f1/empty.txt", "");
    sm::testing::WritePatternFile(src_ + "/f1/big.bin", 1536 * 1024, 3);
    sm::testing::WritePatternFile(src_ + "/f1/huge.bin", SmallFileWriters::kFileBytes + 4096, 4);
    {
      // 8 KiB of data, a hole of 64 KiB, 4 KiB of data: a small file with a hole in it.
      const std::string path = src_ + "/f2/holey.bin";
      std::ofstream out(path, std::ios::binary);
      out << std::string(8192, 'h');
      out.seekp(8192 + 65536);
      out << std::string(4096, 'e');
    }
    fs_ = env_.File("fs.img");
    sm::testing::ExtFsOptions options;
    options.fsType = "ext4";
    options.blockSize = 4096;
    options.sizeBytes = 48 << 20;
    options.sourceDir = src_;
    sm::testing::MakeExtFileSystem(fs_, options);
  }

  // `onFile`, when given, is called with the job at each file shown (to press Stop in the middle of the run).
  RunRecord Run(unsigned writers, const std::string& dest,
                std::function<void(CopyOutJob&, const SavingFileFields&)> onFile = nullptr) {
    ext2::Ext2Workspace workspace;
    ext2::testing::MakeDiskWith(env_, fs_);
    ext2::testing::RecordingObserver analysis;
    EXPECT_EQ(ext2::testing::Analyse(workspace, fs_, analysis), ext2::OpenResult::Opened);
    testing::CheckSubtree(workspace, workspace.folderTree.topItem());
    SaveOptions options;
    CopyOutJob job;
    job.source = CopyOutSource::CheckedFolders;
    job.destinationPath = dest;
    testing::RecordingCopyObserver observer;
    if (onFile) observer.onFile = [&](const SavingFileFields& fields) { onFile(job, fields); };
    testing::ScriptedCopyPrompter prompter;
    sm::testing::ScriptedBadSectorPrompt badSectors({BadSectorAnswer::Skip});
    CopyOutEngine engine(workspace, options, job, observer, prompter);
    engine.SetWriterThreads(writers);
    engine.StartCopyOut();

    RunRecord record;
    for (const SavingFileFields& f : observer.files)
      record.shown.push_back(f.folderPath.substr(dest.size()) + " " + f.fileName + " " + f.filesText);
    for (const std::string& e : observer.ended) record.ended.push_back(e.substr(dest.size()));
    for (const std::string& q : prompter.asked) record.asked.push_back(q);
    record.files = FilesBelow(dest);
    for (const auto& item : std::filesystem::recursive_directory_iterator(dest)) {
      struct stat st {};
      if (item.is_regular_file() && ::stat(item.path().c_str(), &st) == 0)
        record.mtimes[item.path().string().substr(dest.size())] = st.st_mtime;
    }
    if (!observer.progress.empty()) record.lastProgress = observer.progress.back().percentText;
    record.written = job.filesWritten;
    record.failed = job.filesFailed;
    record.renamed = job.filesRenamed;
    record.withZeros = job.filesWithUnreadableBlocks;
    record.bytesWritten = job.bytesWritten;
    record.badSectorQuestions = badSectors.asked;
    return record;
  }

  static void ExpectSame(const RunRecord& serial, const RunRecord& parallel) {
    EXPECT_EQ(parallel.shown, serial.shown);
    EXPECT_EQ(parallel.ended, serial.ended);
    EXPECT_EQ(parallel.asked, serial.asked);
    EXPECT_TRUE(parallel.files == serial.files);
    EXPECT_EQ(parallel.mtimes, serial.mtimes);
    EXPECT_EQ(parallel.lastProgress, serial.lastProgress);
    EXPECT_EQ(parallel.written, serial.written);
    EXPECT_EQ(parallel.failed, serial.failed);
    EXPECT_EQ(parallel.renamed, serial.renamed);
    EXPECT_EQ(parallel.withZeros, serial.withZeros);
    EXPECT_EQ(parallel.bytesWritten, serial.bytesWritten);
    EXPECT_EQ(parallel.badSectorQuestions, serial.badSectorQuestions);
  }

  sm::testing::TestEnvironment env_;
  std::string src_, fs_;
};

TEST_F(SmallFileWritersTest, WritersGiveWhatTheRunGivesAloneInTheSameOrder) {
  const RunRecord serial = Run(0, env_.File("serial") + "/");
  const RunRecord parallel = Run(3, env_.File("parallel") + "/");
  ExpectSame(serial, parallel);
  // And what the run gives is the source tree, with its times.
  EXPECT_EQ(parallel.written, 3u * 45 + 6);
  EXPECT_EQ(parallel.files.at("f1/big.bin"), FileContent(src_ + "/f1/big.bin"));
  EXPECT_EQ(parallel.files.at("f2/holey.bin"), FileContent(src_ + "/f2/holey.bin"));
  EXPECT_EQ(parallel.files.at("f0/file44.txt"), FileContent(src_ + "/f0/file44.txt"));
  EXPECT_EQ(parallel.mtimes.at("f2/file7.txt"), 1500000000 + 60 * 7 + 2);
  EXPECT_EQ(parallel.renamed, 1u);
  EXPECT_EQ(parallel.lastProgress, "100% Completed");
}

// A bad sector in a small file: the kernel's copy fails, the writer leaves the file to the run, which reads it
// through the bad-sector policy (one question) in its turn; the files after it are still reported in order.
TEST_F(SmallFileWritersTest, AFileWithABadSectorIsWrittenByTheRunInItsTurn) {
  const uint64_t sector = ext2::testing::kPartitionStart + sm::testing::FileBlock(fs_, "/f1/file20.txt", 1) * 8 + 2;
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", std::to_string(sector).c_str(), 1);
  const RunRecord serial = Run(0, env_.File("serial") + "/");
  const RunRecord parallel = Run(2, env_.File("parallel") + "/");
  ::unsetenv("SALVAGEMEISTER_FAIL_SECTORS");
  ExpectSame(serial, parallel);
  EXPECT_EQ(parallel.badSectorQuestions, 1);
  EXPECT_EQ(parallel.withZeros, 1u);
  std::string expected = FileContent(src_ + "/f1/file20.txt");
  std::fill(expected.begin() + 4096 + 2 * 512, expected.begin() + 4096 + 3 * 512, '\0');
  EXPECT_EQ(parallel.files.at("f1/file20.txt"), expected);
  EXPECT_EQ(parallel.files.at("f1/file21.txt"), FileContent(src_ + "/f1/file21.txt"));
}

// A name that something took in the folder meanwhile is never written over: the writer's open fails, the file
// comes back as failed with the reason, and what stands there keeps its content.
TEST_F(SmallFileWritersTest, AWriterNeverReplacesWhatStandsUnderTheName) {
  ext2::Ext2Workspace workspace;
  ext2::testing::MakeDiskWith(env_, fs_);
  ext2::testing::RecordingObserver analysis;
  ASSERT_EQ(ext2::testing::Analyse(workspace, fs_, analysis), ext2::OpenResult::Opened);
  const std::string folder = env_.File("out");
  std::filesystem::create_directories(folder);
  sm::testing::WriteTreeFile(folder, "taken.txt", "someone else's");
  // Neither file names a block: made, given its time, closed.
  auto batch = std::make_unique<SmallFileBatch>();
  batch->folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(batch->folderFd, 0);
  for (const char* name : {"free.txt", "taken.txt"}) {
    SmallFile& file = batch->files.emplace_back();
    file.name = name;
    file.fullPath = folder + "/" + name;
    file.mtime = 1400000000;
  }
  SmallFileWriters writers(workspace.volume, 2);
  writers.Submit(std::move(batch));
  EXPECT_EQ(writers.inFlight(), 1u);
  const auto done = writers.TakeOldest(true);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(writers.TakeOldest(true), nullptr) << "nothing more was given";
  EXPECT_EQ(done->files[0].outcome, SmallFile::Outcome::Written);
  EXPECT_EQ(done->files[1].outcome, SmallFile::Outcome::Failed);
  EXPECT_EQ(done->files[1].error, EEXIST);
  EXPECT_EQ(FileContent(folder + "/taken.txt"), "someone else's");
  struct stat st {};
  ASSERT_EQ(::stat((folder + "/free.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mtime, 1400000000);
}

// Stop pressed while batches are out: the files handed over before still finish and are reported, and the run
// tells exactly what it wrote: every file in the destination is reported written, and every file reported
// written is there, whole.
TEST_F(SmallFileWritersTest, AStoppedRunReportsExactlyTheFilesItWrote) {
  const std::string dest = env_.File("stopped") + "/";
  int shown = 0;
  const RunRecord record = Run(2, dest, [&](CopyOutJob& job, const SavingFileFields&) {
    if (++shown == 10) job.saveStopRequested = true;
  });
  std::set<std::string> reported;
  for (const std::string& ended : record.ended)
    if (ended.ends_with(": written")) reported.insert(ended.substr(0, ended.size() - std::string(": written").size()));
  std::set<std::string> present;
  for (const auto& [path, content] : record.files) {
    present.insert(path);
    if (path.find("/file") != std::string::npos) EXPECT_EQ(content, FileContent(src_ + "/" + path)) << path;
  }
  EXPECT_EQ(reported, present);
  EXPECT_EQ(record.written, present.size());
  EXPECT_GE(present.size(), 10u);
  EXPECT_LT(present.size(), 3u * 45) << "the run stopped";
}

TEST(SmallFileWriters, OnlyMachinesWithTwoProcessorsOrMoreGetWriters) {
  EXPECT_EQ(SmallFileWriters::WritersFor(0), 0u);
  EXPECT_EQ(SmallFileWriters::WritersFor(1), 0u);
  EXPECT_EQ(SmallFileWriters::WritersFor(2), 2u);
  EXPECT_EQ(SmallFileWriters::WritersFor(64), 4u);
}

}  // namespace
}  // namespace sm::recovery
