// disk_details.h --- the rows the details list shows for a selected disk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sm {

// Image index of the disk detail rows in the list's image list.
inline constexpr int kDiskDetailImage = 10;

struct ListRow {
  std::string text;
  int image = 0;
};

// The details list as a model: the wizard shows its rows, tests read them.
class DetailList {
 public:
  void Clear() { rows_.clear(); }
  void AddRow(std::string text, int image) { rows_.push_back({std::move(text), image}); }
  const std::vector<ListRow>& rows() const { return rows_; }

 private:
  std::vector<ListRow> rows_;
};

// Refills `list` with the stored fields of disk `number`: five rows on the device-query route (no model or media
// type there), seven otherwise. On the seven-row layout the model text is also given back in `diskModel`.
void ShowDiskDetails(size_t number, DetailList& list, std::string* diskModel = nullptr);

// The stored model of disk `number` ("" when none), read whenever a disk node is selected.
std::string ReadDiskModel(size_t number);

}  // namespace sm
