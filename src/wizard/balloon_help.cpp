// balloon_help.cpp --- balloon texts from the prompt table and SVParseMsgA.dll, the language choice, placement.
#include "wizard/balloon_help.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/folders.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "platform/shared_object.h"
#include "wizard/control_ids.h"
#include "wizard/message_library.h"

namespace sm::wizard {

// The four language items, each with the file its balloons read; Start adopts a file name only by
// matching the stored value against these, and OnCommand stores the name exactly as spelled here.
const LanguageItem kLanguageItems[4] = {{kCmdLanguageDutch, "DutchA.dat"},
                                        {kCmdLanguageEnglish, "EnglishA.dat"},
                                        {kCmdLanguageFrench, "FrenchA.dat"},
                                        {kCmdLanguageGerman, "GermanA.dat"}};

namespace {

// Pairs a menu command with its prompt; MenuPrompt returns the first row whose command matches.
struct Prompt {
  int command;
  const char* text;
};

// The menu prompts. The status-bar part comes before '\n'; some prompts carry a second line after it.
constexpr Prompt kMenuPrompts[] = {
    {kCmdSave, "Save files that have been selected \n"},
    {kCmdSaveSettings, "Set the options for saving selected data\n"},
    {kCmdSaveLog, "Save the recovery information\n"},
    {kCmdLoadLog, "Load the recovery information\n"},
    {kCmdExit, "Quit from Salvagemeister\n"},
    {kCmdUpdate, "Update Salvagemeister\n"},
    {kCmdViewReport, "View the recovery details\n"},
    {kCmdEmailReport, "Send the activity report by email\n"},
    {kCmdSupportOnline, "Online chat support \n(only for Korvane's Data Recovery Centers)"},
    {kCmdSupportEmail, "Support through email\n"},
    {kCmdSupportTelephone, "Support by telephone\n"},
    {kCmdDirectoryListView, "View Directory Information"},
    {kCmdDirectoryListPrint, "Print Directory Information"},
    {kCmdDirectoryListEmail, "Send the list of folders by email\n"},
    {kCmdSearchLost, "Do Extensive Search For Lost Data\n"},
    {kCmdHelpContents, "Open the help topics\n"},
    {kCmdShowBalloonHelp, "Show or hide these balloons\n"},
    {kCmdLanguageDutch, "Show the balloons in Dutch\n"},
    {kCmdLanguageEnglish, "Show the balloons in English\n"},
    {kCmdLanguageFrench, "Show the balloons in French\n"},
    {kCmdLanguageGerman, "Show the balloons in German\n"},
    {kCmdAbout, "About Salvagemeister \n"},
};

// The phrases a prompt is recognised by, with the message that translates it. Message 11 is not used.
struct Phrase {
  // The number handed to MessageLibrary::Message to fetch the translated text.
  int message;
  // Searched for inside the prompt with std::string::find, so it matches case-sensitively anywhere
  // in the text, '\n' included.
  const char* text;
};
// TranslatePrompt tests every row in this order. For example, "Save the recovery information\n"
// contains only phrase 6 and so is looked up as message 6.
constexpr Phrase kPromptPhrases[] = {
    {3, "Select all files"},
    {4, "Save files that have been"},
    {5, "Set the options for saving"},
    {6, "Save the recovery information"},
    {7, "Load the recovery information"},
    {8, "Quit from Salvagemeister"},
    {9, "Update Salvagemeister"},
    {10, "View the recovery details"},
    {12, "Print the recovery details"},
    {13, "Delete all recovery logs"},
    {14, "View Directory Information"},
    {15, "Print Directory Information"},
    {16, "Online chat support \n(only for Korvane's Data Recovery Centers)"},
    {17, "Support through email"},
    {18, "About Salvagemeister"},
};

// A mode radio's id, its message number, and the English text used when no translation comes back.
struct ModeBalloon {
  int radio;
  int message;
  const char* english;
};
constexpr ModeBalloon kModeBalloons[] = {
    {kQuickRadio, 0, "This mode quickly analyses the disk and displays the files."},
    {kAdvancedRadio, 1, "Use this mode when Quick Mode fails to recover files"},
    {kRawRadio, 2, "Use this mode when above modes fails to recover files"},
};

// dx and dy are added to the menu item's left and top edges to place the balloon's tip.
struct BalloonOffset {
  int command;
  int dx;
  int dy;
};
// Offsets from the item's top left corner. Commands 32845 and 32850 have no menu item here; they keep their
// places so the table stays whole.
constexpr BalloonOffset kBalloonOffsets[] = {
    {32802, 280, 10}, {32842, 190, 60}, {32843, 190, 70}, {32844, 220, 30}, {32845, 230, 35},
    {32846, 231, 37}, {32847, 210, 10}, {32848, 210, 20}, {32849, 210, 22}, {32850, 231, 38},
    {32851, 280, 12}, {32852, 210, 40}, {32853, 210, 50}, {32855, 210, 40}, {32857, 380, 60},
    {32858, 380, 65}, {32859, 380, 68}, {32860, 380, 70}, {40003, 310, 15},
};

// Sizes are compared first so std::equal never reads past the end of b. Each byte goes through
// unsigned char because std::tolower is undefined for negative char values.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Sets the check mark of all four language items, true only for `command`. A command that is not a
// language item clears all four.
void CheckOnly(WindowModel& window, int command) {
  for (const LanguageItem& item : kLanguageItems) window.CheckCommand(item.command, item.command == command);
}

}  // namespace

// A linear search: an unknown command gives an empty string, which OnMenuSelect turns into Hide.
std::string MenuPrompt(int command) {
  for (const Prompt& prompt : kMenuPrompts)
    if (prompt.command == command) return prompt.text;
  return {};
}

// For 32842 with the item's left at 100 and top at 200, the tip is (290, 260). An unlisted command
// with right 300 and top 200 falls through to (310, 220), beside the item.
ScreenPoint PositionMenuBalloon(int command, const ScreenRect& itemRect) {
  for (const BalloonOffset& offset : kBalloonOffsets)
    if (offset.command == command) return {itemRect.left + offset.dx, itemRect.top + offset.dy};
  return {itemRect.right + 10, itemRect.top + 20};
}

// --- the message library ----------------------------------------------------------------------------------------

struct MessageLibrary::Handle {
  // Owns the loaded library. getMessage points into it, so both live and die together in this
  // handle.
  std::unique_ptr<SharedObject> object;
  GetMsgFunction getMessage = nullptr;
};

// Private, so Load is the only way to make one, and handle_ then always has a loaded library and a
// non-null getMessage, which Message calls without checking.
MessageLibrary::MessageLibrary(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
MessageLibrary::~MessageLibrary() = default;

// When the library loads but lacks the export, the early return destroys `handle`, which frees the
// library again.
std::unique_ptr<MessageLibrary> MessageLibrary::Load() {
  auto handle = std::make_unique<Handle>();
  handle->object = SharedObject::Load(kMessageLibraryName);
  if (!handle->object) return nullptr;
  // The looked-up symbol is called through this type, so its signature must match the library's
  // export.
  handle->getMessage = reinterpret_cast<GetMsgFunction>(handle->object->Lookup(kGetMessageExport));
  if (!handle->getMessage) return nullptr;
  return std::unique_ptr<MessageLibrary>(new MessageLibrary(std::move(handle)));
}

std::optional<std::string> MessageLibrary::Message(int number, const std::string& languageFilePath) const {
  // One byte more than the library may use, so a library that overruns its share still leaves a terminator.
  std::array<char, kMessageBufferSize + 1> buffer{};
  const int length = handle_->getMessage(number, buffer.data(), languageFilePath.c_str());
  // Forces the terminator into the extra byte whatever the library wrote.
  buffer.back() = '\0';
  // A non-positive length or an empty text both count as no translation, so callers fall back to
  // English.
  if (length <= 0 || buffer[0] == '\0') return std::nullopt;
  // Copies up to the first NUL; the returned length is used only as the success test above.
  return std::string(buffer.data());
}

// --- balloon help -----------------------------------------------------------------------------------------------

void BalloonHelp::Start(WindowModel& window) {
  // Each start turns balloons on, whatever the previous run chose.
  on_ = true;
  window.CheckCommand(kCmdShowBalloonHelp);
  // A missing value reads as "", which matches no file name and so leaves English.
  const std::string value = RegistryStore().ReadValue(kInstallKey, kLanguageValue).value_or("");
  // Reset before the search so that a repeated Start does not keep an earlier choice.
  languageFile_ = kDefaultLanguageFile;
  for (const LanguageItem& item : kLanguageItems) {
    // File names compare with case here, so the file is named as it is installed rather than as the value spells
    // it.
    if (EqualIgnoringCase(value, item.fileName)) languageFile_ = item.fileName;
  }
  // One language is in use at a time, and its item alone carries the mark.
  for (const LanguageItem& item : kLanguageItems)
    if (languageFile_ == item.fileName) CheckOnly(window, item.command);
}

bool BalloonHelp::OnCommand(int command, WindowModel& window) {
  if (command == kCmdShowBalloonHelp) {
    // The new state is the opposite of the item's current check mark, and mark and flag are then
    // set together.
    on_ = !window.IsCommandChecked(kCmdShowBalloonHelp);
    window.CheckCommand(kCmdShowBalloonHelp, on_);
    return true;
  }
  for (const LanguageItem& item : kLanguageItems) {
    if (item.command != command) continue;
    // Takes effect for the next balloon straight away, even when the write below fails.
    languageFile_ = item.fileName;
    CheckOnly(window, command);
    RegistryStore().WriteValue(kLanguageChoiceKey, kLanguageValue, item.fileName);  // a failed write is ignored
    return true;
  }
  // Lets the caller handle every other command itself.
  return false;
}

std::string BalloonHelp::LanguageFilePath() const { return JoinPath(InstallFolder().value_or(""), languageFile_); }

std::string BalloonHelp::TranslatePrompt(const std::string& text) const {
  // The library is loaded for this one call and freed on return. If it cannot load, the English
  // text is shown.
  auto library = MessageLibrary::Load();
  if (!library) return text;
  const std::string path = LanguageFilePath();
  bool matched = false;
  std::optional<std::string> translation;
  for (const Phrase& phrase : kPromptPhrases) {
    if (text.find(phrase.text) == std::string::npos) continue;
    matched = true;
    // A later match replaces an earlier one even when its own lookup found nothing.
    translation = library->Message(phrase.message, path);  // the last match wins
  }
  return matched && translation ? *translation : text;
}

std::optional<std::string> BalloonHelp::ModeBalloonText(int radioId) const {
  // Off, or an id not in kModeBalloons, yields no balloon.
  if (!on_) return std::nullopt;
  for (const ModeBalloon& mode : kModeBalloons) {
    if (mode.radio != radioId) continue;
    if (auto library = MessageLibrary::Load())
      if (auto text = library->Message(mode.message, LanguageFilePath())) return text;
    return std::string(mode.english);
  }
  return std::nullopt;
}

MenuBalloonDecision BalloonHelp::OnMenuSelect(const MenuSelection& selection) const {
  using Action = MenuBalloonDecision::Action;
  // A system menu head item is ignored only while the menu stays open; a closing notification
  // always reaches the Hide below.
  if (!selection.menuClosing && std::find(std::begin(kSystemMenuHeadCommands), std::end(kSystemMenuHeadCommands),
                                          selection.command) != std::end(kSystemMenuHeadCommands))
    return {Action::Ignore, {}, {}};
  // A closing menu takes its balloon along even when balloons were just turned off from it.
  if (selection.menuClosing) return {Action::Hide, {}, {}};
  // This comes after the closing check, so turning balloons off still lets the closing menu remove
  // its balloon.
  if (!on_) return {Action::LeaveAsIs, {}, {}};
  if (selection.opensSubmenu) return {Action::Hide, {}, {}};
  const std::string prompt = MenuPrompt(selection.command);
  if (prompt.empty()) return {Action::Hide, {}, {}};
  // The translated prompt keeps any '\n' and second line from kMenuPrompts, because MenuPrompt
  // returns the whole entry.
  return {Action::Show, TranslatePrompt(prompt), PositionMenuBalloon(selection.command, selection.itemRect)};
}

}  // namespace sm::wizard
