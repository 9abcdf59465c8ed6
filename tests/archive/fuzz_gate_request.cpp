// libFuzzer target of the archive plugin's reading of a POST /orbelin/gate
// body: any bytes either give two identifiers of Orthanc's form or are
// refused with a RequestError. Anything else escaping is a finding. The
// seeds (tests/archive/gate_request_corpus) are a request, a near miss of
// each kind and nesting at the reader's limit.
#include "archive_plugin/gate_request.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const orbelin_archive::GateRequest r =
            orbelin_archive::parseGateRequest(std::string(reinterpret_cast<const char*>(data), size));
        if (!orbelin_archive::isInstanceId(r.image) || !orbelin_archive::isInstanceId(r.segmentation)) std::abort();
    } catch (const orbelin_archive::RequestError&) {
    }
    return 0;
}
