#pragma once

namespace orbelin_gate {

// DCMTK's codecs and logger are process-wide: set up once, before the
// first file is read, and left for the life of the process.
void setUpDcmtk();

}  // namespace orbelin_gate
