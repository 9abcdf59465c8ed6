#include "archive_plugin/rest_routes.h"

#include "archive_plugin/archive_objects.h"
#include "archive_plugin/gate_request.h"
#include "gate/common/input_error.h"
#include "gate/outputs/json_out.h"

#include <exception>

namespace orbelin_archive {

namespace {

constexpr uint16_t kBadRequest = 400, kNotFound = 404, kUnprocessable = 422, kServerError = 500,
                   kUnavailable = 503;

RouteContext routes;

void answerJson(OrthancPluginRestOutput* output, const std::string& json) {
    OrthancPluginAnswerBuffer(routes.api->context(), output, json.data(), static_cast<uint32_t>(json.size()),
                              "application/json");
}

// An error as JSON, {"error": "..."}, with its HTTP status.
void answerError(OrthancPluginRestOutput* output, uint16_t status, const std::string& message) {
    const std::string body = orbelin_gate::JsonObject().add("error", orbelin_gate::jsonString(message)).str();
    OrthancPluginSendHttpStatus(routes.api->context(), output, status, body.data(), static_cast<uint32_t>(body.size()));
}

OrthancPluginErrorCode gate(OrthancPluginRestOutput* output, const char*, const OrthancPluginHttpRequest* request) {
    if (request->method != OrthancPluginHttpMethod_Post) {
        OrthancPluginSendMethodNotAllowed(routes.api->context(), output, "POST");
        return OrthancPluginErrorCode_Success;
    }
    try {
        // The body is only copied here; it is read on the request thread.
        if (request->bodySize > kMaxRequestBytes)
            throw RequestError("the request is larger than " + std::to_string(kMaxRequestBytes) + " bytes");
        const std::string body(static_cast<const char*>(request->body), request->bodySize);
        const std::string json = routes.requests->run<std::string>([&] {
            const GateRequest ids = parseGateRequest(body);
            return routes.engine
                ->run(fetchInstance(*routes.api, ids.image), fetchInstance(*routes.api, ids.segmentation), false)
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
