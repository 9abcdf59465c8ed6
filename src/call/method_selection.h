#pragma once
// From the set of structures present: whether the frame can be served, and by
// which placement method.
#include "entry/structure_table.h"
#include "entry/trace.h"

namespace orbelin {

enum class Method { None, A, B };

struct Selection {
    bool refused = false;
    Method method = Method::None;
};

// Refused label lists, two-record calls, and the vertical order check before
// method B all refuse; otherwise the method that fits (possibly none).
Selection selectMethod(Structures& structures, int32_t recordCount, Trace* trace);

// Method B's plausibility check: the outflow tract lies below the reference
// structure and the aortic sinus wall below the outflow tract.
bool verticalOrderHolds(Structures& structures, int32_t recordCount, Trace* trace);

}  // namespace orbelin
