#pragma once
// The bodies of POST /orbelin/gate, {"image": ID, "segmentation": ID}, and
// of POST /orbelin/redo, {"segmentation": ID}, read into the Orthanc
// identifiers they name. Parsed on the plugin's request
// thread, never on Orthanc's HTTP threads (see plugin_thread.h).
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orbelin_archive {

// A request that is not what the route takes: answered 400.
struct RequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Two identifiers and the punctuation around them; anything longer is not a request of ours.
constexpr uint32_t kMaxRequestBytes = 4096;

struct GateRequest {
    std::string image, segmentation;
};

// Throw RequestError when the body is too large, not JSON, or lacks an identifier.
GateRequest parseGateRequest(const std::string& body);
std::string parseRedoRequest(const std::string& body);

// Whether `id` has the form of Orthanc's identifiers, so that it can go into a URI as it is.
bool isInstanceId(const std::string& id);

}  // namespace orbelin_archive
