#include "gate/outputs/stop_signal.h"

#include "gate/common/output_error.h"

#include <csignal>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

namespace orbelin_gate {

namespace {

constexpr int kSlots = 4;
constexpr int kSignalExitBase = 128;

std::atomic<int> requested{0};
// Written before a slot is marked used; read only by the handler.
std::array<std::array<char, PATH_MAX>, kSlots> paths{};
std::array<std::atomic<bool>, kSlots> used{};

void removeUnfinished() {
    for (int i = 0; i < kSlots; ++i)
        if (used[static_cast<size_t>(i)].load()) unlink(paths[static_cast<size_t>(i)].data());
}

// What is left of the run after a stop request: the frames under way. A run
// blocked in a read (a device that never answers) is ended when it passes.
constexpr unsigned kStopGraceSeconds = 3;

extern "C" void endNow(int) {
    removeUnfinished();
    _exit(kSignalExitBase + requested.load());
}

extern "C" void onStop(int signal) {
    int none = 0;
    if (!requested.compare_exchange_strong(none, signal)) endNow(signal);
    alarm(kStopGraceSeconds);
}

}  // namespace

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the handler: the run stops between frames.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = endNow;
    sigaction(SIGALRM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int stopSignal() { return requested.load(); }

int stoppedBy(int signal) {
    std::fprintf(stderr, "orbelin-gate: stopped by signal %d; the lines printed are complete, no file is left half written\n",
                 signal);
    return kSignalExitBase + signal;
}

void throwIfStopped() {
    if (const int signal = stopSignal()) throw StopRequested{signal};
}

int registerUnfinished(const std::string& path) {
    if (path.size() >= PATH_MAX) throw OutputError("the path '" + path + "' is too long");
    for (int i = 0; i < kSlots; ++i) {
        auto& slot = used[static_cast<size_t>(i)];
        if (slot.load()) continue;
        std::memcpy(paths[static_cast<size_t>(i)].data(), path.c_str(), path.size() + 1);
        slot.store(true);
        return i;
    }
    throw OutputError("too many files written at once");
}

void unregisterUnfinished(int slot) {
    if (slot >= 0 && slot < kSlots) used[static_cast<size_t>(slot)].store(false);
}

}  // namespace orbelin_gate
