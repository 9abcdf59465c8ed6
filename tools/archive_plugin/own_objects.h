#pragma once
// The identifiers of the objects the plugin stores for a segmentation, and
// how it knows them among the archive's. Each is a UID of the UUID form
// (2.25 and the UUID as one number) whose first 64 bits are the plugin's own
// and whose last 64 are drawn from the segmentation's SOP Instance UID and
// the object's role. So the same segmentation always gives the same report
// and presentation state, in the same series: done again, they replace what
// was stored instead of adding to it, and after a crash the archive shows
// whether they were stored. A stranger's object carries the plugin's 64 bits
// only by copying them on purpose; its Manufacturer says nothing.
#include <string>

namespace orbelin_archive {

struct ObjectUids {
    std::string instance, series;
};

struct OwnUids {
    ObjectUids report, presentationState;
};

OwnUids ownUidsFor(const std::string& segmentationUid);

// Whether the SOP Instance UID is one ownUidsFor gives.
bool isOwnUid(const std::string& sopInstanceUid);

}  // namespace orbelin_archive
