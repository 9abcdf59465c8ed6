#include "call/method_selection.h"

#include "core/min_area_rect.h"
#include "entry/contains_all.h"

namespace orbelin {

namespace {

bool refusedList(const Labels& labels) {
    static const Labels kRefused[] = {
        {kBasalSeptum, kMitralLeafletAnterior, kInteratrialSeptum},
        {kBasalSeptum, kMitralLeafletAnterior},
        {kBasalSeptum, kInteratrialSeptum},
    };
    for (const Labels& refused : kRefused)
        if (labels == refused) return true;
    return false;
}

Method methodFor(const Labels& labels, int32_t n) {
    const auto present = [&](int32_t a) { return containsAll(labels, {a}, n, 1); };
    const auto both = [&](int32_t a, int32_t b) { return containsAll(labels, {a, b}, n, 2); };
    if (n < 3) return Method::None;
    if (present(kOutflowTract))
        return present(kBasalSeptum) && !present(kBasalAnteriorSeptum) ? Method::A : Method::B;
    if (n == 3) {
        if (!present(kAorticSinusWall)) return Method::None;
        if (both(kBasalSeptum, kMitralLeafletAnterior)) return Method::A;
        if (both(kMitralLeafletAnterior, kBasalAnteriorSeptum)) return Method::B;
        return Method::None;
    }
    const bool septumAndWall = both(kBasalSeptum, kAorticSinusWall);
    const bool wallAndAnteriorSeptum = both(kAorticSinusWall, kBasalAnteriorSeptum);
    if (septumAndWall && !wallAndAnteriorSeptum) return Method::A;
    if (wallAndAnteriorSeptum && !septumAndWall) return Method::B;
    return Method::None;
}

const char* methodName(Method m) {
    switch (m) {
        case Method::A: return "A";
        case Method::B: return "B";
        case Method::None: break;
    }
    return "none";
}

}  // namespace

bool verticalOrderHolds(Structures& s, int32_t n, Trace* trace) {
    const auto present = [&](int32_t a) { return containsAll(s.labels, {a}, n, 1); };
    if (!present(kOutflowTract) || !present(kAorticSinusWall)) return true;
    const cv::RotatedRect wall = minAreaRectOf(s.contours[kAorticSinusWallName]);
    const cv::RotatedRect tract = minAreaRectOnce(s.tractRect, s.contours[kOutflowTractName]);
    const Name* reference = present(kBasalAnteriorSeptum)     ? &kBasalAnteriorSeptumName
                            : present(kMitralLeafletAnterior) ? &kMitralLeafletAnteriorName
                                                              : nullptr;
    if (!reference) {
        noteOrderCheck(trace, "neither the basal anterior septum nor the anterior mitral leaflet is present");
        return false;
    }
    // A reference the centroid loop never visited reads as the origin.
    const VisitedCentroid found = visitedCentroid(s, *reference);
    if (found.visited && !found.centre) {
        noteOrderCheck(trace, "the reference outline encloses no area");
        return false;
    }
    const cv::Point r = found.visited ? *found.centre : cv::Point(0, 0);
    const auto referenceRow = static_cast<float>(r.y);
    const bool holds = tract.center.y > referenceRow && wall.center.y > tract.center.y;
    if (!holds)
        noteOrderCheck(trace, "the outflow tract must lie below the reference and the aortic sinus wall below the outflow tract");
    return holds;
}

Selection selectMethod(Structures& s, int32_t recordCount, Trace* trace) {
    Selection selection;
    if (refusedList(s.labels)) {
        if (trace) trace->refusal = "a structure set that is not served (labels 1, 2, 5 or 1, 2 or 1, 5)";
        selection.refused = true;
        return selection;
    }
    if (recordCount == 2) {
        if (trace) trace->refusal = "exactly two structures";
        selection.refused = true;
        return selection;
    }
    selection.method = methodFor(s.labels, recordCount);
    if (trace) {
        trace->method = methodName(selection.method);
        trace->methodSelected = selection.method != Method::None;
    }
    if (selection.method == Method::B && !verticalOrderHolds(s, recordCount, trace)) {
        if (trace) trace->refusal = "vertical order check failed";
        selection.refused = true;
    }
    return selection;
}

}  // namespace orbelin
