// The shape of what the command says: dated lines in local time, a help text
// that fits a screen, a line that never outgrows its buffer.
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

// The log line carries the local time: under two zones 14 hours apart, each
// stamp, read in its own zone, is the time of the run.
TEST(Getmnem, DatesTheLogLineInLocalTime) {
  for (const auto& [tz, offset_hours] : {std::pair{"TZ=UTC0", 0}, std::pair{"TZ=<+14>-14", 14}}) {
    const std::time_t before = std::time(nullptr);
    const Result r = Getmnem({"pass phrase", ""}, {}, Stdout::kPipe, {tz});
    const std::time_t after = std::time(nullptr);
    auto line = ParseLogLine(r.err);
    ASSERT_TRUE(line) << tz << ": " << r.err;
    const std::time_t when = timegm(&line->stamp) - (std::time_t{offset_hours} * 3600);
    EXPECT_GE(when, before) << tz << ": " << r.err;
    EXPECT_LE(when, after) << tz << ": " << r.err;
  }
}

TEST(Getmnem, HelpFitsOnAScreen) {
  const Result r = Getmnem({"--help"});
  ASSERT_EQ(r.exit_status, 0);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < r.out.size();) {
    const std::size_t end = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_LE(lines.size(), 25U) << r.out;
  for (const auto& l : lines) EXPECT_LE(l.size(), 80U) << l;
  EXPECT_EQ(lines.back(), "See man getmnem");
  for (const std::string_view form : {"PASS_PHRASE ENCRYPTED_MNEMONIC ", "ENCRYPTED_MNEMONIC ", "-  ", "--stdin  ",
                                      "--pass-file=FILE  "}) {
    const bool described = std::ranges::any_of(lines, [&](const std::string& l) {
      return l.starts_with("  " + std::string(form));
    });
    EXPECT_TRUE(described) << "no line for " << form;
  }
  EXPECT_NE(r.out.find("\nExit status: 0 "), std::string::npos);
}

// An unknown option far longer than a log line: one line, cut, and no
// abort (the line's buffer is fixed).
TEST(Getmnem, AnOptionLongerThanALogLineIsOneLineCut) {
  const Result r = Getmnem({"-" + std::string(5000, '!')});
  EXPECT_EQ(r.exit_status, 2) << r.err;
  EXPECT_EQ(r.signal, 0);
  const auto messages = Messages(r.err);
  ASSERT_FALSE(messages.empty()) << r.err;
  EXPECT_TRUE(messages.front().starts_with("Error: unknown option '-!!!")) << messages.front().substr(0, 60);
  EXPECT_LT(messages.front().size(), 5000U);
}

}  // namespace
}  // namespace testing_support
