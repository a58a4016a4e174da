#include "deadline.h"

#include "streams.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace testing_support {

using Clock = std::chrono::steady_clock;

struct Deadline::Watched {
    Clock::time_point at;
    std::function<void()> expire;
    bool expired = false; // `expire` was called
    bool done = false;    // and has returned
};

namespace {

// The thread that watches every deadline of the test program, and what it watches.
class Watch {
  public:
    Watch() : thread_([this] { Run(); }) {}
    ~Watch()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void Add(const std::shared_ptr<Deadline::Watched>& watched)
    {
        {
            const std::lock_guard lock(mutex_);
            watched_.push_back(watched);
        }
        changed_.notify_all();
    }

    // Stops watching `watched`, once its `expire` has returned if it runs.
    void Remove(const std::shared_ptr<Deadline::Watched>& watched)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !watched->expired || watched->done; });
        watched_.remove(watched);
    }

    bool Expired(const Deadline::Watched& watched)
    {
        const std::lock_guard lock(mutex_);
        return watched.expired;
    }

  private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            std::optional<Clock::time_point> next;
            std::shared_ptr<Deadline::Watched> due;
            for (const auto& watched : watched_) {
                if (watched->expired)
                    continue;
                if (watched->at <= Clock::now()) {
                    due = watched;
                    break;
                }
                next = next ? std::min(*next, watched->at) : watched->at;
            }
            if (!due) {
                // With nothing due, the wait is for a change alone: a wait until the clock's last
                // time point may overflow where the condition variable waits on another clock (the
                // system clock, in MinGW's POSIX threads).
                if (next)
                    changed_.wait_until(lock, *next);
                else
                    changed_.wait(lock);
                continue;
            }
            due->expired = true;
            lock.unlock();
            due->expire();
            lock.lock();
            due->done = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<std::shared_ptr<Deadline::Watched>> watched_;
    bool stop_ = false;
    std::thread thread_;
};

Watch& TheWatch()
{
    static Watch watch;
    return watch;
}

} // namespace

std::string Duration(std::chrono::milliseconds span)
{
    if (span.count() % 1000 == 0)
        return std::to_string(span.count() / 1000) + " s";
    return std::to_string(span.count()) + " ms";
}

Deadline::Deadline(std::chrono::milliseconds limit, std::function<void()> expire)
    : watched_(std::make_shared<Watched>(Watched{Clock::now() + limit, std::move(expire)}))
{
    TheWatch().Add(watched_);
}

Deadline::~Deadline()
{
    TheWatch().Remove(watched_);
}

bool Deadline::Expired() const
{
    return TheWatch().Expired(*watched_);
}

namespace {

// The labels of the rows this thread is in, innermost last.
thread_local std::vector<std::string> rowLabels;

// A deadline that, once `limit` has passed, says that the row `label` of the test running now still
// waits for `waitingFor`, and ends the test program: the wait it is in cannot be ended from outside
// its thread.
Deadline EndingTheProgram(std::string label, std::string waitingFor,
                          std::chrono::milliseconds limit, std::source_location where)
{
    return Deadline(limit, [label = std::move(label), waitingFor = std::move(waitingFor), limit,
                            where] {
        const testing::TestInfo* const test = testing::UnitTest::GetInstance()->current_test_info();
        std::printf("%s:%u: Failure\n%s%s%s, row \"%s\": still waiting after %s for %s; "
                    "the test program ends here\n",
                    where.file_name(), static_cast<unsigned>(where.line()),
                    test != nullptr ? test->test_suite_name() : "", test != nullptr ? "." : "",
                    test != nullptr ? test->name() : "", label.c_str(), Duration(limit).c_str(),
                    waitingFor.c_str());
        std::fflush(stdout);
        EndFeeders();
        std::_Exit(1);
    });
}

} // namespace

RowLabel::RowLabel(std::string label, std::source_location where)
    : trace_(where.file_name(), static_cast<int>(where.line()), label)
{
    rowLabels.push_back(std::move(label));
}

RowLabel::~RowLabel()
{
    rowLabels.pop_back();
}

std::string CurrentRow()
{
    std::string joined;
    for (const std::string& label : rowLabels)
        joined += (joined.empty() ? "" : " / ") + label;
    return joined;
}

Row::Row(std::string label, std::string waitingFor, std::chrono::milliseconds limit,
         std::source_location where)
    : label_(label, where),
      deadline_(EndingTheProgram(CurrentRow(), std::move(waitingFor), limit, where))
{
}

void JoinWithin(std::thread& thread, std::string waitingFor, std::chrono::milliseconds limit,
                std::source_location where)
{
    const Deadline deadline = EndingTheProgram(CurrentRow(), std::move(waitingFor), limit, where);
    thread.join();
}

} // namespace testing_support
