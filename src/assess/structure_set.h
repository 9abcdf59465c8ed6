#pragma once
// Whether the outlined structures belong together, from their labels: ids
// numbered from 0, structures of another view than the one the placement
// method serves. The score's structure-set confidence counts structures; it
// does not ask which.
#include "assess/warnings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelin_assess {

// label_ids_shifted: a record is labelled 0 (a label map's background) and
// every label lies in 0 to 8, as ids numbered from 0 do.
std::optional<Warning> shiftedLabelsCheck(const std::vector<int32_t>& recordLabels);

// structures_unrelated: structure ids (1 to 9) that are not structures of
// the view the selected method serves. Method A places in the apical
// five-chamber view (1, 2, 3, 4, 5, 8, 9: the basal interventricular and
// interatrial septa, the anterior mitral leaflet and the valve, the outflow
// tract, the aortic root, the left atrium's anterior wall), method B in the
// apical long-axis view (2, 3, 4, 6, 8, 9: the basal anterior septum in
// place of the two septa). The basal LV anterior wall (7) is in neither.
// `method` is the trace's "A", "B" or "none".
std::optional<Warning> unrelatedStructuresCheck(const std::string& method, const std::vector<int32_t>& recordLabels);

}  // namespace orbelin_assess
