#pragma once
// The thread POST /orbelin/gate runs on. Orthanc's HTTP threads have small
// stacks (civetweb's, about 100 KB), too small for DCMTK's and the gate's
// work and for reading the request's JSON, so a request hands all of it
// here, its body as bytes, and waits for it. One thread, so
// that requests take their turn and the plugin's thread count stays fixed;
// a bounded line of waiting requests, past which a request is turned away.
#include "archive_plugin/archive.h"
#include "archive_plugin/bounded_queue.h"
#include "archive_plugin/plugin_thread.h"

#include <functional>
#include <future>

namespace orbelin_archive {

class RequestThread {
public:
    explicit RequestThread(size_t waiting);
    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;
    ~RequestThread();

    void start();
    void stop();  // a request still waiting gets BusyError

    // Runs `work` on the thread and returns what it returns, or rethrows
    // what it throws. Throws BusyError when too many requests wait already.
    template <typename Result>
    Result run(std::function<Result()> work) {
        std::packaged_task<Result()> task(std::move(work));
        std::future<Result> result = task.get_future();
        auto shared = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        switch (queue_.tryPush([shared] { (*shared)(); })) {
            case Queue::Pushed::Yes: break;
            case Queue::Pushed::Full: throw BusyError("the plugin is busy with other requests; try again later");
            case Queue::Pushed::Closed: throw BusyError("Orthanc is stopping");
        }
        try {
            return result.get();
        } catch (const std::future_error&) {
            throw BusyError("Orthanc is stopping");
        }
    }

private:
    using Queue = BoundedQueue<std::function<void()>>;
    Queue queue_;
    PluginThread thread_;
};

}  // namespace orbelin_archive
