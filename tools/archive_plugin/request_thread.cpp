#include "archive_plugin/request_thread.h"

namespace orbelin_archive {

namespace {

constexpr char kThreadName[] = "orbelin-rest";  // at most 15 characters

}  // namespace

RequestThread::RequestThread(size_t waiting) : queue_(waiting) {}

RequestThread::~RequestThread() {
    stop();
}

void RequestThread::start() {
    thread_.start(kThreadName, [this] {
        while (std::optional<std::function<void()>> task = queue_.pop()) (*task)();
    });
}

void RequestThread::stop() {
    queue_.close();
    thread_.join();
}

}  // namespace orbelin_archive
