#include "archive_plugin/archive_api.h"

#include <limits>

namespace orbelin_archive {

namespace {

// Owns an answer of the SDK until it is copied out.
class Answer {
public:
    explicit Answer(OrthancPluginContext* context) : context_(context) {}
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() {
        if (buffer.data) OrthancPluginFreeMemoryBuffer(context_, &buffer);
    }
    std::string text() const {
        return buffer.data ? std::string(static_cast<const char*>(buffer.data), buffer.size) : std::string();
    }
    OrthancPluginMemoryBuffer buffer{nullptr, 0};

private:
    OrthancPluginContext* context_;
};

[[noreturn]] void fail(OrthancPluginContext* context, const char* method, const std::string& uri,
                       OrthancPluginErrorCode code) {
    const char* description = OrthancPluginGetErrorDescription(context, code);
    throw ArchiveError(std::string(method) + " " + uri + ": " + (description ? description : "error") +
                       " (Orthanc error " + std::to_string(static_cast<int>(code)) + ")");
}

uint32_t bodySize(const std::string& uri, const std::string& body) {
    if (body.size() > std::numeric_limits<uint32_t>::max()) throw ArchiveError(uri + ": body too large");
    return static_cast<uint32_t>(body.size());
}

}  // namespace

std::optional<std::string> ArchiveApi::get(const std::string& uri) const {
    Answer answer(context_);
    const OrthancPluginErrorCode code = OrthancPluginRestApiGet(context_, &answer.buffer, uri.c_str());
    if (code == OrthancPluginErrorCode_UnknownResource) return std::nullopt;
    if (code != OrthancPluginErrorCode_Success) fail(context_, "GET", uri, code);
    return answer.text();
}

std::string ArchiveApi::post(const std::string& uri, const std::string& body) const {
    Answer answer(context_);
    const OrthancPluginErrorCode code =
        OrthancPluginRestApiPost(context_, &answer.buffer, uri.c_str(), body.data(), bodySize(uri, body));
    if (code != OrthancPluginErrorCode_Success) fail(context_, "POST", uri, code);
    return answer.text();
}

void ArchiveApi::put(const std::string& uri, const std::string& body) const {
    Answer answer(context_);
    const OrthancPluginErrorCode code =
        OrthancPluginRestApiPut(context_, &answer.buffer, uri.c_str(), body.data(), bodySize(uri, body));
    if (code != OrthancPluginErrorCode_Success) fail(context_, "PUT", uri, code);
}

void ArchiveApi::remove(const std::string& uri) const {
    const OrthancPluginErrorCode code = OrthancPluginRestApiDelete(context_, uri.c_str());
    if (code != OrthancPluginErrorCode_Success && code != OrthancPluginErrorCode_UnknownResource)
        fail(context_, "DELETE", uri, code);
}

void ArchiveApi::info(const std::string& message) const {
    OrthancPluginLogInfo(context_, message.c_str());
}
void ArchiveApi::warning(const std::string& message) const {
    OrthancPluginLogWarning(context_, message.c_str());
}
void ArchiveApi::error(const std::string& message) const {
    OrthancPluginLogError(context_, message.c_str());
}

}  // namespace orbelin_archive
