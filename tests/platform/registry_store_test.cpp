// Tests of the registry store: case-insensitive names, keys, and atomic replacement between processes.
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixtures/fixture_env.h"

namespace sm {
namespace {

TEST(RegistryStoreTest, ValuesAndKeysCompareWithoutCase) {
  testing::TestEnvironment env;
  RegistryStore store;
  // With no path given, the store lives in the registry file of the test environment.
  EXPECT_EQ(store.path(), env.File("registry"));
  EXPECT_TRUE(store.WriteValue("SV WINDOWS\\Cylinder", "Disk0", "30401"));
  EXPECT_EQ(store.ReadValue("SV Windows\\cylinder", "disk0"), "30401");
  // Differently cased names reach the same value and overwrite it rather than adding a second one.
  EXPECT_TRUE(store.WriteValue("sv windows\\CYLINDER", "DISK0", "12"));
  EXPECT_EQ(store.ReadValue("SV Windows\\Cylinder", "Disk0"), "12");
  EXPECT_TRUE(store.KeyExists("SV Windows"));  // the parent came into being with its child
  EXPECT_EQ(store.ReadValue("SV Windows\\Cylinder", "Disk1"), std::nullopt);
  // A missing value and a missing key both give nullopt.
  EXPECT_EQ(store.ReadValue("SV Windows\\Head", "Disk0"), std::nullopt);
}

TEST(RegistryStoreTest, TextsSurviveAnyCharacter) {
  testing::TestEnvironment env;
  const std::string awkward = "tab\there\nnew line\\back slash\r and \xC3\xA9";
  // Each new RegistryStore reads what an earlier one wrote, so tabs, newlines, backslashes,
  // carriage returns and UTF-8 bytes must survive the stored format.
  RegistryStore().WriteValue("Key", "name\twith tab", awkward);
  EXPECT_EQ(RegistryStore().ReadValue("key", "NAME\tWITH TAB"), awkward);
  // The empty name holds the key's default value.
  RegistryStore().WriteValue("Key", "", "default value");
  EXPECT_EQ(RegistryStore().ReadValue("key", ""), "default value");
}

TEST(RegistryStoreTest, KeysAreDeletedOnlyWithoutSubkeys) {
  testing::TestEnvironment env;
  RegistryStore store;
  store.WriteValue("SV Windows\\Size", "Disk0", "1");
  store.WriteValue("SV Windows", "Disk0", "present");
  // Refused while SV Windows\Size still lies below the key.
  EXPECT_FALSE(store.DeleteKey("sv windows"));
  EXPECT_TRUE(store.DeleteKey("SV WINDOWS\\SIZE"));
  EXPECT_FALSE(store.KeyExists("SV Windows\\Size"));
  EXPECT_TRUE(store.DeleteValue("SV Windows", "DISK0"));
  // The value is already gone, so a second delete fails.
  EXPECT_FALSE(store.DeleteValue("SV Windows", "Disk0"));
  EXPECT_TRUE(store.DeleteKey("SV Windows"));
  // Deleting a missing key fails too.
  EXPECT_FALSE(store.DeleteKey("SV Windows"));
  // Creating a nested key makes both levels.
  EXPECT_TRUE(store.CreateKey("A\\B"));
  EXPECT_TRUE(store.KeyExists("a\\b"));
}

TEST(RegistryStoreTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  testing::TestEnvironment env;
  constexpr int kProcesses = 4, kWrites = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      RegistryStore store;
      // Each child writes 25 values of 200 repeated letters into its own key, and all children
      // write to the same file.
      for (int i = 0; i < kWrites; ++i)
        store.WriteValue("Key" + std::to_string(p), "V" + std::to_string(i), std::string(200, char('a' + p)));
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  RegistryStore store;
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kWrites; ++i)
      EXPECT_EQ(store.ReadValue("KEY" + std::to_string(p), "v" + std::to_string(i)), std::string(200, char('a' + p)));
  // No temporary file is left once every writer has finished.
  EXPECT_FALSE(std::filesystem::exists(store.path() + ".tmp"));
}

TEST(RegistryStoreTest, AnUnwritableStoreReportsFailure) {
  testing::TestEnvironment env;
  // The store's folder cannot be made because a file stands in its place (this holds for root too).
  std::ofstream(env.File("not-a-folder")) << "x";
  // The store is given an explicit path whose parent is a plain file.
  RegistryStore store(env.File("not-a-folder/registry"));
  EXPECT_FALSE(store.WriteValue("Key", "Name", "text"));
  EXPECT_FALSE(store.CreateKey("Key"));
}

}  // namespace
}  // namespace sm
