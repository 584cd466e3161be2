// Tests of balloon help: SVParseMsgA.dll's GetMSG, the shipped language files, the language choice, prompt
// translation, the mode balloons and the menu balloon's decisions.
#include "wizard/balloon_help.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "wizard/control_ids.h"
#include "wizard/main_wizard.h"
#include "wizard/message_library.h"

namespace sm::wizard {
namespace {

namespace fs = std::filesystem;

// The build's own install folder, which holds the library and the shipped language files. The
// fixture copies the language files out of it before any test overwrites them.
const std::string kBuiltFolder = testing::BuildDir() + "/install-folder";
// The four shipped language files. Every one must answer each number in kMessageNumbers.
constexpr const char* kLanguageFiles[] = {"DutchA.dat", "EnglishA.dat", "FrenchA.dat", "GermanA.dat"};
// Message 11 is left out on purpose: the shipped-files test expects every file to lack it.
constexpr int kMessageNumbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18};

// Binary mode writes the bytes exactly as given, so the CR of a CRLF line reaches GetMSG.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The built library, opened directly, so GetMSG is tested apart from the program's use of it.
class GetMsgLibrary {
 public:
  // If dlopen fails, getMessage_ stays null. Each test asserts get() is non-null before calling
  // through it.
  GetMsgLibrary() {
    handle_ = ::dlopen((kBuiltFolder + "/" + kMessageLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) getMessage_ = reinterpret_cast<GetMsgFunction>(::dlsym(handle_, kGetMessageExport));
  }
  ~GetMsgLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  GetMsgFunction get() const { return getMessage_; }

 private:
  void* handle_ = nullptr;
  GetMsgFunction getMessage_ = nullptr;
};

// A GetMSG call into a buffer with guard bytes behind its 256 bytes.
struct Lookup {
  int result;
  std::string text;
  bool guardIntact;
};
// The buffer holds kMessageBufferSize bytes plus 64 guard bytes, all '#'. The guard counts as
// intact only if every byte past the buffer is still '#' and a terminator falls inside the buffer.
// A text of exactly 255 bytes therefore passes, but 256 bytes without a terminator would not.
Lookup Call(GetMsgFunction getMessage, int number, const char* path) {
  std::vector<char> buffer(kMessageBufferSize + 64, '#');
  const int result = getMessage(number, buffer.data(), path);
  bool guard = true;
  for (size_t i = kMessageBufferSize; i < buffer.size(); ++i) guard = guard && buffer[i] == '#';
  // strnlen stops at the buffer size, so a missing terminator cannot make the read run into the
  // guard bytes.
  const size_t length = ::strnlen(buffer.data(), kMessageBufferSize);
  return {result, std::string(buffer.data(), length), guard && length < kMessageBufferSize};
}

// The check is structural only: each lead byte must be followed by the right number of
// continuation bytes. It catches a multi-byte character cut off by truncation.
bool ValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte sets the continuation count: 0xxxxxxx gives 0, 110xxxxx gives 1, 1110xxxx
    // gives 2 and 11110xxx gives 3. Anything else, such as a stray continuation byte, gives 4,
    // which means invalid.
    const size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    // The (extra == 0) term keeps single bytes from failing. For a two-byte lead at i = 0 in a
    // 1-byte string, 0 + 1 >= 1 is true, so the check rejects it. In a 2-byte string, 1 >= 2 is
    // false, so it passes.
    if (extra == 4 || i + extra >= text.size() + (extra == 0)) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// The file mixes the cases GetMSG must tell apart: a leading byte order mark, a commented-out
// number, a CRLF ending, a duplicated number, escapes, an empty value, a line without '=', a
// non-numeric key, and three values near the buffer size. These are 1000 bytes, 200 two-byte
// characters and exactly 255 bytes.
TEST(GetMsgTest, LooksUpNumbersAndNeverWritesPastTheBuffer) {
  GetMsgLibrary library;
  ASSERT_NE(library.get(), nullptr) << "SVParseMsgA.dll not built into " << kBuiltFolder;
  testing::TempDir dir;
  const std::string file = dir.File("Test.dat");
  WriteFile(file,
            "\xEF\xBB\xBF"
            "1=one\n"
            "# 2=a comment\n"
            "\n"
            "12=twelve\r\n"
            "3=first\n"
            "3=second\n"
            "4=line\\nbreak and back\\\\slash\n"
            "5=\n"
            "6\n"
            "x7=not a number\n"
            "8=" + std::string(1000, 'a') + "\n" +
            "9=" + [] { std::string s; for (int i = 0; i < 200; ++i) s += "\xC3\xA9"; return s; }() + "\n" +
            "10=" + std::string(255, 'b') + "\n");
  // Each result is the byte length of the text after escapes are resolved. Message 4 gives 4 + 1 +
  // 14 + 1 + 5 = 25. Message 9 gives 127 two-byte characters, 254 bytes, because a 128th would
  // cross the 255-byte limit.
  struct Case {
    int number;
    int result;
    std::string text;
  } cases[] = {
      {1, 3, "one"},                         // after a byte order mark
      {12, 6, "twelve"},                     // CR of a CRLF line dropped; not taken for message 1
      {2, -1, ""},                           // only in a comment
      {3, 5, "first"},                       // the first line of a number counts
      {4, 25, "line\nbreak and back\\slash"},  // escapes
      {5, 0, ""},                            // present but empty
      {6, -1, ""},                           // no '='
      {7, -1, ""},
      {8, 255, std::string(255, 'a')},       // cut to the buffer
      {9, 254, [] { std::string s; for (int i = 0; i < 127; ++i) s += "\xC3\xA9"; return s; }()},  // whole characters
      {10, 255, std::string(255, 'b')},      // exactly fits
      {11, -1, ""},                          // absent
      {-1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Lookup got = Call(library.get(), c.number, file.c_str());
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.text, c.text);
    EXPECT_TRUE(got.guardIntact);
    EXPECT_TRUE(ValidUtf8(got.text));
  }
  // A missing file or path gives an empty text; no buffer at all is refused without a crash.
  const std::string missing = dir.File("Missing.dat");
  // The three paths are a file that does not exist, a null pointer and a directory. Each must give
  // -1 and still leave an empty, terminated text in the buffer.
  for (const char* path : {missing.c_str(), static_cast<const char*>(nullptr), dir.path().c_str()}) {
    Lookup got = Call(library.get(), 1, path);
    EXPECT_EQ(got.result, -1);
    EXPECT_EQ(got.text, "");
  }
  // Called directly rather than through Call, because Call always passes a real buffer.
  EXPECT_EQ(library.get()(1, nullptr, file.c_str()), -1);
}

// A result above 0 and below 255 means each message is present, non-empty and not cut at the
// buffer limit.
TEST(GetMsgTest, ShippedLanguageFilesHoldEveryMessageTranslated) {
  GetMsgLibrary library;
  ASSERT_NE(library.get(), nullptr);
  const std::string english = kBuiltFolder + "/EnglishA.dat";
  // The English file says what the program says when there is no library.
  EXPECT_EQ(Call(library.get(), 0, english.c_str()).text, "This mode quickly analyses the disk and displays the files.");
  EXPECT_EQ(Call(library.get(), 16, english.c_str()).text,
            "Online chat support \n(only for Korvane's Data Recovery Centers)");
  for (const char* name : kLanguageFiles) {
    const std::string path = kBuiltFolder + "/" + name;
    SCOPED_TRACE(name);
    for (int number : kMessageNumbers) {
      SCOPED_TRACE(number);
      Lookup got = Call(library.get(), number, path.c_str());
      EXPECT_GT(got.result, 0);
      EXPECT_LT(got.result, 255) << "text would be cut";
      EXPECT_TRUE(ValidUtf8(got.text));
      if (std::string(name) != "EnglishA.dat") {
        // Any non-English file that repeats the English text counts as untranslated.
        EXPECT_NE(got.text, Call(library.get(), number, english.c_str()).text) << "not translated";
      }
    }
    EXPECT_EQ(Call(library.get(), 11, path.c_str()).result, -1);
  }
}

// --- the program's side ------------------------------------------------------------------------------------------

// A registered install folder; with `withLibrary` the built library and language files are linked into it.
class BalloonHelpTest : public ::testing::Test {
 protected:
  // Records the test folder as the install folder, so BalloonHelp and MessageLibrary look there
  // for the library and the language files.
  void SetUp() override { RegistryStore().WriteValue(kInstallKey, kInstallValue, env_.root()); }
  // The library is linked, but the language files are copied. Tests that rewrite or delete
  // DutchA.dat then change only this folder, never the build output.
  void InstallLibrary() {
    fs::create_symlink(kBuiltFolder + "/" + kMessageLibraryName, env_.File(kMessageLibraryName));
    for (const char* name : kLanguageFiles) fs::copy_file(kBuiltFolder + "/" + name, env_.File(name));
  }
  void SetStartLanguage(const std::string& value) { RegistryStore().WriteValue(kInstallKey, kLanguageValue, value); }
  std::vector<int> CheckedLanguages() const {
    std::vector<int> checked;
    for (const LanguageItem& item : kLanguageItems)
      if (window_.IsCommandChecked(item.command)) checked.push_back(item.command);
    return checked;
  }

  testing::TestEnvironment env_;
  WindowModel window_;
  BalloonHelp balloons_;
};

// The registry value is matched against the installed file names regardless of case, and the
// installed spelling is kept. An absent, empty, unknown or space-padded value falls back to
// English.
TEST_F(BalloonHelpTest, StartUpLanguageFromTheProductKey) {
  struct Case {
    std::optional<std::string> value;
    std::string file;
    std::vector<int> checked;
  } cases[] = {
      // One language item is checked at a time: the language in use.
      {std::nullopt, "EnglishA.dat", {kCmdLanguageEnglish}},  {"", "EnglishA.dat", {kCmdLanguageEnglish}},
      {"DutchA.dat", "DutchA.dat", {kCmdLanguageDutch}},      {"GermanA.dat", "GermanA.dat", {kCmdLanguageGerman}},
      {"frencha.DAT", "FrenchA.dat", {kCmdLanguageFrench}},  // named as installed
      {"Klingon.dat", "EnglishA.dat", {kCmdLanguageEnglish}}, {"DutchA.dat ", "EnglishA.dat", {kCmdLanguageEnglish}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(absent)"));
    if (c.value)
      SetStartLanguage(*c.value);
    else
      RegistryStore().DeleteValue(kInstallKey, kLanguageValue);
    // A fresh window and BalloonHelp for each case, so no check mark or language carries over from
    // the case before.
    WindowModel window;
    BalloonHelp balloons;
    balloons.Start(window);
    EXPECT_EQ(balloons.languageFile(), c.file);
    std::vector<int> checked;
    for (const LanguageItem& item : kLanguageItems)
      if (window.IsCommandChecked(item.command)) checked.push_back(item.command);
    EXPECT_EQ(checked, c.checked);
    EXPECT_TRUE(balloons.on());
    EXPECT_TRUE(window.IsCommandChecked(kCmdShowBalloonHelp));
  }
}

// The test starts in German so that the product key and the choice key visibly hold different
// values.
TEST_F(BalloonHelpTest, LanguageItemsWriteTheChoiceUnderTheirOwnKeyAndShowBalloonHelpToggles) {
  SetStartLanguage("GermanA.dat");
  balloons_.Start(window_);
  EXPECT_TRUE(balloons_.OnCommand(kCmdLanguageFrench, window_));
  EXPECT_EQ(balloons_.languageFile(), "FrenchA.dat");
  EXPECT_EQ(CheckedLanguages(), std::vector<int>{kCmdLanguageFrench});
  EXPECT_EQ(RegistryStore().ReadValue(kLanguageChoiceKey, kLanguageValue), "FrenchA.dat");
  // The product key, which the next start reads, is not touched: the choice holds for this run only.
  EXPECT_EQ(RegistryStore().ReadValue(kInstallKey, kLanguageValue), "GermanA.dat");
  // A new BalloonHelp stands for the next start: it reads the product key, not the choice key.
  BalloonHelp nextRun;
  WindowModel nextWindow;
  nextRun.Start(nextWindow);
  EXPECT_EQ(nextRun.languageFile(), "GermanA.dat");

  EXPECT_TRUE(balloons_.OnCommand(kCmdShowBalloonHelp, window_));
  EXPECT_FALSE(balloons_.on());
  EXPECT_FALSE(window_.IsCommandChecked(kCmdShowBalloonHelp));
  EXPECT_TRUE(balloons_.OnCommand(kCmdShowBalloonHelp, window_));
  EXPECT_TRUE(balloons_.on());
  // OnCommand returns false for commands that BalloonHelp does not handle, leaving them to the
  // caller.
  EXPECT_FALSE(balloons_.OnCommand(kCmdSave, window_));
}

// Dutch was chosen at Start, and the library is installed before Start. Each case shows which
// phrase wins when several match, or that an unmatched text comes back as it was.
TEST_F(BalloonHelpTest, TranslatePromptTakesTheLastMatchingPhrase) {
  InstallLibrary();
  SetStartLanguage("DutchA.dat");
  balloons_.Start(window_);
  struct Case {
    std::string text;
    std::string translated;
  } cases[] = {
      {"Save the recovery information\n", "De herstelinformatie opslaan"},
      {"Print the recovery details", "Het herstelverslag afdrukken"},  // not "View the recovery details"
      {"Save files that have been selected \n", "De geselecteerde bestanden opslaan"},
      {"Save files that have been chosen. About Salvagemeister", "Over Salvagemeister"},
      {"About Salvagemeister. Save files that have been chosen", "Over Salvagemeister"},  // table order, not text order
      {"Online chat support \n(only for Korvane's Data Recovery Centers)",
       "Online chatondersteuning \n(alleen voor de gegevensherstelcentra van Korvane)"},
      {"save the recovery information", "save the recovery information"},  // phrases compare with case
      {"Show the balloons in Dutch\n", "Show the balloons in Dutch\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(balloons_.TranslatePrompt(c.text), c.translated) << c.text;
}

// The library is installed only after Start, yet the texts change. So the library and the language
// file are looked up at each call, not fixed at start-up.
TEST_F(BalloonHelpTest, EnglishTextsWhenTheLibraryOrItsTextIsMissing) {
  const std::string quickEnglish = "This mode quickly analyses the disk and displays the files.";
  SetStartLanguage("DutchA.dat");
  balloons_.Start(window_);
  // No library anywhere: the program's own texts.
  EXPECT_EQ(balloons_.ModeBalloonText(kQuickRadio), quickEnglish);
  EXPECT_EQ(balloons_.ModeBalloonText(kAdvancedRadio), "Use this mode when Quick Mode fails to recover files");
  EXPECT_EQ(balloons_.ModeBalloonText(kRawRadio), "Use this mode when above modes fails to recover files");
  EXPECT_EQ(balloons_.TranslatePrompt("Update Salvagemeister\n"), "Update Salvagemeister\n");

  InstallLibrary();
  EXPECT_EQ(balloons_.ModeBalloonText(kQuickRadio), "Deze modus analyseert de schijf snel en toont de bestanden.");
  EXPECT_EQ(balloons_.TranslatePrompt("Update Salvagemeister\n"), "Salvagemeister bijwerken");
  // Only the three mode radios have balloon texts. Any other control gets no balloon at all.
  EXPECT_EQ(balloons_.ModeBalloonText(kNextButton), std::nullopt);

  // A language file without the message, or no file at all, leaves the English text rather than an empty balloon.
  WriteFile(env_.File("DutchA.dat"), "9=Salvagemeister bijwerken\n");
  // Message 0 is the Quick balloon. This file holds only message 9, so the Quick balloon falls
  // back to English while prompt translation still finds its text.
  EXPECT_EQ(balloons_.ModeBalloonText(kQuickRadio), quickEnglish);
  fs::remove(env_.File("DutchA.dat"));
  EXPECT_EQ(balloons_.ModeBalloonText(kQuickRadio), quickEnglish);
  EXPECT_EQ(balloons_.TranslatePrompt("Update Salvagemeister\n"), "Update Salvagemeister\n");

  // A translation longer than the library's buffer arrives cut, never overrunning it.
  WriteFile(env_.File("DutchA.dat"), "0=" + std::string(600, 'x') + "\n");
  // 600 bytes are cut to the 255 that fit GetMSG's buffer with its terminator.
  EXPECT_EQ(balloons_.ModeBalloonText(kQuickRadio), std::string(255, 'x'));

  balloons_.OnCommand(kCmdShowBalloonHelp, window_);
  // With balloon help switched off there is no text, not even the English one.
  EXPECT_EQ(balloons_.ModeBalloonText(kQuickRadio), std::nullopt);
}

// disk32.dll in the built install folder serves as the library without the export. Load must
// return null for it, not a library that fails later.
TEST_F(BalloonHelpTest, LibraryWithoutGetMsgCountsAsMissing) {
  // Any shared object without the export will do; a language file stands beside it as if all were installed.
  fs::create_symlink(testing::BuildDir() + "/install-folder/disk32.dll", env_.File(kMessageLibraryName));
  for (const char* name : kLanguageFiles) fs::copy_file(kBuiltFolder + "/" + name, env_.File(name));
  SetStartLanguage("GermanA.dat");
  balloons_.Start(window_);
  EXPECT_EQ(MessageLibrary::Load(), nullptr);
  EXPECT_EQ(balloons_.ModeBalloonText(kRawRadio), "Use this mode when above modes fails to recover files");
}

// The rect {100, 200, 260, 220} gives the fallback tip used for Save: 10 right of the right edge
// (270) and 20 below the top (220). Save Log takes its own offset from the table instead.
TEST_F(BalloonHelpTest, MenuBalloonDecisions) {
  InstallLibrary();
  SetStartLanguage("FrenchA.dat");
  balloons_.Start(window_);
  using Action = MenuBalloonDecision::Action;
  const ScreenRect rect{100, 200, 260, 220};
  // Commands at the head of the system menu are ignored outright: neither shown nor hidden.
  for (int command : kSystemMenuHeadCommands)
    EXPECT_EQ(balloons_.OnMenuSelect({command, false, false, rect}).action, Action::Ignore) << command;

  MenuBalloonDecision saveLog = balloons_.OnMenuSelect({kCmdSaveLog, false, false, rect});
  EXPECT_EQ(saveLog.action, Action::Show);
  EXPECT_EQ(saveLog.text, "Enregistrer les informations de récupération");
  EXPECT_EQ(saveLog.tip, (ScreenPoint{290, 260}));
  MenuBalloonDecision save = balloons_.OnMenuSelect({kCmdSave, false, false, rect});
  EXPECT_EQ(save.tip, (ScreenPoint{270, 220}));  // not in the table: right of the item
  // The expected text is MenuPrompt's own string, so no French phrase replaces this prompt.
  EXPECT_EQ(balloons_.OnMenuSelect({kCmdEmailReport, false, false, rect}).text, MenuPrompt(kCmdEmailReport));

  EXPECT_EQ(balloons_.OnMenuSelect({0, true, false, rect}).action, Action::Hide);   // a submenu title
  EXPECT_EQ(balloons_.OnMenuSelect({0, false, true, {}}).action, Action::Hide);     // the menu closes
  EXPECT_EQ(balloons_.OnMenuSelect({kCmdAboutSystemMenu, false, false, rect}).action, Action::Hide);  // no prompt

  // With balloons off, selecting an item or a submenu title leaves any balloon alone. Closing the
  // menu still hides the balloon, so one shown before the toggle does not stay on screen.
  balloons_.OnCommand(kCmdShowBalloonHelp, window_);
  EXPECT_EQ(balloons_.OnMenuSelect({kCmdSaveLog, false, false, rect}).action, Action::LeaveAsIs);
  EXPECT_EQ(balloons_.OnMenuSelect({0, true, false, rect}).action, Action::LeaveAsIs);
  EXPECT_EQ(balloons_.OnMenuSelect({0, false, true, {}}).action, Action::Hide);  // the one it showed goes with the menu
  EXPECT_EQ(balloons_.OnMenuSelect({kSystemMenuHeadCommands[0], false, false, rect}).action, Action::Ignore);
}

// For items not in the table, the tip is placed at right + 10 and top + 20. With the rect {10, 20,
// 150, 38}, kCmdExit gets (160, 40).
TEST(MenuBalloonPositionTest, OffsetsFromTheItem) {
  const ScreenRect rect{10, 20, 150, 38};
  struct Case {
    int command;
    ScreenPoint tip;
  } cases[] = {
      {kCmdHelpContents, {290, 30}}, {kCmdLoadLog, {200, 90}},       {kCmdLanguageGerman, {390, 90}},
      {kCmdAbout, {320, 35}},        {kCmdShowBalloonHelp, {290, 32}}, {kCmdSearchLost, {160, 40}},
      {kCmdExit, {160, 40}},
  };
  for (const Case& c : cases) EXPECT_EQ(PositionMenuBalloon(c.command, rect), c.tip) << c.command;
  // An all-zero rect still gets the fallback offset: 0 + 10 and 0 + 20.
  EXPECT_EQ(PositionMenuBalloon(kCmdExit, {}), (ScreenPoint{10, 20}));  // item not found: all zero
}

// --- in the wizard -----------------------------------------------------------------------------------------------

class BalloonRecordingHost : public WizardHost {
 public:
  // The worker body runs at once on the calling thread, so the wizard's effects are complete when
  // each call returns.
  void StartWorker(std::function<void()> body) override { body(); }
  void AppendLog(const std::string&) override {}
  // Records each mode balloon the wizard asks for, so the test can count them and check their
  // language.
  void ShowModeBalloon(int radioId, const std::string& text) override { balloons.emplace_back(radioId, text); }
  std::vector<std::pair<int, std::string>> balloons;
};

// A hovered radio selects its mode even with balloons off, because no mode has been clicked yet.
// Balloons are recorded only while help is on.
TEST_F(BalloonHelpTest, ModeRadiosSelectTheirModeWithOrWithoutBalloons) {
  InstallLibrary();
  SetStartLanguage("DutchA.dat");
  ::setenv("SALVAGEMEISTER_PLATFORM", "nt6", 1);  // disks listed by asking each device: no helper program
  // A 1 MiB blank disk is enough for Open to list one disk. The partitions do not matter here.
  testing::CreateSparseImage(env_.File("disk.img"), 1 << 20);
  env_.UseDisks({env_.File("disk.img")});
  BalloonRecordingHost host;
  MainWizard wizard(host);
  ASSERT_TRUE(wizard.Open());
  // The radios are enabled directly instead of by choosing a disk, so hovering works at once.
  for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) wizard.window().Enable(radio);

  wizard.OnModeRadioHover(kQuickRadio);
  ASSERT_EQ(host.balloons.size(), 1u);
  EXPECT_EQ(host.balloons[0], (std::pair<int, std::string>{kQuickRadio,
                                                           "Deze modus analyseert de schijf snel en toont de bestanden."}));
  EXPECT_EQ(wizard.context().mode, RecoveryMode::Quick);

  wizard.OnCommand(kCmdShowBalloonHelp);
  EXPECT_FALSE(wizard.window().IsCommandChecked(kCmdShowBalloonHelp));
  wizard.OnModeRadioHover(kRawRadio);
  // Still one balloon: switching help off stopped the Raw balloon but not the Raw mode choice.
  EXPECT_EQ(host.balloons.size(), 1u);
  EXPECT_EQ(wizard.context().mode, RecoveryMode::Raw);
  EXPECT_TRUE(wizard.window().IsChecked(kRawRadio));
  EXPECT_FALSE(wizard.window().IsChecked(kQuickRadio));
  EXPECT_TRUE(wizard.window().IsEnabled(kNextButton));

  // Switching language alone shows nothing new. Help is switched back on first, then a hover shows
  // the German text.
  wizard.OnCommand(kCmdLanguageGerman);
  EXPECT_EQ(wizard.balloonHelp().languageFile(), "GermanA.dat");
  wizard.OnCommand(kCmdShowBalloonHelp);
  wizard.OnModeRadioHover(kAdvancedRadio);
  ASSERT_EQ(host.balloons.size(), 2u);
  EXPECT_EQ(host.balloons[1].second,
            "Verwenden Sie diesen Modus, wenn der Schnellmodus die Dateien nicht wiederherstellen kann");
}

}  // namespace
}  // namespace sm::wizard
