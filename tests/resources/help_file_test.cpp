// Tests of the compiled help file: its pages are in the CHM, and the links between them and from its table of
// contents all lead to pages that are there.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "fixtures/fixture_env.h"

namespace sm {
namespace {

// The test below is skipped when this file cannot be read, so a build without the help compiler
// still passes.
const std::string kHelpFile = testing::BuildDir() + "/install-folder/SalvagemeisterHelp.chm";

// Keeps what follows the first slash of each listed line, so names have no leading slash and lines
// without one are dropped; a failing chmls is recorded, and whatever was parsed is still returned.
std::set<std::string> ListedNames() {
  std::string output;
  EXPECT_EQ(testing::RunCommand("chmls -n list '" + kHelpFile + "'", &output), 0) << output;
  std::set<std::string> names;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const auto slash = line.find('/');
    if (slash != std::string::npos) names.insert(line.substr(slash + 1));
  }
  return names;
}

// Every call extracts into the same "extracted" file, overwriting the last page, and returns its
// bytes whole.
std::string Extracted(const testing::TempDir& dir, const std::string& name) {
  const std::string out = dir.File("extracted");
  std::string log;
  EXPECT_EQ(testing::RunCommand("chmls extract '" + kHelpFile + "' '/" + name + "' '" + out + "'", &log), 0) << log;
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HelpFileTest, ListsItsPagesAndEveryLinkLeadsToOne) {
  if (::access(kHelpFile.c_str(), R_OK) != 0) GTEST_SKIP() << "no help file: chmcmd (fp-utils) was not found";
  const std::set<std::string> names = ListedNames();
  for (const char* page : {"index.html", "modes.html", "steps.html", "saving.html", "raw.html", "reports.html",
                           "help.css", "toc.hhc", "index.hhk"})
    EXPECT_TRUE(names.count(page)) << page << " is not in the help file";

  testing::TempDir dir;
  // Matches only bare file names quoted right after href= or value=, ending in .html or .css; a
  // link with a folder, an anchor or another extension is neither collected nor checked.
  const std::regex link(R"re((?:href|value)="([A-Za-z0-9_]+\.(?:html|css))")re");
  std::set<std::string> linked;
  for (const std::string& name : names) {
    // Pages, the contents and the index are scanned for links; the stylesheet is not.
    if (!name.ends_with(".html") && !name.ends_with(".hhc") && !name.ends_with(".hhk")) continue;
    const std::string text = Extracted(dir, name);
    EXPECT_FALSE(text.empty()) << name;
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      linked.insert((*it)[1]);
      EXPECT_TRUE(names.count((*it)[1])) << name << " links to missing " << (*it)[1];
    }
  }
  // Every page must be the target of some link; a page that links only to itself still counts as
  // reached.
  for (const std::string& name : names) {
    if (name.ends_with(".html")) {
      EXPECT_TRUE(linked.count(name)) << name << " cannot be reached";
    }
  }
  EXPECT_NE(Extracted(dir, "modes.html").find("Raw Recovery"), std::string::npos);
}

}  // namespace
}  // namespace sm
