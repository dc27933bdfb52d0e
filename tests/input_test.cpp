// The input channels and their edge cases: pipes left non-blocking, a pass
// file that is also standard output, standard input that starts closed.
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

// A parent may leave a pipe non-blocking (O_NONBLOCK belongs to the pipe,
// not to one process): a writer that is a moment late, or a reader that
// is slow, changes nothing.
TEST(Getmnem, NonBlockingPipesChangeNothing) {
  const std::string large = ReadFile(std::string(GETMNEM_FIXTURES_DIR) + "/largest-argument.enc");
  std::string expected;
  for (std::size_t i = 0; i < 98285; ++i) expected.push_back(static_cast<char>(i * 7 % 251));
  struct Case {
    std::string_view what;
    bool late_writer;  // else a slow reader
  };
  for (const Case c : {Case{"late writer on stdin", true}, Case{"slow reader on stdout", false}}) {
    SCOPED_TRACE(c.what);
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    ASSERT_EQ(pipe2(in.data(), O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(pipe2(out.data(), O_CLOEXEC | O_NONBLOCK), 0);
    const pid_t pid = StartStdinForm(GETMNEM_BINARY, in[0], out[1]);
    ASSERT_GE(pid, 0);
    close(in[0]);
    close(out[1]);
    const std::string input = "largest argument\n" + large;
    if (c.late_writer) {
      // The child meets an empty pipe first, and waits for it in poll(2).
      EXPECT_TRUE(WaitForSystemCall(pid, "7")) << "getmnem never waited on its empty pipe";
    }
    fcntl(in[1], F_SETFL, 0);
    // A child that gave up early closes the pipe: EPIPE, not SIGPIPE here.
    const auto old_action = std::signal(SIGPIPE, SIG_IGN);
    const ssize_t written = write(in[1], input.data(), input.size());
    std::signal(SIGPIPE, old_action);
    close(in[1]);
    std::string got;
    std::array<char, 4096> buf{};
    for (;;) {
      if (!c.late_writer) usleep(2000);  // read slowly, so that the child finds the pipe full
      pollfd p{out[0], POLLIN, 0};
      (void)poll(&p, 1, 10000);
      const ssize_t n = read(out[0], buf.data(), buf.size());
      if (n == 0) break;
      if (n < 0 && errno == EAGAIN) continue;
      ASSERT_GT(n, 0) << std::strerror(errno);
      got.append(buf.data(), static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(written, static_cast<ssize_t>(input.size())) << "the input was not all read";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;  // not text: status 3, bytes written
    EXPECT_EQ(got.size(), expected.size() + 1);
    EXPECT_TRUE(got == expected + "\n") << "output differs";
  }
}

// A pass file that is also where standard output goes (appended to): a
// regular file, not the pipe of this process's own output, so it is read.
TEST(Getmnem, APassFileThatStandardOutputAppendsToIsRead) {
  const PassFile file(std::string(kTypical.pass_phrase) + "\n");
  const std::string path = file.Option().substr(12);
  const Result r = testing_support::Run(
      {"/bin/sh", "-c", R"(exec "$0" "$1" >> "$2")", GETMNEM_BINARY, file.Option(), path}, kEnv, Stdout::kPipe,
      kTypical.text);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(ReadFile(path), std::string(kTypical.pass_phrase) + "\n" + std::string(kTypical.mnemonic) + "\n");
}

// --pass-file=/dev/stdout into a pipe: that pipe's only writer is the
// process itself, so it is refused instead of waited on for ever.
TEST(Getmnem, PassFileRefusesThePipeItsOwnOutputWritesTo) {
  const Result r = testing_support::Run({"/usr/bin/timeout", "10", GETMNEM_BINARY, "--pass-file=/dev/stdout"}, kEnv,
                                        Stdout::kPipe, std::string(kTypical.text));
  EXPECT_EQ(r.exit_status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("is the pipe that standard output writes to"), std::string::npos) << r.err;
}

// A pass file that is a pipe of its own, as a shell's <(...) gives, is read
// when standard output is another pipe.
TEST(Getmnem, APassFileThatIsAnotherPipeIsRead) {
  const Result r = testing_support::Run({"/bin/bash", "-c", R"(exec "$0" --pass-file=<(printf '%s\n' "$1"))",
                                         GETMNEM_BINARY, std::string(kTypical.pass_phrase)},
                                        kEnv, Stdout::kPipe, kTypical.text);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kTypical.mnemonic) + "\n");
}

// A standard input that starts closed is held: /dev/fd/0 is no file of
// ours, and reading the text from standard input fails as on a closed one.
TEST(Getmnem, AClosedStandardInputStaysHeld) {
  const Result r = testing_support::Run({"/bin/sh", "-c", "exec \"$0\" --pass-file=/dev/fd/0 <&-", GETMNEM_BINARY},
                                        kEnv, Stdout::kPipe, "");
  EXPECT_EQ(r.exit_status, 2) << r.err;
  EXPECT_NE(r.err.find("Error reading the encrypted text: standard input: Bad file descriptor"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace testing_support
