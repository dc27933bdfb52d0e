/*
 * Supports the terminal tests. ReadSome is a bounded read, and SameMode compares terminal modes.
 * Shell is the session leader: it forks getmnem into a process group of its own and runs it with a
 * fixed environment. It then obeys one-byte orders from the test, sending the command's pid first
 * and then one int answer for each order.
 */
#include "tests/terminal_run.h"

#include <sys/resource.h>

#include "tests/subprocess.h"

namespace testing_support {

bool ReadSome(int fd, std::string& into) {
  pollfd p{fd, POLLIN, 0};
  // False on a timeout, a poll error, end of file or a read error; at most one read of 4096 bytes
  // is appended.
  if (poll(&p, 1, kWaitMillis) <= 0) return false;
  std::array<char, 4096> buf{};
  const ssize_t n = read(fd, buf.data(), buf.size());
  if (n <= 0) return false;
  into.append(buf.data(), static_cast<std::size_t>(n));
  return true;
}

bool SameMode(const termios& a, const termios& b) {
  // Line speeds are not compared.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void Shell(const Job& job, int orders, int answers, int out, int err, int in) {
  std::signal(SIGTTOU, SIG_IGN);  // as shells do, to move the foreground freely
  std::signal(SIGHUP, SIG_IGN);   // outlives the terminal, to report on the command
  const pid_t child = fork();
  if (child == 0) {
    // The child and the parent (below) both set the group and the foreground, so the result does
    // not depend on which runs first after the fork.
    setpgid(0, 0);
    if (!job.background) tcsetpgrp(STDIN_FILENO, getpid());
    if (!job.core_dir.empty()) {
      rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
      // getrlimit replaces the initial values, and the soft limit is raised only to the hard one,
      // which an unprivileged process cannot exceed.
      getrlimit(RLIMIT_CORE, &unlimited);
      unlimited.rlim_cur = unlimited.rlim_max;
      setrlimit(RLIMIT_CORE, &unlimited);
      if (chdir(job.core_dir.c_str()) != 0) _exit(126);
    }
    std::signal(SIGTTOU, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    if (!job.stdin_on_terminal) dup2(in, STDIN_FILENO);
    if (!job.stdout_on_terminal) dup2(out, STDOUT_FILENO);
    // Later dup2 calls override earlier ones: stdout_fd wins over the pipe, and stdin_path,
    // applied last, wins over every other stdin.
    if (job.stdout_fd >= 0) dup2(job.stdout_fd, STDOUT_FILENO);
    if (job.stdin_fd >= 0) dup2(job.stdin_fd, STDIN_FILENO);
    std::signal(SIGHUP, job.hangup_ignored ? SIG_IGN : SIG_DFL);
    if (job.start_delay_ms > 0) usleep(static_cast<useconds_t>(job.start_delay_ms) * 1000);
    dup2(err, STDERR_FILENO);
    // Closing after stderr is placed lets a closed list of {2} really start without stderr.
    for (const int fd : job.closed) close(fd);
    if (!job.stdin_path.empty()) dup2(open(job.stdin_path.c_str(), O_RDONLY | O_CLOEXEC), STDIN_FILENO);
    if (job.job_signals_ignored) {
      std::signal(SIGTTIN, SIG_IGN);
      std::signal(SIGTTOU, SIG_IGN);
    }
    // The environment is only TZ=UTC0, plus TERM when asked. kInherit keeps the descriptors placed
    // above, and the command stays in the shell's session.
    Child command{{GETMNEM_BINARY}, {"TZ=UTC0"}};
    command.argv.insert(command.argv.end(), job.args.begin(), job.args.end());
    if (job.term) command.env.emplace_back("TERM=xterm");
    command.fds = {kInherit, kInherit, kInherit};
    command.new_session = false;
    Exec(command);
  }
  setpgid(child, child);
  if (!job.background) tcsetpgrp(STDIN_FILENO, child);
  for (const int fd : {out, err, in}) close(fd);
  (void)!write(answers, &child, sizeof child);
  char order = 0;
  // The loop runs until the test closes `orders`; every order gets an answer, which is 0 for
  // orders other than 'W'.
  while (read(orders, &order, 1) == 1) {
    int status = 0;
    switch (order) {
      case 'F':
        tcsetpgrp(STDIN_FILENO, child);
        kill(-child, SIGCONT);
        break;
      case 'B':
        tcsetpgrp(STDIN_FILENO, getpgrp());
        break;
      case 'W':
        waitpid(child, &status, WUNTRACED);
        break;
      case 'T':  // kill %1 on a stopped job: SIGTERM, then SIGCONT
        kill(-child, SIGTERM);
        kill(-child, SIGCONT);
        break;
      case 'C':  // bg
        kill(-child, SIGCONT);
        break;
      default:
        break;
    }
    (void)!write(answers, &status, sizeof status);
  }
  kill(child, SIGKILL);
  _exit(0);
}

}  // namespace testing_support
