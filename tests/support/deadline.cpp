#include "deadline.h"

#include "streams.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

namespace testing_support {

using Clock = std::chrono::steady_clock;

struct Deadline::Watched {
    Clock::time_point at;
    std::function<void()> expire;
    bool expired = false; // `expire` was called
    bool done = false;    // and has returned
};

namespace {

// The thread that watches every deadline of the test program, and what it
// watches.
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
            auto next = Clock::time_point::max();
            std::shared_ptr<Deadline::Watched> due;
            for (const auto& watched : watched_) {
                if (watched->expired)
                    continue;
                if (watched->at <= Clock::now()) {
                    due = watched;
                    break;
                }
                next = std::min(next, watched->at);
            }
            if (!due) {
                changed_.wait_until(lock, next);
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

Row::Row(std::string label, std::string waitingFor, std::chrono::milliseconds limit,
         std::source_location where)
    : trace_(where.file_name(), static_cast<int>(where.line()), label),
      deadline_(limit, [label, waitingFor = std::move(waitingFor), limit, where] {
          const testing::TestInfo* const test =
              testing::UnitTest::GetInstance()->current_test_info();
          std::printf("%s:%u: Failure\n%s%s%s, row \"%s\": still waiting after %s for %s; "
                      "the test program ends here\n",
                      where.file_name(), static_cast<unsigned>(where.line()),
                      test != nullptr ? test->test_suite_name() : "", test != nullptr ? "." : "",
                      test != nullptr ? test->name() : "", label.c_str(), Duration(limit).c_str(),
                      waitingFor.c_str());
          std::fflush(stdout);
          EndFeeders();
          std::_Exit(1);
      })
{
}

} // namespace testing_support
