#pragma once
// SIGINT and SIGTERM stop a run between frames: lines already printed stay
// whole, files not yet finished are removed. A second signal stops at once,
// removing them too, and so does the end of a short grace for a run blocked
// in a read. SIGPIPE is ignored, so a closed pipe is a failed write.
#include <string>

namespace orbelin_gate {

void installStopHandlers();
// The signal that asked the run to stop, or 0.
int stopSignal();
// Says on stderr that the run stopped, and gives its exit status, 128 + the signal.
int stoppedBy(int signal);

// Thrown where a stop is noticed past the frames, while the outputs are
// written: a file finished after the signal is not put in place, and the run
// ends as stopped (main catches it).
struct StopRequested {
    int signal;
};
// Throws StopRequested once a signal asked the run to stop.
void throwIfStopped();

// Files being written, removed by a signal that ends the process. Slots are
// few: a run writes at most a video and a picture at once.
int registerUnfinished(const std::string& path);
void unregisterUnfinished(int slot);

}  // namespace orbelin_gate
