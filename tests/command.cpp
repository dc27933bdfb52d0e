/*
 * Runs the built getmnem for tests and reads back what it writes to standard error. Getmnem puts
 * the binary in front of the arguments and passes them to Run. StartStdinForm starts a --stdin
 * child on given descriptors, with standard error on /dev/null. ParseLogLine accepts one
 * timestamped line, and Messages splits standard error into such lines. PassFile keeps content in
 * an anonymous memory file and names it by its /dev/fd path.
 */
#include "tests/command.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {

Result Getmnem(std::vector<std::string> args, std::string_view input, Stdout out, const std::vector<std::string>& env) {
  args.insert(args.begin(), GETMNEM_BINARY);
  return Run(args, env, out, input);
}

pid_t StartStdinForm(const std::string& binary, int in, int out, std::optional<uid_t> user,
                     const std::vector<std::string>& env) {
  Child child{{binary, "--stdin"}, env};
  child.fds = {in, out, kDevNull};
  child.user = user;
  child.new_session = false;
  return Start(child);
}

std::optional<LogLine> ParseLogLine(const std::string& text) {
  constexpr std::string_view kShape = "dddd/dd/dd dd:dd:dd ";
  // The text must hold the prefix plus at least its final newline.
  if (text.size() < kShape.size() + 1 || !text.ends_with('\n')) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // Each 'd' in the shape needs an ASCII digit; every other position must match exactly.
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  const std::string_view body(text.data() + kShape.size(), text.size() - kShape.size() - 1);
  // The body leaves out the final newline, so any newline inside it rejects the text.
  if (body.find('\n') != std::string_view::npos) return std::nullopt;
  auto number = [&](std::size_t at, std::size_t width) { return std::stoi(text.substr(at, width)); };
  LogLine line;
  // std::tm counts years from 1900 and months from zero.
  line.stamp.tm_year = number(0, 4) - 1900;
  line.stamp.tm_mon = number(5, 2) - 1;
  line.stamp.tm_mday = number(8, 2);
  line.stamp.tm_hour = number(11, 2);
  line.stamp.tm_min = number(14, 2);
  line.stamp.tm_sec = number(17, 2);
  line.message = body;
  return line;
}

std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> messages;
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t end = err.find('\n', at);
    // Trailing text with no newline is dropped.
    if (end == std::string::npos) break;
    const auto line = ParseLogLine(err.substr(at, end + 1 - at));
    messages.push_back(line ? line->message : "not a log line: " + err.substr(at, end - at));
    at = end + 1;
  }
  return messages;
}

PassFile::PassFile(std::string_view content) : fd_(memfd_create("pass", 0)) {
  // A failed creation or a short write aborts the process.
  if (fd_ < 0 || write(fd_, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
}

PassFile::~PassFile() { close(fd_); }

std::string PassFile::Option() const {
  lseek(fd_, 0, SEEK_SET);
  return "--pass-file=" + Path();
}

}  // namespace testing_support
