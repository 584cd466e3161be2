// fault_injection.h --- sectors that the platform pretends it cannot read.
//
// Tests and demonstrations make chosen sectors of a disk fail exactly like a failing pread would (see
// FaultInjectingSource in disk/sector_source.h). The set is parsed once at start-up from --fail-sectors or the
// environment variable SALVAGEMEISTER_FAIL_SECTORS; the variable also carries it to helper programs and shared
// objects started by the program. Syntax: groups separated by ';', each "[DISK:]RANGES", RANGES being sectors or
// FIRST-LAST ranges separated by ','. A group without "DISK:" applies to disk 0. Example: "100-107,2000;1:5".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sm {

struct FaultRange {
  size_t disk = 0;
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
};

// Parses the syntax above; nullopt (and a reason) on malformed text.
std::optional<std::vector<FaultRange>> ParseFaultSpec(const std::string& text, std::string* error = nullptr);

inline constexpr const char* kFaultSpecVariable = "SALVAGEMEISTER_FAIL_SECTORS";

// The set the environment variable holds now (empty when it is unset or malformed).
std::vector<FaultRange> FaultsFromEnvironment();

}  // namespace sm
