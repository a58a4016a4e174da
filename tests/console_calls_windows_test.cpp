// The library's own console calls on Windows (console_calls.h), which the stand-in console takes
// the place of in the other tests. The reading of a console clears the last error before each read
// and asks for it after, so that one an earlier call left (a Ctrl-C's ERROR_OPERATION_ABORTED) is
// never taken for the read's own: the calls give and clear the last error of the thread, as the
// system keeps it.
#include "console_calls.h"
#include "support/deadline.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <windows.h>

namespace {

namespace calls = Qv518io::detail::system::console;
using testing_support::RowLabel;

TEST(ConsoleCallsTest, TheLastErrorIsTheThreadsAndClearingItLeavesNone)
{
    const struct {
        const char* label;
        std::uint32_t left; // what an earlier call left
    } rows[] = {
        {"a Ctrl-C's error", ERROR_OPERATION_ABORTED},
        {"a failed read's error", ERROR_READ_FAULT},
        {"none", ERROR_SUCCESS},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        SetLastError(row.left);
        EXPECT_EQ(calls::LastError(), row.left);
        SetLastError(row.left);
        calls::ClearLastError();
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
}

} // namespace
