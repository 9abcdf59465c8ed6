#include "archive_plugin/plugin_thread.h"

#include <cstring>
#include <stdexcept>

namespace orbelin_archive {

PluginThread::~PluginThread() {
    join();
}

void* PluginThread::body(void* self) {
    auto* thread = static_cast<PluginThread*>(self);
    pthread_setname_np(pthread_self(), thread->name_.c_str());
    thread->work_();
    return nullptr;
}

void PluginThread::start(const std::string& name, std::function<void()> work) {
    name_ = name;
    work_ = std::move(work);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) throw std::runtime_error("cannot set up the thread " + name);
    int error = pthread_attr_setstacksize(&attributes, kStackBytes);
    if (error == 0) error = pthread_create(&thread_, &attributes, body, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::runtime_error("cannot start the thread " + name + ": " + std::strerror(error));
    running_ = true;
}

void PluginThread::join() {
    if (!running_) return;
    pthread_join(thread_, nullptr);
    running_ = false;
}

}  // namespace orbelin_archive
