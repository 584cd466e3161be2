// raw_test_support.h --- hand-made scan windows, disk images for the raw scan, and recording stand-ins.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "ole2_builder.h"
#include "platform/message_box.h"
#include "platform/registry_store.h"
#include "raw/carve_signatures.h"
#include "raw/raw_scan.h"

namespace sm::raw::testing {

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// UTF-16LE of `text`, without a terminating zero.
inline std::vector<uint8_t> Utf16(const std::string& text) {
  std::vector<uint8_t> out;
  for (char c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

inline const std::vector<uint8_t> kOle2 = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// A compound file with a "WordDocument" stream of `streamBytes` bytes: 512 + (2 + streamBytes / 512) × 512
// bytes when streamBytes is a multiple of 512.
inline std::vector<uint8_t> SmallWordDocument(size_t streamBytes = 4096, uint8_t fill = 0x5A) {
  return BuildCompoundFile({{"WordDocument", std::vector<uint8_t>(streamBytes, fill)}}, false);
}

// A disk image of `sectors` sectors whose every sector starts with its own number (8 bytes, little-endian) and
// is otherwise zero, made disk 0 with its size in the disk description store.
class NumberedDisk {
 public:
  NumberedDisk(sm::testing::TestEnvironment& env, uint64_t sectors) : path_(env.File("disk.img")) {
    std::vector<uint8_t> image(sectors * kSectorBytes, 0);
    for (uint64_t s = 0; s < sectors; ++s) std::memcpy(image.data() + s * kSectorBytes, &s, sizeof s);
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    env.UseDisks({path_});
    RegistryStore().WriteValue("SV Windows\\Size", "Disk0", std::to_string(sectors * kSectorBytes));
  }
  const std::string& path() const { return path_; }
  void Put(uint64_t sector, const std::vector<uint8_t>& pattern, size_t within = 0) const {
    sm::testing::WriteBytesAt(path_, sector * kSectorBytes + within, pattern);
  }

 private:
  std::string path_;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sector number a written sector of a NumberedDisk starts with.
inline uint64_t SectorNumberAt(const std::vector<uint8_t>& file, size_t sectorIndex) {
  uint64_t n = 0;
  std::memcpy(&n, file.data() + sectorIndex * kSectorBytes, sizeof n);
  return n;
}

// Records every message and answers questions from a script (No when the script is empty).
class RecordingPresenter : public MessagePresenter {
 public:
  RecordingPresenter() { SetMessagePresenter(this); }
  ~RecordingPresenter() override { SetMessagePresenter(nullptr); }
  MessageResult Show(const MessageRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(request);
    if (request.buttons == MessageButtons::Ok) return MessageResult::Ok;
    if (answers_.empty()) return MessageResult::No;
    MessageResult a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  }
  void Answer(MessageResult r) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(r);
  }
  std::vector<MessageRequest> shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<MessageRequest> shown_;
  std::vector<MessageResult> answers_;
};

// Records what a scan reports.
class RecordingObserver : public RawScanObserver {
 public:
  void OnStatusText(const std::string& text) override { statusTexts.push_back(text); }
  void OnProgress(int percent) override { progress.push_back(percent); }
  void OnTotalsSetUp(const std::vector<std::string>& rows) override {
    totals = rows;
    ++totalsSetUps;
  }
  void OnTotalsRow(size_t row, const std::string& text) override { totals.at(row) = text; }
  void OnFileWritten(const CarvedFile& file) override { files.push_back(file); }
  void OnScanEnded() override { ++ended; }

  std::vector<std::string> statusTexts;
  std::vector<int> progress;
  std::vector<std::string> totals;
  int totalsSetUps = 0;
  std::vector<CarvedFile> files;
  int ended = 0;
};

inline std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace sm::raw::testing
