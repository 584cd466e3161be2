// shell.cpp --- xdg-mime queries and xdg-open launches, through posix_spawnp and a detaching fork.
#include "platform/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace sm {
namespace {

// The pointers point into args, which must outlive every use of the returned vector.
std::vector<char*> ArgumentVector(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal counts as a failure, -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> RunProgramForOutput(const std::string& program, const std::vector<std::string>& arguments) {
  int pipeFds[2];
  // Both ends are close-on-exec so they leak into no other child; the copy that dup2 makes on
  // stdout has no close-on-exec flag and so survives the exec.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgumentVector(args);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return std::nullopt;
  }
  std::string output;
  char chunk[4096];
  while (true) {
    const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
    if (n > 0) {
      output.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeFds[0]);
  // The child is waited for only after its output has been drained, so a child that fills the pipe
  // cannot block while the parent waits.
  if (WaitFor(pid) != 0) return std::nullopt;
  return output;
}

bool LaunchDetached(const std::string& program, const std::vector<std::string>& arguments) {
  // Everything the child needs is prepared before fork: between fork and exec only async-signal-safe calls.
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgumentVector(args);
  int statusPipe[2];
  // The write end is close-on-exec, so a successful execvp closes it in the grandchild without
  // anything being written.
  if (::pipe2(statusPipe, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(statusPipe[0]);
    ::close(statusPipe[1]);
    return false;
  }
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execvp(argv[0], argv.data());
      // errno is saved at once, before write can change it, and sent to the parent.
      const int error = errno;
      (void)!::write(statusPipe[1], &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(statusPipe[1]);
  // Only the intermediate child is waited for, and it exits right after its fork, so this returns
  // quickly.
  const bool forked = WaitFor(child) == 0;
  // The pipe closes on a successful exec; an errno arriving on it means the program could not be started.
  int error = 0;
  ssize_t n;
  do {
    // read gives 0 once every write end is closed, which after a successful exec means success,
    // while sizeof error bytes mean execvp failed.
    n = ::read(statusPipe[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(statusPipe[0]);
  return forked && n == 0;
}

std::optional<std::string> FileMimeType(const std::string& path) {
  auto output = RunProgramForOutput("xdg-mime", {"query", "filetype", path});
  if (!output) return std::nullopt;
  std::string type = Trimmed(*output);
  // Some back ends append "; charset=...".
  if (auto semicolon = type.find(';'); semicolon != std::string::npos) type = Trimmed(type.substr(0, semicolon));
  if (type.empty()) return std::nullopt;
  return type;
}

std::optional<std::string> DefaultApplicationFor(const std::string& path) {
  auto type = FileMimeType(path);
  if (!type) return std::nullopt;
  auto output = RunProgramForOutput("xdg-mime", {"query", "default", *type});
  if (!output) return std::nullopt;
  std::string application = Trimmed(*output);
  if (application.empty()) return std::nullopt;
  return application;
}

ShellOpenResult ShellOpen(const std::string& path) {
  // xdg-open is started only when a default application is registered for the file's type.
  if (!DefaultApplicationFor(path)) return ShellOpenResult::NoAssociation;
  return LaunchDetached("xdg-open", {path}) ? ShellOpenResult::Opened : ShellOpenResult::Failed;
}

}  // namespace sm
