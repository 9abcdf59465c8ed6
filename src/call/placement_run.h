#pragma once
#include "call/method_selection.h"
#include "call/post_process.h"
#include "entry/structure_table.h"

#include <opencv2/core/mat.hpp>

namespace orbelin {

// Runs the selected placement method on a fresh working object, and scores a
// successful placement into call.placement.
void runPlacement(Method method, Structures&& structures, const CallArguments& call,
                  const cv::Mat& image, Trace* trace);

}  // namespace orbelin
