#pragma once
// Where an image's set pixels lie, row by row: a pass that would read whole
// rows reads only these columns, and the rest is known to be 0.

namespace orbelin {

// On row y, every set pixel lies in the columns lo[y] to hi[y]; a row with
// none has lo[y] > hi[y].
struct RowExtents {
    int* lo = nullptr;
    int* hi = nullptr;
};

}  // namespace orbelin
