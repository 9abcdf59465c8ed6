// The fuzz targets' warnings go nowhere: thousands a second would bury the
// fuzzer's own report, which needs stderr.
#include "gate/common/warning.h"

namespace orbelin_gate {

void warn(const std::string&) {}

}  // namespace orbelin_gate
