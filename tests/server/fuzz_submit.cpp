// libFuzzer target: any bytes as a request to karvold-server (Beast's parser with the server's
// caps) and as the body of a submission (the replay within its caps), and the page's escaping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/request_parser.h"
#include "server/routes.h"
#include "server/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    RequestParser parser;
    limitParser(&parser);
    boost::beast::error_code error;
    parser.put(boost::asio::buffer(bytes, size), error);
    if (!error && parser.is_done() && parser.get().body().size() > BODY_LIMIT) std::abort();

    // A short cap: "tick 2147483647" must not take the fuzzer's hours.
    const VerifyCaps caps{100000, 1000};
    VerifyResult result;
    const int32_t state = verifyRecording(bytes, size, &caps, &result);
    if (state != result.state || result.ticks > caps.maxTicks) std::abort();
    if ((state == VERIFY_VERIFIED) != (result.reason[0] == '\0')) std::abort();
    if (std::memchr(result.reason, '\0', sizeof result.reason) == nullptr) std::abort();

    const std::string text(bytes, size < 64 ? size : 64);
    const std::string page = escapeHtml(text);
    if (page.find_first_of("<>\"'") != std::string::npos) std::abort();
    if (validInitials(text) && escapeHtml(text) != text) std::abort();
    return 0;
}
