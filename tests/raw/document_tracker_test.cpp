// document_tracker_test.cpp --- documents delimited window after window, on disks held in memory.
#include "raw/document_tracker.h"

#include <gtest/gtest.h>

#include "raw_fixture_disk.h"
#include "raw_test_support.h"

namespace sm::raw {

void PrintTo(const ClosedDocument& d, std::ostream* os) {
  *os << "{" << d.start << " +" << d.length << " " << KindStem(d.kind) << (d.truncated ? " truncated" : "") << "}";
}

namespace {

using namespace sm::raw::testing;

// A disk of noise with documents put at chosen sectors.
class MemoryDisk {
 public:
  explicit MemoryDisk(uint64_t sectors) : bytes_(NoiseBytes(sectors * kSectorBytes, 7)) {}
  MemoryDisk& Put(uint64_t sector, const std::vector<uint8_t>& b) {
    std::copy(b.begin(), b.end(), bytes_.begin() + long(sector * kSectorBytes));
    return *this;
  }
  // Runs the tracker over the disk as the scan does: window after window, jumping past documents. With
  // `splitAt` (1 to 799), each window is handed over in two parts, its first splitAt sectors and the rest.
  std::vector<ClosedDocument> Scan(uint64_t sourceBytes = UINT64_MAX, uint64_t splitAt = 0) {
    MemoryByteSource source({bytes_.data(), std::min<uint64_t>(sourceBytes, bytes_.size())});
    DocumentTracker tracker;
    std::vector<ClosedDocument> closed;
    std::vector<uint8_t> window(kWindowBytes);
    for (uint64_t current = 0; current * kSectorBytes < bytes_.size();) {
      const uint64_t at = current * kSectorBytes;
      std::fill(window.begin(), window.end(), 0);
      std::copy(bytes_.begin() + long(at), bytes_.begin() + long(std::min<uint64_t>(bytes_.size(), at + kWindowBytes)),
                window.begin());
      if (splitAt > 0 && splitAt < kWindowSectors) {
        const std::span<const uint8_t> whole(window);
        tracker.ProcessWindow(whole.first(splitAt * kSectorBytes), current, source, &closed);
        tracker.ProcessWindow(whole.subspan(splitAt * kSectorBytes), current + splitAt, source, &closed);
      } else {
        tracker.ProcessWindow(window, current, source, &closed);
      }
      current = std::max(current + kWindowSectors, tracker.nextSector());
    }
    tracker.Finish(source, &closed);
    return closed;
  }

 private:
  std::vector<uint8_t> bytes_;
};

uint64_t Bytes(uint64_t sector) { return sector * kSectorBytes; }

TEST(DocumentTracker, CompleteDocumentsInDiskOrderAcrossWindows) {
  const auto word = SmallWordDocument(40 * 512);  // 43 sectors
  const auto png = BuildPng(100, 100, 1);
  const auto pdf = BuildPdf(PdfShape::Plain, 3000, 2);
  // A compound file whose stream holds a sector-aligned PNG: the PNG belongs to it.
  const auto icon = BuildPng(20, 20, 4);
  std::vector<uint8_t> stream = NoiseBytes(icon.size() + 4096, 3);
  std::copy(icon.begin(), icon.end(), stream.begin() + 1024);
  const auto holder = BuildCompoundFile({{"WordDocument", stream}}, false);
  MemoryDisk disk(3000);
  disk.Put(10, word).Put(53, pdf);  // straight after the Word file
  disk.Put(780, png);               // runs across the first window's end
  disk.Put(1700, holder);
  disk.Put(1700 + holder.size() / 512, word);
  const DocumentKind doc{RawFileType::Doc};
  EXPECT_EQ(disk.Scan(), (std::vector<ClosedDocument>{
                             {Bytes(10), word.size(), doc, false},
                             {Bytes(53), pdf.size(), {RawFileType::Pdf}, false},
                             {Bytes(780), png.size(), {RawFileType::Png}, false},
                             {Bytes(1700), holder.size(), doc, false},
                             {Bytes(1700) + holder.size(), word.size(), doc, false},
                         }));
}

TEST(DocumentTracker, TruncatedDocumentsEndAtTheNextSoundHeader) {
  const auto png = BuildPng(200, 200, 1, 4000);
  const auto cutPng = std::vector<uint8_t>(png.begin(), png.begin() + 3000);
  const auto word = SmallWordDocument();
  auto brokenWord = word;
  brokenWord[0x1C] = 0xFF;  // byte order: a decoy, which must not end the cut PNG
  std::vector<uint8_t> zipStart = {0x50, 0x4B, 0x03, 0x04, 20, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0,  0,
                                   0,    0,    9,    0,    0,  0, 9, 0, 0, 0, 1, 0, 0, 0, 'a'};
  MemoryDisk disk(6000);
  disk.Put(100, cutPng).Put(120, brokenWord).Put(400, word);
  disk.Put(2000, zipStart);  // an archive whose end record is gone: its length is unknown
  const auto closed = disk.Scan();
  ASSERT_EQ(closed.size(), 3u) << ::testing::PrintToString(closed);
  // The PNG is known up to its first IDAT, whose CRC fails.
  EXPECT_EQ(closed[0], (ClosedDocument{Bytes(100), 8 + 25 + 21, {RawFileType::Png}, true}));
  EXPECT_EQ(closed[1], (ClosedDocument{Bytes(400), word.size(), {RawFileType::Doc}, false}));
  // The cut archive runs to the end of the disk, the range giving no end record.
  EXPECT_EQ(closed[2], (ClosedDocument{Bytes(2000), Bytes(6000 - 2000), {RawFileType::Zip}, true}));

  // With a document after it, the cut archive ends there.
  disk.Put(2500, word);
  const auto again = disk.Scan();
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[2], (ClosedDocument{Bytes(2000), Bytes(500), {RawFileType::Zip}, true}));
  EXPECT_EQ(again[3].start, Bytes(2500));
}

// The scan hands over a window that lies in two of the stretches it reads ahead as two parts: wherever the
// window is cut, the same documents are delimited, complete and truncated alike.
TEST(DocumentTracker, AWindowInTwoPartsDelimitsAsTheWholeWindow) {
  const auto word = SmallWordDocument(40 * 512);
  const auto png = BuildPng(200, 200, 1, 4000);
  const auto cutPng = std::vector<uint8_t>(png.begin(), png.begin() + 3000);
  const auto pdf = BuildPdf(PdfShape::Plain, 3000, 2);
  auto brokenWord = word;
  brokenWord[0x1C] = 0xFF;
  std::vector<uint8_t> zipStart = {0x50, 0x4B, 0x03, 0x04, 20, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0,  0,
                                   0,    0,    9,    0,    0,  0, 9, 0, 0, 0, 1, 0, 0, 0, 'a'};
  MemoryDisk disk(4000);
  disk.Put(10, word).Put(53, pdf).Put(380, cutPng).Put(390, brokenWord).Put(440, word);
  disk.Put(780, png).Put(1590, zipStart).Put(1620, cutPng).Put(2399, word).Put(3950, word);
  const auto whole = disk.Scan();
  ASSERT_GE(whole.size(), 8u) << ::testing::PrintToString(whole);
  for (uint64_t splitAt : {1, 5, 43, 100, 399, 400, 401, 799})
    EXPECT_EQ(disk.Scan(UINT64_MAX, splitAt), whole) << "split at " << splitAt;
}

TEST(DocumentTracker, ADocumentRunningPastTheRangeIsTruncatedAtItsEnd) {
  const auto word = SmallWordDocument(60 * 512);  // 63 sectors
  MemoryDisk disk(1000);
  disk.Put(900, word);
  const auto closed = disk.Scan(Bytes(930));
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], (ClosedDocument{Bytes(900), Bytes(30), {RawFileType::Doc}, true}));
}

TEST(DocumentTracker, SignaturesAreLookedForAtSectorStartsOnly) {
  const auto word = SmallWordDocument();
  MemoryDisk disk(900);
  disk.Put(10, OffSectorDecoy(word, 100, 1)).Put(50, OffSectorDecoy(word, 511, 2));
  EXPECT_TRUE(disk.Scan().empty());
}

}  // namespace
}  // namespace sm::raw
