#include "gate/running/recording_sector.h"

namespace orbelin_gate {

std::optional<orbelin_assess::Sector> RecordingSector::before(long position) {
    std::unique_lock<std::mutex> lock(mutex_);
    handedOn_.wait(lock, [&] { return next_ == position; });
    return fan_;
}

void RecordingSector::after(long position, const std::optional<orbelin_assess::Sector>& fan) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (position != next_) return;  // not its turn: a turn hands on once
        fan_ = fan;
        ++next_;
    }
    handedOn_.notify_all();
}

SectorTurn::~SectorTurn() {
    if (!handed_) handOn(held());
}

const std::optional<orbelin_assess::Sector>& SectorTurn::held() {
    if (!taken_) {
        fan_ = recording_->before(position_);
        taken_ = true;
    }
    return fan_;
}

void SectorTurn::handOn(const std::optional<orbelin_assess::Sector>& fan) {
    if (handed_) return;
    held();  // the frames before have handed on first
    recording_->after(position_, fan);
    handed_ = true;
}

}  // namespace orbelin_gate
