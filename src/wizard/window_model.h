// window_model.h --- the main window as plain data: each control's state, the lists' columns and rows, the menu.
//
// The wizard changes only this model; the Qt window renders it and forwards the user's actions back. Tests read it
// to see exactly what the user would see.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sm::wizard {

struct ControlState {
  bool shown = true;
  bool enabled = true;
  bool checked = false;
  int position = 0;  // progress bars
  std::string text;
};

struct ListColumn {
  std::string title;
  int width = 0;
  bool rightAligned = false;
  bool centred = false;
};

struct ListRow {
  int image = -1;  // index into the list's image list; -1 for none
  std::vector<std::string> texts;
  bool checked = false;  // lists with check boxes
};

struct ListViewModel {
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;
  // Rows (by index) that stand for something damaged or unreadable, with what the user is told about each.
  std::map<size_t, std::string> marks;
  void Clear() {
    rows.clear();
    marks.clear();
  }
  // Deletes the first column `count` times (no more than there are).
  void DeleteFirstColumns(int count);
};

class WindowModel {
 public:
  WindowModel();

  ControlState& Control(int id) { return controls_[id]; }
  const ControlState& Control(int id) const;
  void Show(int id, bool shown = true) { controls_[id].shown = shown; }
  void Hide(int id) { controls_[id].shown = false; }
  void Enable(int id, bool enabled = true) { controls_[id].enabled = enabled; }
  void Disable(int id) { controls_[id].enabled = false; }
  void SetText(int id, std::string text) { controls_[id].text = std::move(text); }
  void Check(int id, bool checked = true) { controls_[id].checked = checked; }
  bool IsShown(int id) const { return Control(id).shown; }
  bool IsEnabled(int id) const { return Control(id).enabled; }
  bool IsChecked(int id) const { return Control(id).checked; }
  const std::string& Text(int id) const { return Control(id).text; }

  ListViewModel mainList;        // control 1001
  ListViewModel rawTypesList;    // control 1093
  ListViewModel recoveredList;   // control 1092

  // Menu commands.
  void GreyCommand(int command, bool greyed = true);
  bool IsCommandGreyed(int command) const { return greyedCommands_.count(command) > 0; }
  void CheckCommand(int command, bool checked = true);
  bool IsCommandChecked(int command) const { return checkedCommands_.count(command) > 0; }

  // The step banner: the file name (below the install folder) last loaded into control 1149, empty for none.
  std::string bannerFile;

 private:
  std::map<int, ControlState> controls_;
  std::set<int> greyedCommands_;
  std::set<int> checkedCommands_;
};

// The single "Details" column of steps 0 and 1: 69 spaces followed by "Details", 500 pixels wide.
ListColumn DetailsColumn();

}  // namespace sm::wizard
