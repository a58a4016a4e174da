// Deadlines for everything a test waits for: a program it started, a read or a write of the
// library's in the test process. A row that waits too long fails within seconds, saying which row
// it is and what it waited for, never by CTest's limit. One thread of the test program's watches
// every deadline (a thread a row, made and joined thousands of times, is dear under wine); it is
// started with the first deadline and joined when the program ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <thread>

namespace testing_support {

// How long a program the tests start may run before it is killed, and how long one row may wait in
// the test process.
inline constexpr std::chrono::seconds kProcessLimit{30};
inline constexpr std::chrono::seconds kRowLimit{30};

// `span` as a reader takes it: "30 s", or "250 ms".
std::string Duration(std::chrono::milliseconds span);

// Calls `expire` on the watching thread once `limit` has passed, unless the scope has ended by
// then; a scope that ends while `expire` runs waits for it to return.
class Deadline {
  public:
    Deadline(std::chrono::milliseconds limit, std::function<void()> expire);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Whether the limit passed and `expire` was called.
    bool Expired() const;

    struct Watched;

  private:
    std::shared_ptr<Watched> watched_;
};

// The label of one row of a table, for the length of a scope: on every failure of the row, as
// SCOPED_TRACE puts it, and in the message of any wait of the row's thread that runs out (Row,
// JoinWithin). Rows nest.
class RowLabel {
  public:
    explicit RowLabel(std::string label,
                      std::source_location where = std::source_location::current());
    ~RowLabel();
    RowLabel(const RowLabel&) = delete;
    RowLabel& operator=(const RowLabel&) = delete;

  private:
    testing::ScopedTrace trace_;
};

// The labels of the rows this thread is in, outermost first, joined by " / "; empty outside every
// row.
std::string CurrentRow();

// One row of a table, for the length of a scope: its label (RowLabel), and a deadline for all the
// row waits for in the test process. A read or write that never returns cannot be ended from
// outside its thread, so a row still running at the deadline says which row it is, in which test,
// and what it waited for, and ends the test program with status 1.
class Row {
  public:
    Row(std::string label, std::string waitingFor, std::chrono::milliseconds limit = kRowLimit,
        std::source_location where = std::source_location::current());

  private:
    RowLabel label_;
    Deadline deadline_;
};

// Joins `thread`, which the test started, within `limit`. A thread cannot be ended from outside, so
// one still running then fails the row it is joined in, saying which row, in which test, and that
// the test waited for `waitingFor`, and ends the test program with status 1.
void JoinWithin(std::thread& thread, std::string waitingFor,
                std::chrono::milliseconds limit = kRowLimit,
                std::source_location where = std::source_location::current());

} // namespace testing_support
