// libFuzzer target of the archive plugin's reading of the bodies of POST
// /orbelin/gate and /orbelin/redo: any bytes either give identifiers of
// Orthanc's form or are refused with a RequestError. Anything else escaping is a finding. The
// seeds (tests/archive/gate_request_corpus) are a request, a near miss of
// each kind and nesting at the reader's limit.
#include "archive_plugin/gate_request.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orbelin_archive;
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        const GateRequest r = parseGateRequest(body);
        if (!isInstanceId(r.image) || !isInstanceId(r.segmentation)) std::abort();
    } catch (const RequestError&) {
    }
    try {
        if (!isInstanceId(parseRedoRequest(body))) std::abort();
    } catch (const RequestError&) {
    }
    return 0;
}
