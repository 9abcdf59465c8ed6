#pragma once
// The assessment of one call, for C++ callers (orbelin-gate) and behind the
// C interface of orbelin_assess.h: one implementation for every interface.
#include "assess/explanation.h"
#include "assess/sector.h"
#include "call/post_process.h"
#include "orbelin_assess.h"

#include <string>

namespace orbelin_assess {

// The words for how a sector was found (the result's sectorSource).
const char* sectorSourceOf(const SectorFinding& f);

struct Assessment {
    OrbelinAssessResult result;  // what the C interface returns
    Explanation explanation;     // with the call's whole trace
    SectorFinding sector;        // what the checks measured from
};

// No DICOM region, a 4 mm gate, 20 degrees, no sector.
OrbelinAssessOptions defaultOptions();

// Whether options hold values the assessment takes (orbelin_assess.h).
bool validOptions(const OrbelinAssessOptions& options);

// Runs `call` once through the library's entry with a trace (call.placement
// is not used; result.x, y and score are what the exported function gives,
// to the bit) and checks its gate. `options` must be valid. Throws only
// std::bad_alloc.
Assessment assess(const orbelin::CallArguments& call, const OrbelinAssessOptions& options);

// The JSON the tool embeds: the "checks" object and the "warnings" array
// ([{"code": ..., "message": ...}, ...]); lengths in millimetres and
// pixels to 0.01, centimetres and degrees to 0.01.
std::string checksJson(const OrbelinAssessResult& r);
std::string warningsJson(const OrbelinAssessResult& r);
// The whole result: served, placed, scored, x, y, score (the shortest text
// that reads back as the same float), outcome, reason, method, way, route,
// checks, warnings.
std::string assessmentJson(const OrbelinAssessResult& r);

}  // namespace orbelin_assess
