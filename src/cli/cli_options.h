// cli_options.h --- the command line of salvagemeister-cli: global options, the command word and its options.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sm::cli {

// Options every command shares.
struct GlobalOptions {
  std::vector<std::string> disks;   // --disk PATH, repeatable
  size_t diskNumber = 0;            // --disk-number N: the disk of the list every command works on
  bool quiet = false;               // --quiet: no progress output
  bool tsv = false;                 // --tsv: tab-separated output with a header line
  bool help = false;                // --help
  std::string failSectors;          // --fail-sectors SPEC (first disk unless SPEC names another)
  std::string onBadSector = "ask";  // --on-bad-sector ask|retry|skip|retry-all|skip-all
};

// One option a command accepts: "--name VALUE" when takesValue, else a flag "--name".
struct OptionSpec {
  std::string name;
  bool takesValue = false;
  std::string help;
};

// What was given on the command line for the command's own options.
class CommandOptions {
 public:
  bool Has(const std::string& name) const { return values_.count(name) > 0; }
  // The value given last (a repeated option keeps every value; Values gives them in order).
  std::optional<std::string> Value(const std::string& name) const;
  std::vector<std::string> Values(const std::string& name) const;
  void Set(const std::string& name, const std::string& value) { values_[name].push_back(value); }

 private:
  std::map<std::string, std::vector<std::string>> values_;
};

// Thrown for bad usage (exit status 2); the message is printed after "salvagemeister-cli: ".
struct UsageError {
  std::string message;
};

// Thrown for an error that ends the command (exit status 1): missing file, unreadable disk, bad input.
struct CommandError {
  std::string message;
};

// Parses an unsigned decimal number given for option `name`; UsageError when it is not one.
uint64_t ParseUnsignedOption(const std::string& name, const std::string& text);

}  // namespace sm::cli
