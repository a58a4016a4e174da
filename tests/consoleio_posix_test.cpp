// The console streams on POSIX systems: what only they can show.
#include "Qv518io.h"
#include "base/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace Qv518io;

volatile std::sig_atomic_t brokenPipeWrites = 0;

// Every write to a pipe nobody reads raises SIGPIPE, so counting the signals
// counts the write calls that were made.
TEST(WriteFailureTest, AfterTheFirstFailedWriteNoMoreAreMade)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    brokenPipeWrites = 0;
    const auto previous =
        std::signal(SIGPIPE, [](int) { brokenPipeWrites = brokenPipeWrites + 1; });
    base::AttachOutput(ends[1]);
    ShowText("nobody reads this");
    for (int i = 0; i < 1000; ++i)
        ShowTextNumberLine("nor this ", i);
    EXPECT_EQ(base::OutputFailure(), EPIPE);
    EXPECT_EQ(brokenPipeWrites, 1);
    base::AttachOutput(STDOUT_FILENO);
    std::signal(SIGPIPE, previous);
    close(ends[1]);
}

TEST(WriteFailureTest, AFullDeviceIsAWriteFailure)
{
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    base::AttachOutput(full);
    ShowTextLine("lost");
    EXPECT_EQ(base::OutputFailure(), ENOSPC);
    base::AttachOutput(STDOUT_FILENO);
    close(full);
}

} // namespace
