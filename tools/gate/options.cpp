#include "gate/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace orbelin_gate {

namespace {

// Far beyond any core count; a larger value is a typing slip.
constexpr unsigned long kMaxJobs = 4096;

double parseSpacing(const std::string& s) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || errno == ERANGE)
        throw UsageError("--pixel-spacing needs a number, not '" + s + "'");
    return v;
}

unsigned parseJobs(const std::string& s) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(s.c_str(), &end, 10);
    if (s.empty() || s[0] == '-' || *end != '\0' || errno == ERANGE || v == 0 || v > kMaxJobs)
        throw UsageError("--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) +
                         ", not '" + s + "'");
    return static_cast<unsigned>(v);
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(a + " needs a value");
            return argv[++i];
        };
        if (a == "-h" || a == "--help") o.help = true;
        else if (a == "--explain") o.explain = true;
        else if (a == "--overlay") o.overlay = value();
        else if (a == "--pixel-spacing") o.pixelSpacing = parseSpacing(value());
        else if (a == "--batch") o.batch = value();
        else if (a == "--jobs") o.jobs = parseJobs(value());
        else if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option " + a);
        else positional.push_back(a);
    }
    if (o.help) return o;
    if (o.batch) {
        if (!positional.empty()) throw UsageError("--batch takes no FRAME or STRUCTURES");
        if (o.overlay) throw UsageError("--overlay draws one frame; it does not go with --batch");
        return o;
    }
    if (o.jobs) throw UsageError("--jobs goes with --batch");
    if (positional.size() != 2) throw UsageError("expected FRAME and STRUCTURES");
    o.frame = positional[0];
    o.structures = positional[1];
    return o;
}

const char* usageText() {
    return R"(usage: orbelin-gate FRAME STRUCTURES [--overlay OUT.png] [--explain] [--pixel-spacing X]
       orbelin-gate --batch LIST_OR_FOLDER [--jobs N] [--explain] [--pixel-spacing X]

Places the Doppler sample gate in the LV outflow tract of one frame and prints
the result as one JSON object:
  accepted      what the library returned
  placed        whether it wrote a gate position
  x, y          the gate in pixels (null unless placed)
  score         its confidence (null unless scored)
  physical_x/y  the gate times the pixel spacing (null unless placed)

FRAME       any image OpenCV reads; grey frames are handed over as BGR,
            frames with alpha as BGRA.
STRUCTURES  a JSON file
              {"pixel_spacing": 0.03,
               "structures": [{"label": 3, "points": [[x, y], ...],
                               "aux": [0, 0, 0, 0]}, ...]}
            where aux (optional, up to 4 bytes 0-255) is copied into the
            record's aux bytes; or a label map: an 8-bit single-channel image
            of the frame's size whose pixel values are label ids. Each label's
            outline is the outer contour of its largest connected region,
            labels in ascending order. A label map needs --pixel-spacing.
            A file ending in .json, or one no image reader knows, is JSON.

--overlay OUT.png   also draw the frame, the outlines, a legend, the gate and
                    its score into OUT.png
--explain           add "explain": the outcome, the refusal, the method, the
                    steps taken, the structure-set confidence and the image
                    score of each structure
--pixel-spacing X   the length of one pixel (overrides the JSON's)
--batch LIST_OR_FOLDER
                    a folder of NAME.json files, each with a frame NAME.<image
                    extension> beside it, or a list file of "FRAME STRUCTURES"
                    lines (paths relative to the list; blank lines and lines
                    starting with # are skipped). Prints one JSON line per
                    frame in input order ("error" for a frame that could not
                    be read) and a summary on stderr.
--jobs N            frames processed at once in a batch (default: all cores)

exit status:
  0  every frame went through the library, whatever it answered
  1  the command line is wrong
  2  a file is missing, unreadable or malformed (in a batch: any frame)
  3  the overlay picture could not be written
  4  the tool itself failed
)";
}

}  // namespace orbelin_gate
