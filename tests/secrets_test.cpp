// What the command keeps from other eyes: the pass phrase out of the process
// list once the key is made, no core file, no reading by a neighbour, and
// what it does when memory cannot be locked or runs out.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/command.h"
#include "tests/fixtures/cases.h"

namespace testing_support {
namespace {

// The pass phrase argument is overwritten once the key is made, so the
// process list no longer shows it while the output is written: here a
// mnemonic larger than the pipe keeps the write blocked while we look.
TEST(Getmnem, ThePassPhraseLeavesTheProcessListOnceTheKeyIsMade) {
  const std::string text = ReadFile(std::string(GETMNEM_FIXTURES_DIR) + "/largest-argument.enc");
  const std::string pass_phrase = "largest argument";
  std::array<int, 2> out{};
  ASSERT_EQ(pipe2(out.data(), O_CLOEXEC), 0);
  Child child{{GETMNEM_BINARY, pass_phrase, text}, {}};
  child.fds = {kDevNull, out[1], kDevNull};
  const pid_t pid = Start(child);
  ASSERT_GE(pid, 0);
  close(out[1]);
  // Blocked in its write once the pipe is full.
  const int capacity = fcntl(out[0], F_GETPIPE_SZ);
  int queued = 0;
  for (int i = 0; i < 10000 && queued < capacity; ++i) {
    ASSERT_EQ(ioctl(out[0], FIONREAD, &queued), 0);
    if (queued < capacity) usleep(1000);
  }
  ASSERT_EQ(queued, capacity) << "the output never filled the pipe";
  const std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  EXPECT_NE(cmdline.find(text.substr(0, 100)), std::string::npos) << "not the process looked for";
  EXPECT_EQ(cmdline.find(pass_phrase), std::string::npos) << "the pass phrase is still in the process list";

  std::array<char, 65536> buf{};
  while (read(out[0], buf.data(), buf.size()) > 0) {
  }
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Each guard against a core file on its own: either alone keeps the core
// away, so each is read where it shows. Run as an unprivileged user, since
// root may read any process's environment whatever its dumpable flag.
TEST(Getmnem, KeepsItsMemoryFromCoreFilesAndOtherProcesses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the command and its neighbour as another user";
  constexpr uid_t kNobody = 65534;
  // The build tree may lie where that user cannot go (a 0700 home, or
  // mktemp -d): a copy of the binary in a folder of its own can be run.
  std::array<char, 32> folder_template{};
  std::string_view("/tmp/getmnem-nobody-XXXXXX").copy(folder_template.data(), folder_template.size() - 1);
  ASSERT_NE(mkdtemp(folder_template.data()), nullptr);
  const std::string folder(folder_template.data());
  const std::string binary = folder + "/getmnem";
  {
    std::ifstream from(GETMNEM_BINARY, std::ios::binary);
    std::ofstream to(binary, std::ios::binary);
    to << from.rdbuf();
  }
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
  struct RemoveOnExit {
    std::string binary, folder;
    ~RemoveOnExit() {
      (void)unlink(binary.c_str());
      (void)rmdir(folder.c_str());
    }
  } remove{binary, folder};
  std::array<int, 2> in{};
  ASSERT_EQ(pipe2(in.data(), O_CLOEXEC), 0);
  const pid_t pid = StartStdinForm(binary, in[0], -1, kNobody, {"SECRET_IN_ENV=1"});
  ASSERT_GE(pid, 0);
  close(in[0]);
  // Waiting for its standard input, in read(2).
  const std::string proc = "/proc/" + std::to_string(pid);
  std::optional<int> early;
  const bool waiting = WaitForSystemCall(pid, "0", &early);
  if (early) {
    close(in[1]);
    FAIL() << "getmnem could not be run as user " << kNobody << " from " << binary << " (wait status " << *early
           << (WIFEXITED(*early) && WEXITSTATUS(*early) == 127 ? ": the exec failed)" : ")");
  }
  ASSERT_TRUE(waiting) << "getmnem never waited for its input";

  const std::string limits = ReadFile(proc + "/limits");
  const std::size_t core = limits.find("Max core file size");
  ASSERT_NE(core, std::string::npos) << limits;
  std::istringstream fields(limits.substr(core + std::string_view("Max core file size").size()));
  std::string soft;
  std::string hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << limits;
  EXPECT_EQ(hard, "0") << limits;

  // A neighbour of the same user may read a dumpable process's environment.
  const pid_t neighbour = fork();
  ASSERT_GE(neighbour, 0);
  if (neighbour == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    const int fd = open((proc + "/environ").c_str(), O_RDONLY);
    std::array<char, 64> buf{};
    const bool readable = fd >= 0 && read(fd, buf.data(), buf.size()) > 0;
    _exit(readable ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(neighbour, &status, 0), neighbour);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "a process of the same user read its environment: it is dumpable (" << status << ")";

  close(in[1]);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
}

// Locking refused (no CAP_IPC_LOCK, no RLIMIT_MEMLOCK): the mnemonic is
// recovered all the same, with one warning.
TEST(Secrets, LockingRefusedIsAWarningNotAFailure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer makes mlock a no-op that never fails";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to drop CAP_IPC_LOCK from the bounding set";
  const auto& f = kTwentyFour;
  const Result r = testing_support::Run({"/usr/bin/setpriv", "--bounding-set=-ipc_lock", "/usr/bin/prlimit",
                                         "--memlock=0", GETMNEM_BINARY, "--stdin"},
                                        kEnv, Stdout::kPipe, std::string(f.pass_phrase) + "\n" + std::string(f.text));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(f.mnemonic) + "\n");
  const std::vector<std::string> expected = {"Warning: secrets could not be locked in memory and may reach swap"};
  EXPECT_EQ(Messages(r.err), expected);
}

// Memory running out unwinds the run: one dated line and status 1, never
// an abort. The sanitizers reserve terabytes of address space, so no limit
// can be set under them.
TEST(Secrets, MemoryRunningOutEndsTheRunWithStatus1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory takes more address space than any limit allows";
#else
  // The address space the command has once loaded and waiting for its
  // input (a static or a shared build alike), and half a MiB more: less
  // than the 900 KB input needs.
  std::array<int, 2> in{};
  ASSERT_EQ(pipe2(in.data(), O_CLOEXEC), 0);
  const pid_t waiting = StartStdinForm(GETMNEM_BINARY, in[0], -1);
  ASSERT_GE(waiting, 0);
  close(in[0]);
  const std::string proc = "/proc/" + std::to_string(waiting);
  ASSERT_TRUE(WaitForSystemCall(waiting, "0")) << "getmnem never waited for its input";
  const std::string status = ReadFile(proc + "/status");
  const std::size_t at = status.find("VmSize:");
  ASSERT_NE(at, std::string::npos) << status;
  const std::size_t loaded_kib = std::stoul(status.substr(at + 7));
  close(in[1]);
  ASSERT_EQ(waitpid(waiting, nullptr, 0), waiting);

  const std::string limit = "--as=" + std::to_string((loaded_kib + 512) * 1024);
  const std::string input = std::string(kTypical.pass_phrase) + "\n" + std::string(900000, 'A') + "\n";
  const Result r =
      testing_support::Run({"/usr/bin/prlimit", limit, GETMNEM_BINARY, "--stdin"}, kEnv, Stdout::kPipe, input);
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> expected = {"Error: out of memory"};
  EXPECT_EQ(Messages(r.err), expected);
#endif
}

}  // namespace
}  // namespace testing_support
