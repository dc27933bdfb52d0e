#include "cmd/getmnem/terminal/signal_guard.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

namespace getmnem {
namespace {

volatile std::sig_atomic_t g_delivered = 0;
extern "C" void Count(int /*signo*/) { g_delivered = g_delivered + 1; }

// Lets a blocked signal that waits reach the guard's handler, as a wait
// for input does.
void TakePending(const SignalGuard& guard) {
  const timespec none{0, 0};
  (void)ppoll(nullptr, 0, &none, guard.WaitMask());
}

// A guard made while another lives keeps what the outer one caught, and
// the signal still takes its effect once the outermost guard ends.
TEST(SignalGuard, ANestedGuardKeepsACaughtSignal) {
  struct sigaction count {};
  count.sa_handler = Count;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &count, &before), 0);
  g_delivered = 0;
  {
    SignalGuard outer;
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_FALSE(EndingCaught());  // blocked, waiting
    EXPECT_TRUE(outer.EndingPending());
    TakePending(outer);
    ASSERT_TRUE(EndingCaught());
    {
      const SignalGuard inner;
      EXPECT_TRUE(EndingCaught()) << "the inner guard forgot the signal the outer one caught";
      EXPECT_TRUE(inner.EndingPending());
    }
    EXPECT_TRUE(EndingCaught());
    EXPECT_EQ(g_delivered, 0) << "delivered before the outer guard ended";
    EXPECT_TRUE(outer.Finish());
  }
  EXPECT_EQ(g_delivered, 1);
  // A new guard on its own starts from nothing.
  const SignalGuard next;
  EXPECT_FALSE(EndingCaught());
  ASSERT_EQ(sigaction(SIGUSR1, &before, nullptr), 0);
}

}  // namespace
}  // namespace getmnem
