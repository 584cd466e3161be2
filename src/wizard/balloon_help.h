// balloon_help.h --- balloon help: the on/off switch, the balloon language, and the texts of the balloons.
//
// Menu prompts and the three mode radios are explained in balloons. The texts come in English from the program and
// in the chosen language from SVParseMsgA.dll (message_library.h), which is loaded for each text and freed again.
// Plain C++: the window decides when to ask and draws what it is told.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "wizard/window_model.h"

namespace sm::wizard {

// The language choice: read from the product key at start, written by the language items under another key.
inline constexpr const char* kLanguageValue = "LngFile";
inline constexpr const char* kLanguageChoiceKey = "SalvagemeisterOrgLinux";
inline constexpr const char* kDefaultLanguageFile = "EnglishA.dat";

struct LanguageItem {
  int command;
  const char* fileName;
};
extern const LanguageItem kLanguageItems[4];

// The window's system menu items at positions 0 to 4 (Restore, Move, Size, Minimise, Maximise), which never get a
// balloon.
inline constexpr int kSystemMenuHeadCommands[5] = {0xF120, 0xF010, 0xF000, 0xF020, 0xF030};

// The menu prompt of a command (text before any '\n' kept as it is), or "" when the command has none.
std::string MenuPrompt(int command);

struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct ScreenPoint {
  int x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// Where a menu balloon points for a menu item at `itemRect` (screen coordinates; all zero when the item was not
// found).
ScreenPoint PositionMenuBalloon(int command, const ScreenRect& itemRect);

// One menu-select notification: the highlighted item, or the menu closing.
struct MenuSelection {
  int command = 0;
  bool opensSubmenu = false;  // the item is a submenu's title
  bool menuClosing = false;
  ScreenRect itemRect;
};

struct MenuBalloonDecision {
  enum class Action {
    Ignore,        // a system menu item: nothing at all, not even the menu's own handling
    LeaveAsIs,     // balloons are off: the balloon is not touched
    Hide,          // a submenu title, the menu closing, or a prompt without text
    Show,          // `text` at `tip`
  };
  Action action = Action::LeaveAsIs;
  std::string text;
  ScreenPoint tip;
};

// An opened SVParseMsgA.dll; the library is freed when this goes.
class MessageLibrary {
 public:
  // The install folder's copy, else one on the library search path; nullptr when neither loads or it has no
  // GetMSG.
  static std::unique_ptr<MessageLibrary> Load();
  ~MessageLibrary();
  // Message `number` of `languageFilePath`; nullopt when the library has none or only an empty text.
  std::optional<std::string> Message(int number, const std::string& languageFilePath) const;

 private:
  struct Handle;
  explicit MessageLibrary(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

class BalloonHelp {
 public:
  // Opening the main window: balloons on and item 32851 checked, then the language of value "LngFile" of the
  // product key (its case ignored; anything else means English), whose item alone is checked.
  void Start(WindowModel& window);

  // Show Balloon Help and the four language items; false for any other command.
  bool OnCommand(int command, WindowModel& window);

  bool on() const { return on_; }
  const std::string& languageFile() const { return languageFile_; }
  // The install folder (read again now) and the language file.
  std::string LanguageFilePath() const;

  // A menu prompt in the current language: the last of the known phrases the text contains picks the message;
  // the text stays as it is when none matches or no translation is found.
  std::string TranslatePrompt(const std::string& text) const;

  // The balloon for a mode radio (1027, 1028, 1029); nullopt when balloons are off.
  std::optional<std::string> ModeBalloonText(int radioId) const;

  // What the menu balloon does for one menu-select notification.
  MenuBalloonDecision OnMenuSelect(const MenuSelection& selection) const;

 private:
  bool on_ = true;
  std::string languageFile_ = kDefaultLanguageFile;
};

}  // namespace sm::wizard
