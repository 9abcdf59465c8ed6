#include "archive_plugin/callback_barrier.h"

#include "archive_plugin/gate_request.h"
#include "gate/common/input_error.h"
#include "gate/outputs/json_out.h"

#include <string>

namespace orbelin_archive {

namespace {

constexpr uint16_t kBadRequest = 400, kNotFound = 404, kUnprocessable = 422, kServerError = 500,
                   kUnavailable = 503;

const ArchiveApi* barrierApi = nullptr;

struct Failure {
    uint16_t status;
    std::string message;
};

Failure failureOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RequestError& e) {
        return {kBadRequest, e.what()};
    } catch (const orbelin_gate::InputError& e) {
        return {kUnprocessable, e.what()};
    } catch (const ArchiveError& e) {
        return {kNotFound, e.what()};
    } catch (const BusyError& e) {
        return {kUnavailable, e.what()};
    } catch (const std::exception& e) {
        return {kServerError, std::string("the plugin failed: ") + e.what()};
    } catch (...) {
        return {kServerError, "the plugin failed"};
    }
}

}  // namespace

void installBarrier(const ArchiveApi& api) {
    barrierApi = &api;
}

OrthancPluginErrorCode answerFailure(OrthancPluginRestOutput* output, std::exception_ptr failure) noexcept {
    try {
        const Failure f = failureOf(failure);
        const std::string body = orbelin_gate::JsonObject().add("error", orbelin_gate::jsonString(f.message)).str();
        OrthancPluginSendHttpStatus(barrierApi->context(), output, f.status, body.data(),
                                    static_cast<uint32_t>(body.size()));
        return OrthancPluginErrorCode_Success;
    } catch (...) {
        return OrthancPluginErrorCode_InternalError;  // not even the answer could be made
    }
}

OrthancPluginErrorCode logFailure(const char* where, std::exception_ptr failure) noexcept {
    try {
        barrierApi->error(std::string("orbelin: ") + where + ": " + failureOf(failure).message);
    } catch (...) {
    }
    return OrthancPluginErrorCode_Success;
}

}  // namespace orbelin_archive
