#pragma once
// The whole of OrbelinPostProcess written the plain way: every step in order,
// on frame-sized masks and canvases, with the OpenCV calls themselves and no
// shortcut. It is the definition the library's faster forms are held to, and
// the baseline the benchmarks compare against. It may start threads (OpenCV's
// own) and is never linked into the library.
//
// Where the plain steps leave a case open, it takes the library's documented
// decision: the refusals at the entry, truncation through truncateToInt32,
// segment ends clipped by drawableSegment, squares as x * x, an empty or
// far-reaching outline having no rectangle, and the leaflet route giving no
// position without its second crossing.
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
