#pragma once
// The structures the call builds from its arguments, made from labelled
// point lists, for tests of the stages that take them.
#include "entry/structure_table.h"
#include "support/call.h"

#include <vector>

namespace orbelin_test {

inline orbelin::Structures structuresOf(const std::vector<Structure>& list) {
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;
    for (const Structure& s : list) {
        SegmentRecord r{};
        r.label = s.label;
        r.pointCount = static_cast<int32_t>(s.points.size());
        records.push_back(r);
        for (const cv::Point& p : s.points) points.push_back({p.x, p.y});
    }
    return orbelin::buildStructures(records, points.data());
}

}  // namespace orbelin_test
