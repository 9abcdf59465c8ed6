#include "archive_plugin/rest_routes.h"

#include "archive_plugin/archive_objects.h"
#include "gate/common/input_error.h"
#include "gate/inputs/json_value.h"
#include "gate/outputs/json_out.h"

#include <exception>
#include <stdexcept>

namespace orbelin_archive {

using orbelin_gate::JsonValue;

namespace {

// Two identifiers and the punctuation around them; anything longer is not a request of ours.
constexpr uint32_t kMaxRequestBytes = 4096;
constexpr uint16_t kBadRequest = 400, kNotFound = 404, kUnprocessable = 422, kServerError = 500,
                   kUnavailable = 503;

RouteContext routes;

// A request that is not what the route takes: 400.
struct RequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void answerJson(OrthancPluginRestOutput* output, const std::string& json) {
    OrthancPluginAnswerBuffer(routes.api->context(), output, json.data(), static_cast<uint32_t>(json.size()),
                              "application/json");
}

// An error as JSON, {"error": "..."}, with its HTTP status.
void answerError(OrthancPluginRestOutput* output, uint16_t status, const std::string& message) {
    const std::string body = orbelin_gate::JsonObject().add("error", orbelin_gate::jsonString(message)).str();
    OrthancPluginSendHttpStatus(routes.api->context(), output, status, body.data(), static_cast<uint32_t>(body.size()));
}

// The identifier under `key`, checked to be one before it goes into a URI.
std::string idIn(const JsonValue& request, const char* key) {
    const JsonValue* v = request.member(key);
    if (!v || v->type != JsonValue::Type::String || !isInstanceId(v->text))
        throw RequestError(std::string("the request needs \"") + key +
                                       "\": the Orthanc identifier of an instance");
    return v->text;
}

JsonValue requestOf(const OrthancPluginHttpRequest& request) {
    if (request.bodySize > kMaxRequestBytes)
        throw RequestError("the request is larger than " + std::to_string(kMaxRequestBytes) + " bytes");
    try {
        return orbelin_gate::parseJson(std::string(static_cast<const char*>(request.body), request.bodySize));
    } catch (const orbelin_gate::InputError& e) {
        throw RequestError(std::string("the request is not JSON: ") + e.what());
    }
}

OrthancPluginErrorCode gate(OrthancPluginRestOutput* output, const char*, const OrthancPluginHttpRequest* request) {
    if (request->method != OrthancPluginHttpMethod_Post) {
        OrthancPluginSendMethodNotAllowed(routes.api->context(), output, "POST");
        return OrthancPluginErrorCode_Success;
    }
    try {
        const JsonValue body = requestOf(*request);
        const std::string imageId = idIn(body, "image"), segId = idIn(body, "segmentation");
        const std::string json = routes.requests->run<std::string>([&] {
            return routes.engine->run(fetchInstance(*routes.api, imageId), fetchInstance(*routes.api, segId), false)
                .json;
        });
        answerJson(output, json);
    } catch (const RequestError& e) {
        answerError(output, kBadRequest, e.what());
    } catch (const orbelin_gate::InputError& e) {
        answerError(output, kUnprocessable, e.what());
    } catch (const ArchiveError& e) {
        answerError(output, kNotFound, e.what());
    } catch (const BusyError& e) {
        answerError(output, kUnavailable, e.what());
    } catch (const std::exception& e) {
        answerError(output, kServerError, std::string("the gate failed: ") + e.what());
    }
    return OrthancPluginErrorCode_Success;
}

OrthancPluginErrorCode status(OrthancPluginRestOutput* output, const char*, const OrthancPluginHttpRequest* request) {
    if (request->method != OrthancPluginHttpMethod_Get) {
        OrthancPluginSendMethodNotAllowed(routes.api->context(), output, "GET");
        return OrthancPluginErrorCode_Success;
    }
    const size_t length = routes.worker ? routes.worker->queueLength() : 0;
    const size_t capacity = routes.worker ? routes.worker->queueCapacity() : 0;
    answerJson(output, routes.status->json(length, capacity));
    return OrthancPluginErrorCode_Success;
}

}  // namespace

void registerRoutes(const RouteContext& context) {
    routes = context;
    // Without Orthanc's REST lock: a loop takes a while, and other requests go on meanwhile.
    OrthancPluginRegisterRestCallbackNoLock(context.api->context(), "/orbelin/gate", gate);
    OrthancPluginRegisterRestCallbackNoLock(context.api->context(), "/orbelin/status", status);
}

}  // namespace orbelin_archive
