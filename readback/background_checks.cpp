#include "readback/background_checks.h"

#include <utility>

#if VENDRA_THREADED_CHECKS
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#endif

namespace vendra::readback {

#if VENDRA_THREADED_CHECKS

// One writer, one reader: chunks in order, their buffers used again.
struct background_checks::queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> waiting;
    std::vector<std::string> spare;
    bool closed = false;   // no more chunks will come
    bool dropped = false;   // the rest is not wanted
    std::exception_ptr failure;
    std::thread reader;

    void read(program_checks &checks)
    {
        for (;;) {
            std::string chunk;
            {
                std::unique_lock<std::mutex> held(lock);
                changed.wait(held, [&] { return !waiting.empty() || closed || dropped; });
                if (dropped || waiting.empty()) return;
                chunk.swap(waiting.front());
                waiting.pop_front();
            }
            changed.notify_all();
            try {
                checks.feed(chunk.data(), chunk.size());
            } catch (...) {
                std::lock_guard<std::mutex> held(lock);
                failure = std::current_exception();
                dropped = true;
                waiting.clear();
                changed.notify_all();
                return;
            }
            // A buffer to use again, when there is room to keep it.
            std::lock_guard<std::mutex> held(lock);
            try {
                spare.push_back(std::move(chunk));
            } catch (const std::bad_alloc &) {
            }
        }
    }

    void stop(bool drop)
    {
        {
            std::lock_guard<std::mutex> held(lock);
            closed = true;
            if (drop) {
                dropped = true;
                waiting.clear();
            }
        }
        changed.notify_all();
        if (reader.joinable()) reader.join();
    }
};

background_checks::background_checks(const nest::nest &n) : checks_(n), queue_(new queue)
{
    try {
        queue_->reader = std::thread([this] { queue_->read(checks_); });
    } catch (const std::system_error &) {
        queue_.reset();   // no thread to be had: read as it is written
    }
}

background_checks::~background_checks()
{
    if (queue_) queue_->stop(true);
}

void background_checks::feed(const char *data, std::size_t size)
{
    if (!queue_) {
        checks_.feed(data, size);
        return;
    }
    queue &q = *queue_;
    std::string chunk;
    {
        std::unique_lock<std::mutex> held(q.lock);
        q.changed.wait(held, [&] { return q.waiting.size() < QUEUED_CHUNKS || q.dropped; });
        if (q.dropped) return;
        if (!q.spare.empty()) {
            chunk.swap(q.spare.back());
            q.spare.pop_back();
        }
    }
    chunk.assign(data, size);
    {
        std::lock_guard<std::mutex> held(q.lock);
        q.waiting.push_back(std::move(chunk));
    }
    q.changed.notify_all();
}

void background_checks::finish(diagnostics::report &r, const std::string &program)
{
    if (queue_) {
        queue_->stop(false);
        std::exception_ptr failure = queue_->failure;
        queue_.reset();
        if (failure) std::rethrow_exception(failure);
    }
    checks_.finish(r, program);
}

#else

// No threads in this build: the program is read as it is written.
struct background_checks::queue {};

background_checks::background_checks(const nest::nest &n) : checks_(n) {}
background_checks::~background_checks() = default;

void background_checks::feed(const char *data, std::size_t size) { checks_.feed(data, size); }

void background_checks::finish(diagnostics::report &r, const std::string &program) { checks_.finish(r, program); }

#endif

}
