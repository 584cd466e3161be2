// document_tracker_test.cpp --- where documents begin and end, on hand-made windows.
#include "raw/document_tracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "raw_test_support.h"

namespace sm::raw {

void PrintTo(const ClosedDocument& d, std::ostream* os) {
  *os << "{" << d.start << ".." << d.end << " type " << int(d.type) << "}";
}

namespace {

using testing::kOle2;
using testing::kWordMarker;
using testing::kZipEnd;
using testing::kZipHeader;
using testing::Utf16;
using testing::Window;

constexpr uint64_t S = 8000;  // where the first window of each case begins

std::vector<ClosedDocument> Feed(DocumentTracker& tracker, const Window& w, uint64_t start) {
  std::vector<ClosedDocument> closed;
  tracker.ProcessWindow(w.span(), start, &closed);
  return closed;
}

std::vector<ClosedDocument> FeedOne(const Window& w) {
  DocumentTracker tracker;
  return Feed(tracker, w, S);
}

TEST(FindHeaders, OnlyAtSectorStarts) {
  Window w;
  w.AtSector(3, kOle2, 1).AtSector(5, kOle2).At(7 * 512 + 100, testing::Bytes("Microsoft Excel 5.0"));
  w.AtSector(9, testing::Bytes("Microsoft Excel 5.0")).AtSector(799, kZipHeader);
  auto headers = FindHeaders(w.span(), S);
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].sector, S + 5);
  EXPECT_EQ(headers[0].row, 0);
  EXPECT_EQ(headers[1].sector, S + 9);
  EXPECT_EQ(headers[1].row, 4);
  EXPECT_EQ(headers[2].sector, S + 799);
  EXPECT_EQ(headers[2].row, 5);
}

TEST(FindHeaders, LaterRowBeforeAnEarlierRowsHeaderIsNotListed) {
  Window w;
  w.AtSector(100, kZipHeader).AtSector(700, kOle2);
  auto headers = FindHeaders(w.span(), S);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].sector, S + 700);
}

TEST(DocumentTracker, OneHeaderClosedByItsMarker) {
  Window w;
  w.AtSector(10, kOle2).At(20000, kWordMarker);
  EXPECT_EQ(FeedOne(w), (std::vector<ClosedDocument>{{S + 10, S + 39, 0}}));
}

TEST(DocumentTracker, TwoHeadersAndOneMarkerAfterBoth) {
  Window w;
  w.AtSector(10, kOle2).AtSector(100, kOle2).AtSector(300, kWordMarker, 7);
  EXPECT_EQ(FeedOne(w), (std::vector<ClosedDocument>{{S + 10, S + 99, 0}, {S + 100, S + 300, 0}}));
}

TEST(DocumentTracker, MarkerTypesAndPriority) {
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> markers;  // sector, pattern
    ClosedDocument expected;
  };
  std::vector<uint8_t> workbook = Utf16("Workbook");
  std::vector<uint8_t> powerPoint = Utf16("PowerPoint Document");
  std::vector<uint8_t> workshet = testing::Bytes("Microsoft Excel Workshet");
  workshet.push_back(0);
  workshet.push_back(6);
  const Case cases[] = {
      {"Workbook closes as XLS", {{50, workbook}}, {S + 10, S + 50, 1}},
      {"Workshet after OLE2 closes as PPT", {{50, workshet}}, {S + 10, S + 50, 2}},
      {"PowerPoint Document closes as ZIP code", {{50, powerPoint}}, {S + 10, S + 50, 3}},
      {"ZIP end record closes an OLE2 document as ZIP", {{50, kZipEnd}}, {S + 10, S + 50, 3}},
      {"smallest of rows 0-2 wins", {{60, kWordMarker}, {40, workbook}}, {S + 10, S + 40, 1}},
      {"equal ends: lower row", {{40, kWordMarker}, {40, workbook}}, {S + 10, S + 40, 0}},
      {"rows 0-2 before a nearer row 3", {{30, powerPoint}, {90, workbook}}, {S + 10, S + 90, 1}},
      {"row 3 before a nearer row 5", {{30, kZipEnd}, {90, powerPoint}}, {S + 10, S + 90, 3}},
      {"last match of a row counts", {{30, kWordMarker}, {70, kWordMarker}}, {S + 10, S + 70, 0}},
      {"marker in the header's own sector", {{10, kWordMarker}}, {S + 10, S + 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.AtSector(10, kOle2);
    size_t within = 40;
    for (const auto& [sector, pattern] : c.markers) w.AtSector(sector, pattern, within += 60);
    w.AtSector(5, kWordMarker);  // before the header: never counts
    EXPECT_EQ(FeedOne(w), std::vector<ClosedDocument>{c.expected});
  }
}

TEST(DocumentTracker, MarkerAtOrBeforeTheLastEndIsIgnored) {
  // A tiny ZIP whose end record shares the sector of its own header: the OLE2 document before it is closed by
  // that record (the marker lies in the next header's sector, not after it), and the ZIP may not be closed by
  // the same record again, so it stays open.
  Window w;
  w.AtSector(10, kOle2).AtSector(50, kZipHeader).AtSector(50, kZipEnd, 200);
  DocumentTracker tracker;
  EXPECT_EQ(Feed(tracker, w, S), (std::vector<ClosedDocument>{{S + 10, S + 50, 3}}));
  EXPECT_TRUE(tracker.documentOpen());
  EXPECT_EQ(tracker.openStart(), S + 50);

  // The rule itself: markers at or before the last end are passed over.
  Window m;
  m.AtSector(10, kOle2).AtSector(30, kWordMarker);
  auto headers = FindHeaders(m.span(), S);
  WindowMarkers markers;
  FindMarkers(m.span(), &markers);
  EXPECT_FALSE(FindDocumentEnd(headers, markers, {S, false, 0, S + 30, true}));
  EXPECT_EQ(FindDocumentEnd(headers, markers, {S, false, 0, S + 29, true})->sector, S + 30);
}

TEST(DocumentTracker, CarriedDocumentClosedByTheNextWindowsHeader) {
  DocumentTracker tracker;
  Window first;
  first.AtSector(700, kZipHeader);
  EXPECT_TRUE(Feed(tracker, first, S).empty());
  EXPECT_TRUE(tracker.documentOpen());
  Window second;  // begins with an OLE2 header and holds no marker
  second.AtSector(0, kOle2);
  EXPECT_EQ(Feed(tracker, second, S + 800), (std::vector<ClosedDocument>{{S + 700, S + 799, 3}}));
  // The header that closed it opens the next document, carried on in turn.
  EXPECT_TRUE(tracker.documentOpen());
  EXPECT_EQ(tracker.openStart(), S + 800);
}

TEST(DocumentTracker, CarriedDocumentAndTheHeadersAfterItInOneWindow) {
  DocumentTracker tracker;
  Window first;
  first.AtSector(750, kOle2);
  EXPECT_TRUE(Feed(tracker, first, S).empty());
  Window empty;  // a window without header or marker keeps it open
  EXPECT_TRUE(Feed(tracker, empty, S + 800).empty());
  Window third;
  third.AtSector(20, kWordMarker).AtSector(100, kZipHeader).AtSector(140, kZipEnd, 3);
  EXPECT_EQ(Feed(tracker, third, S + 1600),
            (std::vector<ClosedDocument>{{S + 750, S + 1620, 0}, {S + 1700, S + 1740, 3}}));
  EXPECT_FALSE(tracker.documentOpen());

  // A marker beyond the window's first header closes the carried document just before that header.
  DocumentTracker again;
  Feed(again, first, S);
  Window beyond;
  beyond.AtSector(100, kZipHeader).AtSector(140, kZipEnd);
  EXPECT_EQ(Feed(again, beyond, S + 800), (std::vector<ClosedDocument>{{S + 750, S + 899, 3}, {S + 900, S + 940, 3}}));
}

TEST(DocumentTracker, DocumentWithoutMarkerEndsWhereTheNextOneBegins) {
  // Typed by its own header: an OLE2 header says DOC (RefineOleType may still change that).
  Window w;
  w.AtSector(10, kOle2).AtSector(300, kZipHeader);
  DocumentTracker tracker;
  EXPECT_EQ(Feed(tracker, w, S), (std::vector<ClosedDocument>{{S + 10, S + 299, 0}}));
  EXPECT_TRUE(tracker.documentOpen());
  EXPECT_EQ(tracker.openStart(), S + 300);
}

TEST(DocumentTracker, DocumentAtSectorZeroIsPassedOn) {
  Window w;
  w.AtSector(0, kZipHeader).AtSector(0, kZipEnd, 100);
  DocumentTracker tracker;
  EXPECT_EQ(Feed(tracker, w, 0), (std::vector<ClosedDocument>{{0, 0, 3}}));
}

TEST(DocumentTracker, MarkerEndingAtTheWindowsLastByteCounts) {
  Window w;
  w.AtSector(10, kZipHeader).At(kWindowBytes - kZipEnd.size(), kZipEnd);
  EXPECT_EQ(FeedOne(w), (std::vector<ClosedDocument>{{S + 10, S + 799, 3}}));
}

// The marker search compared with a comparison at every byte, on random windows with planted patterns.
TEST(FindMarkers, SameAsComparingAtEveryByte) {
  std::mt19937 rng(7);
  const auto& rows = CarveSignatures();
  for (int round = 0; round < 4; ++round) {
    Window w;
    // Bytes drawn mostly from the patterns' own first bytes make near misses frequent.
    const uint8_t alphabet[] = {'W', 'P', 'M', 0x00, 0x50, 0x4B, 'o', 0x05};
    for (auto& b : w.bytes()) b = alphabet[rng() % sizeof alphabet];
    for (int k = 0; k < 60; ++k) {
      const CarvePattern& p = rows[rng() % kSignatureCount].marker;
      w.At(rng() % (kWindowBytes - p.length + 1), {p.view().begin(), p.view().end()});
    }
    w.At(0, kWordMarker).At(kWindowBytes - kZipEnd.size(), kZipEnd);
    WindowMarkers fast;
    FindMarkers(w.span(), &fast);
    for (size_t r = 0; r < kSignatureCount; ++r) {
      std::vector<uint32_t> plain;
      for (size_t c = 0; c + rows[r].marker.length <= kWindowBytes; ++c)
        if (std::memcmp(rows[r].marker.bytes.data(), w.bytes().data() + c, rows[r].marker.length) == 0)
          plain.push_back(static_cast<uint32_t>(c));
      ASSERT_EQ(fast.offsets[r], plain) << "round " << round << " row " << r;
    }
  }
}

}  // namespace
}  // namespace sm::raw
