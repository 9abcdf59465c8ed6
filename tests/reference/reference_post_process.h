#pragma once
// The whole of OrbelinPostProcess written the plain way: every step in order,
// with the OpenCV calls themselves and no shortcut. The crossings and the fill
// score's count are drawn on frame-sized masks and canvases; a structure's
// regions (its grey, band, interior and outside) on the crop its outline's
// bounding box cuts from the frame, where the image scores are defined, each
// made whole with no window or reuse. It is the definition the library's
// faster forms are held to, and the baseline the benchmarks compare against.
// It may start threads (OpenCV's own) and is never linked into the library.
//
// Where the plain steps leave a case open, it takes the library's documented
// decision: the refusals at the entry, truncation through truncateToInt32,
// segment ends clipped by drawableSegment, an outline reaching past the drawing
// square not drawn (insideDrawingBound), squares as x * x, an empty or
// far-reaching outline having no rectangle, and the leaflet route giving no
// position without its second crossing. Those three functions are the
// library's own, compiled in (tests/reference/CMakeLists.txt).
#include "orbelin.h"

namespace orbelin_reference {

// The way a call took, for telling calls apart in counts.
enum class Way { Refused, NoMethod, MethodATract, MethodAWall, MethodBTract, MethodBWall, MethodBLeaflet };

bool referencePostProcess(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height,
                          double pixelSpacing, int32_t recordCount, const SegmentRecord* records,
                          const OutlinePoint* points, GatePlacement* placement);

// The same call, also telling which way it took (as far as it got).
bool referencePostProcess(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height,
                          double pixelSpacing, int32_t recordCount, const SegmentRecord* records,
                          const OutlinePoint* points, GatePlacement* placement, Way* way);

}  // namespace orbelin_reference
