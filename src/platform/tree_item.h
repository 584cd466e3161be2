// tree_item.h --- handles of the items of the program's tree models.
#pragma once

#include <cstdint>

namespace sm {

// A stable integer naming one item of a tree model; 0 names no item. Handles are never reused within a model.
using TreeItemHandle = std::uint32_t;
inline constexpr TreeItemHandle kNoTreeItem = 0;

}  // namespace sm
