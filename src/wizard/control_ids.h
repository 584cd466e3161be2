// control_ids.h --- the main window's controls and menu commands, by their resource ids.
#pragma once

namespace sm::wizard {

// Controls of the main window.
enum ControlId : int {
  // The values are resource ids, so each must keep its exact number.
  kBackButton = 1000,
  kMainList = 1001,
  kNextButton = 1002,
  kTempFolderEdit = 1005,
  kSearchMoreButton = 1011,
  kLoadLogButton = 1014,
  kSaveDataButton = 1016,
  kHelpButton = 1020,
  kExitButton = 1021,
  // The three mode radios; kModeBalloons keys its balloon texts by these ids.
  kQuickRadio = 1027,
  kAdvancedRadio = 1028,
  kRawRadio = 1029,
  kPlainFrame = 1035,
  kModesGroup = 1041,
  kSmallProgress = 1044,
  kProgress = 1046,
  kStatusText = 1047,
  kSearchEntireDiskButton = 1064,
  kStopSearchingButton = 1065,
  kRawTypesGroup = 1080,
  kEntireDiskRadio = 1081,
  kSectorRangeRadio = 1082,
  kStartSectorEdit = 1083,
  kEndSectorEdit = 1084,
  kStartRecoveryButton = 1089,
  kReportGroup = 1091,
  kFilesRecoveredList = 1092,
  kRawTypesList = 1093,
  kRawMethodGroup = 1094,
  kStartSectorLabel = 1095,
  kEndSectorLabel = 1096,
  kRawStatusText = 1100,
  kSaveLogButton = 1134,
  kSelectDiskGroup = 1136,
  kBannerPicture = 1149,
  kSecondStatusText = 1150,
};

// Menu commands.
enum CommandId : int {
  // A menu command that shares no range with the 32776–40010 commands below.
  kCmdAboutSystemMenu = 16,
  kCmdSave = 32776,
  kCmdTreeSave = 32830,
  kCmdTreeSaveSecond = 32831,
  kCmdUpdate = 32835,
  kCmdSaveSettings = 32838,
  kCmdSaveLog = 32842,
  kCmdLoadLog = 32843,
  kCmdViewReport = 32844,
  kCmdEmailReport = 32846,
  kCmdSupportOnline = 32847,
  kCmdSupportEmail = 32848,
  kCmdSupportTelephone = 32849,
  // Start checks this item, and OnCommand toggles it together with BalloonHelp::on_.
  kCmdShowBalloonHelp = 32851,
  kCmdDirectoryListView = 32852,
  kCmdDirectoryListPrint = 32853,
  kCmdDirectoryListEmail = 32855,
  kCmdSearchLost = 32856,
  // The four language commands are contiguous (32857–32860) and appear in kLanguageItems,
  // kMenuPrompts and kBalloonOffsets.
  kCmdLanguageDutch = 32857,
  kCmdLanguageEnglish = 32858,
  kCmdLanguageFrench = 32859,
  kCmdLanguageGerman = 32860,
  // Listed out of numeric order; only the values matter, since the code compares ids and never
  // relies on enumerator order.
  kCmdHelpContents = 32802,
  kCmdAbout = 40003,
  kCmdRunAsAdministrator = 40010,  // restarts the program through pkexec
  // The highest command id here, well outside the 32776–40010 range.
  kCmdExit = 57665,
};

// The commands that need an analysed partition: greyed until the folder tree is built.
inline constexpr int kAnalysedPartitionCommands[] = {kCmdSave,         kCmdSearchLost,        kCmdSaveSettings,
                                                     kCmdSaveLog,      kCmdDirectoryListView, kCmdDirectoryListPrint,
                                                     kCmdDirectoryListEmail};

}  // namespace sm::wizard
