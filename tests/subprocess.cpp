/*
 * Launches child processes for the tests. Start forks and Exec sets up the child: it places the
 * three standard descriptors, may start a new session or switch user, and calls execve with
 * exactly the given environment. Run puts all of the input in a memfd, gives the child a stderr
 * pipe and a stdout chosen by Stdout mode, and closes the parent's copies of the child's ends. It
 * then drains both pipes together and reaps the child into a Result. WaitForSystemCall polls
 * /proc/<pid>/syscall to tell when a started child blocks in a given call.
 */
#include "tests/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {
namespace {

// The pointers borrow the strings' buffers, so `strings` must outlive their use; the trailing null
// ends the list as execve requires.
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
  // A descriptor given as -1, as out_fd is when stdout is not a pipe, counts as already closed;
  // poll skips negative descriptors.
  for (const auto& p : fds) open_count += p.fd >= 0 ? 1 : 0;
  while (open_count > 0) {
    // A failed poll, such as one interrupted by a signal, is simply retried.
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf.data(), buf.size());
      if (n > 0) {
        sinks[i]->append(buf.data(), static_cast<std::size_t>(n));
      } else {
        // End of file or a read error closes that side and sets it to -1, so later polls ignore
        // it.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// readlink does not add a terminator, so the length n bounds the string; it is empty when the link
// cannot be read.
std::string Executable(const std::string& proc) {
  std::array<char, 4096> path{};
  const ssize_t n = readlink((proc + "/exe").c_str(), path.data(), path.size());
  return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

void Exec(const Child& child) {
  if (child.new_session) setsid();
  // An ignored SIGPIPE would stay ignored across execve.
  std::signal(SIGPIPE, SIG_DFL);
  // Each descriptor is put in place from a copy above the standard ones,
  // so that one of them given as another's source is not lost first.
  std::array<int, 3> from{};
  for (int i = 0; i < 3; ++i) {
    const int fd = child.fds.at(i);
    if (fd == kDevNull) {
      from.at(i) = open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
    } else if (fd >= 0) {
      from.at(i) = fcntl(fd, F_DUPFD, 3);
    } else {
      // kNoDescriptor and kInherit pass through as negative values and are handled below.
      from.at(i) = fd;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (from.at(i) >= 0) {
      dup2(from.at(i), i);
      close(from.at(i));
    } else if (from.at(i) == kNoDescriptor) {
      close(i);
    }
  }
  // The group must be set first, because after setuid drops root the process can no longer change
  // it.
  if (child.user && (setgid(*child.user) != 0 || setuid(*child.user) != 0)) _exit(126);
  auto args = Pointers(child.argv);
  auto envp = Pointers(child.env);
  // execve does no PATH search, so argv[0] must be a path.
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

pid_t Start(const Child& child) {
  const pid_t pid = fork();
  if (pid == 0) Exec(child);
  return pid;
}

Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, Stdout out_mode,
           std::string_view input) {
  // The child reads a regular file holding the whole input, so the test never has to write while
  // draining; the offset is rewound so reading starts at byte 0.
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
  // Closing the read end before the fork makes the child's writes fail with EPIPE, or end it by
  // SIGPIPE, whose default action Exec restores.
  if (out_mode == Stdout::kBrokenPipe) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const int full = out_mode == Stdout::kDevFull ? open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
  Child child{argv, env};
  int out_fd = out_pipe[1];
  if (out_mode == Stdout::kClosed) out_fd = kNoDescriptor;
  if (out_mode == Stdout::kDevFull) out_fd = full;
  child.fds = {in_fd, out_fd, err_pipe[1]};
  const pid_t pid = Start(child);
  if (pid < 0) std::abort();

  // The parent must drop its write ends, or Drain would never see end of file on the pipes.
  close(in_fd);
  if (full >= 0) close(full);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  close(err_pipe[1]);
  Result result;
  Drain(out_pipe[0], err_pipe[0], result.out, result.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // When the child neither exited nor was signalled, exit_status stays -1 and signal stays 0.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WaitForSystemCall(pid_t pid, std::string_view number, std::optional<int>* ended) {
  const std::string proc = "/proc/" + std::to_string(pid);
  // The trailing space stops "1" from matching a line that starts with "13".
  const std::string prefix = std::string(number) + " ";
  const std::string test = Executable("/proc/self");
  for (int i = 0; i < 5000; ++i) {
    int status = 0;
    // WNOHANG reaps a child that has already ended, so the caller must not wait for it again.
    if (ended != nullptr && waitpid(pid, &status, WNOHANG) == pid) {
      *ended = status;
      return false;
    }
    // The program run, not the fork of the test before its exec.
    if (ReadFile(proc + "/syscall").starts_with(prefix) && Executable(proc) != test) return true;
    usleep(1000);
  }
  return false;
}

}  // namespace testing_support
