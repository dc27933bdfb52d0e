#include "tests/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>

namespace testing_support {
namespace {

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Reads both pipes to their ends without letting either fill up.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds = {pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&out, &err};
  std::array<char, 4096> buf{};
  int open_count = 0;
  for (const auto& p : fds) open_count += p.fd >= 0 ? 1 : 0;
  while (open_count > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf.data(), buf.size());
      if (n > 0) {
        sinks[i]->append(buf.data(), static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           Stdout out_mode, std::string_view input) {
  const int in_fd = memfd_create("stdin", MFD_CLOEXEC);
  if (in_fd < 0 || write(in_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
      lseek(in_fd, 0, SEEK_SET) != 0) {
    std::abort();
  }
  std::array<int, 2> out_pipe{-1, -1};
  std::array<int, 2> err_pipe{-1, -1};
  if (pipe2(err_pipe.data(), O_CLOEXEC) != 0) std::abort();
  if (out_mode == Stdout::kPipe || out_mode == Stdout::kBrokenPipe) {
    if (pipe2(out_pipe.data(), O_CLOEXEC) != 0) std::abort();
  }
  if (out_mode == Stdout::kBrokenPipe) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  auto args = Pointers(argv);
  auto envp = Pointers(env);

  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    setsid();  // no controlling terminal: nothing may wait on the developer's tty
    std::signal(SIGPIPE, SIG_DFL);
    dup2(in_fd, STDIN_FILENO);
    switch (out_mode) {
      case Stdout::kPipe:
      case Stdout::kBrokenPipe:
        dup2(out_pipe[1], STDOUT_FILENO);
        break;
      case Stdout::kDevFull:
        dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
        break;
      case Stdout::kClosed:
        close(STDOUT_FILENO);
        break;
    }
    dup2(err_pipe[1], STDERR_FILENO);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }

  close(in_fd);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  close(err_pipe[1]);
  Result result;
  Drain(out_pipe[0], err_pipe[0], result.out, result.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace testing_support
