#pragma once
// A thread of the plugin's own: named, so that it can be told apart among
// Orthanc's (a thread a library starts from it inherits the name), and with
// a stack of a size the plugin chooses rather than whatever the process
// limit gives. Orthanc's HTTP threads have civetweb's small stacks (about
// 100 KB); the plugin's recursion (the JSON reader's, DCMTK's) runs on these
// threads alone, where its depth limits are tested to fit.
#include <functional>
#include <string>

#include <pthread.h>

namespace orbelin_archive {

class PluginThread {
public:
    static constexpr size_t kStackBytes = 8u << 20;

    PluginThread() = default;
    PluginThread(const PluginThread&) = delete;
    PluginThread& operator=(const PluginThread&) = delete;
    ~PluginThread();  // joins

    // Throws std::runtime_error when the thread cannot be started.
    // `name` has at most 15 characters.
    void start(const std::string& name, std::function<void()> work);
    void join();

private:
    static void* body(void* self);

    std::string name_;
    std::function<void()> work_;
    pthread_t thread_{};
    bool running_ = false;
};

}  // namespace orbelin_archive
