#pragma once
// A recording's fan, searched for once: each frame is measured from the fan
// the frames before it ended with, and hands on the one it measured from
// (the same while its pixels still fit it, else its own search). Frames are
// answered on several threads; the fan goes from frame to frame in the
// recording's order, so a frame's answer does not depend on which thread
// was quicker.
#include "assess/sector.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace orbelin_gate {

class RecordingSector {
public:
    // Waits until the frames before `position` (from 0) have all handed on.
    std::optional<orbelin_assess::Sector> before(long position);
    // The fan for the frames after `position`.
    void after(long position, const std::optional<orbelin_assess::Sector>& fan);

private:
    std::mutex mutex_;
    std::condition_variable handedOn_;
    long next_ = 0;  // the position whose turn it is
    std::optional<orbelin_assess::Sector> fan_;
};

// One frame's turn: it takes the fan when it needs it and hands it on once,
// unchanged when the frame never got to measuring (a frame that could not
// be read), so that the frames after it never wait for it in vain.
class SectorTurn {
public:
    SectorTurn(RecordingSector* recording, long position) : recording_(recording), position_(position) {}
    ~SectorTurn();
    SectorTurn(const SectorTurn&) = delete;
    SectorTurn& operator=(const SectorTurn&) = delete;

    // The fan the frame is to be measured from; none for the first frame or
    // after a frame without one.
    const std::optional<orbelin_assess::Sector>& held();
    void handOn(const std::optional<orbelin_assess::Sector>& fan);

private:
    RecordingSector* recording_;
    long position_;
    bool taken_ = false, handed_ = false;
    std::optional<orbelin_assess::Sector> fan_;
};

}  // namespace orbelin_gate
