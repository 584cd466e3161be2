// window_model.cpp --- the main window's controls as the template creates them.
#include "wizard/window_model.h"

#include "wizard/control_ids.h"

namespace sm::wizard {

// Columns are removed from the front. A count larger than the number of columns just empties the
// list.
void ListViewModel::DeleteFirstColumns(int count) {
  for (int i = 0; i < count && !columns.empty(); ++i) columns.erase(columns.begin());
}

// Only controls named here get entries in controls_. The hidden list also creates controls that
// have no caption, such as the progress bars.
WindowModel::WindowModel() {
  // Captions of the template.
  const std::pair<int, const char*> captions[] = {
      {kBackButton, "B&ack"},
      {kNextButton, "&Next"},
      {kQuickRadio, "Quick "},
      {kAdvancedRadio, "Advanced "},
      {kRawRadio, "Raw Recovery"},
      {kModesGroup, "Recovery Modes"},
      {kSelectDiskGroup, "Select Disk"},
      {kSearchMoreButton, "Search More Partitions"},
      {kStopSearchingButton, "Stop Searching"},
      {kStartRecoveryButton, "Start &Recovery"},
      {kRawTypesGroup, "Select File Type(s) for Raw Recovery"},
      {kRawMethodGroup, "Select Raw Recovery Method"},
      {kEntireDiskRadio, "Entire Disk"},
      {kSectorRangeRadio, "Sector Range"},
      {kStartSectorLabel, "Start Sector"},
      {kEndSectorLabel, "End Sector"},
      {kReportGroup, "Report"},
      {kSearchEntireDiskButton, "Search Entire Disk"},
  };
  // operator[] creates each control's entry in its default state, then sets its text.
  for (const auto& [id, caption] : captions) controls_[id].text = caption;
  // Hidden or disabled in the template.
  for (int id : {kBackButton, kSearchMoreButton, kStopSearchingButton, kProgress, kSmallProgress,
                 kStartRecoveryButton, kRawTypesGroup, kRawTypesList, kRawMethodGroup, kEntireDiskRadio,
                 kSectorRangeRadio, kStartSectorLabel, kStartSectorEdit, kEndSectorLabel, kEndSectorEdit, kReportGroup,
                 kFilesRecoveredList, kRawStatusText, kTempFolderEdit, kSearchEntireDiskButton, kPlainFrame})
    controls_[id].shown = false;
  // Next and the three mode radios start disabled while still shown.
  for (int id : {kNextButton, kQuickRadio, kAdvancedRadio, kRawRadio}) controls_[id].enabled = false;
}

// An id never entered gets one shared default state instead of an insertion, so this const lookup
// never grows controls_.
const ControlState& WindowModel::Control(int id) const {
  static const ControlState absent{};
  auto it = controls_.find(id);
  return it == controls_.end() ? absent : it->second;
}

// The greyed commands form a set: greying twice equals once, and ungreying a command that was not
// greyed does nothing.
void WindowModel::GreyCommand(int command, bool greyed) {
  if (greyed)
    greyedCommands_.insert(command);
  else
    greyedCommands_.erase(command);
}

// Checks follow the same set rule as greying.
void WindowModel::CheckCommand(int command, bool checked) {
  if (checked)
    checkedCommands_.insert(command);
  else
    checkedCommands_.erase(command);
}

// The caption is "Details" after 69 spaces; the other fields are 500 and two false flags.
ListColumn DetailsColumn() { return {std::string(69, ' ') + "Details", 500, false, false}; }

}  // namespace sm::wizard
