#include "assess/warnings.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace orbelin_assess {

namespace {

// Label values a message names before it counts the rest.
constexpr std::size_t kNamedLabels = 8;
// Powers of ten a pixel size may be off by, either way, to be called a slip.
constexpr int kFurthestPowerOfTen = 4;

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, args...);
    text.pop_back();
    return text;
}

bool plausibleDepth(double cm) { return cm >= kShallowestViewCm && cm <= kDeepestViewCm; }

// A unit the value may have been given in, and what turns it into cm.
struct Unit {
    const char* name;
    double toCentimetres;
};
constexpr Unit kSlipUnits[] = {{"millimetres", 0.1}, {"metres", 100.0}, {"micrometres", 1e-4}};

std::string slipOf(double spacing, int32_t rows) {
    for (const Unit& u : kSlipUnits) {
        const double cm = spacing * u.toCentimetres;
        if (plausibleDepth(cm * rows))
            return format("it looks like %s per pixel given as centimetres (%g cm per pixel gives %.1f cm)",
                          u.name, cm, cm * rows);
    }
    for (int k = 1; k <= kFurthestPowerOfTen; ++k)
        for (const int sign : {-1, 1}) {
            const double factor = std::pow(10.0, sign * k);
            const double cm = spacing * factor;
            if (plausibleDepth(cm * rows))
                return format("it looks %g times too %s (%g cm per pixel gives %.1f cm)", std::pow(10.0, k),
                              sign < 0 ? "large" : "small", cm, cm * rows);
        }
    return "no unit slip explains it; check where the pixel size came from";
}

// "7", "7 and 8", "1, 3 and 4"; past kNamedLabels, "... and N more".
template <typename Values>
std::string listOf(const Values& values) {
    std::vector<std::string> named;
    for (const auto& v : values) {
        if (named.size() == kNamedLabels) break;
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
            named.push_back(v);
        else
            named.push_back(std::to_string(v));
    }
    std::string list;
    for (std::size_t i = 0; i < named.size(); ++i)
        list += (i == 0 ? "" : i + 1 == named.size() && values.size() == named.size() ? " and " : ", ") + named[i];
    if (values.size() > named.size()) list += format(" and %zu more", values.size() - named.size());
    return list;
}

std::string labelsOf(const std::vector<int32_t>& labels) {
    return std::string(labels.size() == 1 ? "label " : "labels ") + listOf(labels);
}

}  // namespace

std::optional<Warning> pixelSizeWarning(double spacing, int32_t rows) {
    const double depth = spacing * rows;
    if (plausibleDepth(depth)) return std::nullopt;
    if (!(spacing > 0.0) || !std::isfinite(spacing))
        return Warning{"pixel_size_implausible",
                       format("The pixel size %g cm is not a positive finite number.", spacing)};
    return Warning{"pixel_size_implausible",
                   format("A pixel size of %g cm makes the %d-row frame %.3g cm deep, outside the %g to %g cm "
                          "of an echo view: %s.",
                          spacing, rows, depth, kShallowestViewCm, kDeepestViewCm, slipOf(spacing, rows).c_str())};
}

Warning unknownLabelsWarning(const std::set<int32_t>& labels) {
    return Warning{"label_ids_unknown",
                   std::string(labels.size() == 1 ? "Label " : "Labels ") + listOf(labels) +
                       (labels.size() == 1 ? " is" : " are") +
                       " not a structure id (1 to 9): no placement method uses such a structure; check the "
                       "segmentation model's label numbering."};
}

Warning labelsNotIdsWarning(const std::string& evidence) {
    return Warning{"labels_not_ids",
                   "The labels do not look like structure ids (" + evidence +
                       "): a label map holds 0 and one id from 1 to 9 per structure; was an echo frame or "
                       "a 0/255 mask given as the label map?"};
}

Warning outsideFrameWarning(int32_t x, int32_t y, int32_t width, int32_t height) {
    return Warning{"gate_outside_frame",
                   format("The gate (%d, %d) lies outside the %d x %d frame.", x, y, width, height)};
}

Warning outsideSectorWarning() {
    return Warning{"gate_outside_sector",
                   "The gate lies outside the imaging sector, where the frame holds no echo data."};
}

Warning outsideTractWarning(double marginMm) {
    return Warning{"gate_outside_outflow_tract",
                   format("The sample volume reaches %.2f mm outside the outflow tract's outline.", -marginMm)};
}

Warning angleWarning(double angleDeg, double limitDeg) {
    const double underestimate = 100.0 * (1.0 - std::cos(angleDeg * M_PI / 180.0));
    return Warning{"beam_flow_angle_high",
                   format("The beam meets the flow at %.1f degrees, more than %g: the velocity would read "
                          "%.0f %% low.",
                          angleDeg, limitDeg, underestimate)};
}

Warning valveDistanceWarning(double distanceMm, double nearestMm, double farthestMm, double gateLengthMm) {
    const std::string band = format("the %g to %g mm on the ventricular side where the %g mm sample volume belongs",
                                    nearestMm, farthestMm, gateLengthMm);
    std::string where;
    if (distanceMm < 0.0)
        where = format("%.1f mm past the aortic valve, in the jet through it, not in", -distanceMm);
    else if (distanceMm < nearestMm)
        where = format("%.1f mm from the aortic valve, where the flow speeds up toward it, short of", distanceMm);
    else
        where = format("%.1f mm from the aortic valve, deep in the ventricle where the flow is slower, beyond",
                       distanceMm);
    return Warning{"valve_distance_off", "The gate lies " + where + " " + band + "."};
}

Warning apexOffReferenceWarning(double offsetPx) {
    return Warning{"apex_off_reference",
                   format("The sector's apex found in the frame lies %.1f pixels from the DICOM region's "
                          "reference pixel.",
                          offsetPx)};
}

Warning noSectorWarning(bool regionGiven) {
    return Warning{"no_sector_found",
                   std::string("No imaging sector was found in the frame") +
                       (regionGiven ? " within its DICOM region" : "") +
                       ": it holds no fan of echo data (a blank, saturated or noise frame?), so nothing "
                       "shows that the outlines belong to it."};
}

Warning outlinesOutsideSectorWarning(double outsideShare) {
    return Warning{"outlines_outside_sector",
                   format("%.0f %% of the outlined area lies outside the imaging sector, where the frame holds "
                          "no echo data: the outlines do not belong to this frame (x and y swapped, another "
                          "frame size?).",
                          100.0 * outsideShare)};
}

Warning outlinesOffImageWarning(const std::vector<int32_t>& labels, std::size_t judged, int contrast) {
    return Warning{"outlines_off_image",
                   format("The frame's grey values do not follow %zu of the %zu outlines judged (%s; tissue "
                          "%d grey levels brighter than around it, the tract's blood as much darker): were they "
                          "drawn on this frame?",
                          labels.size(), judged, labelsOf(labels).c_str(), contrast)};
}

Warning outlinesShiftedWarning(double dxMm, double dyMm, double given, double best) {
    // "5 mm to the left and 2 mm down"; a way of under half a millimetre unsaid.
    std::vector<std::string> ways;
    if (std::abs(dxMm) >= 0.5) ways.push_back(format("%.0f mm to the %s", std::abs(dxMm), dxMm < 0 ? "left" : "right"));
    if (std::abs(dyMm) >= 0.5) ways.push_back(format("%.0f mm %s", std::abs(dyMm), dyMm < 0 ? "up" : "down"));
    return Warning{"outlines_shifted",
                   format("The frame's grey values follow the outlines far better moved %s (a contrast of %.0f "
                          "grey levels there, %.0f where they lie): are they shifted against the frame?",
                          listOf(ways).c_str(), best, given)};
}

Warning outlineTooSmallWarning(const std::vector<std::string>& outlines, int leastPoints, double leastAreaMm2) {
    const bool one = outlines.size() == 1;
    return Warning{"outline_too_small",
                   format("The %s of %s %s %s too small to be %s (fewer than %d points, or under %g mm^2).",
                          one ? "outline" : "outlines", one ? "label" : "labels", listOf(outlines).c_str(),
                          one ? "is" : "are",
                          one ? "a structure" : "structures", leastPoints, leastAreaMm2)};
}

Warning shiftedLabelsWarning(const std::set<int32_t>& asIds) {
    return Warning{"label_ids_shifted",
                   "Label 0 is the background, never a structure, and no label is above 8: the ids look "
                   "numbered from 0; numbered from 1 they would be " +
                       listOf(asIds) + "."};
}

Warning unrelatedStructuresWarning(const std::set<int32_t>& labels, const char* method, const char* view,
                                   const std::set<int32_t>& viewLabels) {
    const bool one = labels.size() == 1;
    return Warning{"structures_unrelated",
                   format("%s %s %s not %s of the %s view method %s serves (%s), yet the structure-set "
                          "confidence counts %s: was the segmentation made for this view?",
                          one ? "Label" : "Labels", listOf(labels).c_str(), one ? "is" : "are",
                          one ? "a structure" : "structures", view, method, listOf(viewLabels).c_str(),
                          one ? "it" : "them")};
}

}  // namespace orbelin_assess
