#include "assess/warnings.h"

#include <cmath>
#include <cstdio>
#include <string>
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
    std::vector<std::string> named;
    for (const int32_t l : labels) {
        if (named.size() == kNamedLabels) break;
        named.push_back(std::to_string(l));
    }
    std::string list;
    for (std::size_t i = 0; i < named.size(); ++i)
        list += (i == 0 ? "" : i + 1 == named.size() && labels.size() == named.size() ? " and " : ", ") + named[i];
    if (labels.size() > named.size()) list += format(" and %zu more", labels.size() - named.size());
    return Warning{"label_ids_unknown",
                   std::string(labels.size() == 1 ? "Label " : "Labels ") + list +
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

Warning apexOffReferenceWarning(double offsetPx) {
    return Warning{"apex_off_reference",
                   format("The sector's apex found in the frame lies %.1f pixels from the DICOM region's "
                          "reference pixel.",
                          offsetPx)};
}

}  // namespace orbelin_assess
