// What karvold-server answers: one request in, one response out, on a worker thread with its
// own store connection.
#pragma once
#include <cstdint>
#include <string>

#include "server/store.h"
#include "server/verify.h"

enum HttpMethod : int32_t {
    METHOD_OTHER = 0,
    METHOD_GET = 1,
    METHOD_HEAD = 2,
    METHOD_POST = 3,
};

struct HttpRequest {
    int32_t method;
    std::string target;  // as sent: path and query
    std::string body;
};

struct HttpResponse {
    int32_t status;
    std::string contentType;
    std::string body;
    std::string headers;  // extra header lines, each ending in "\r\n"
};

// What the routes need to know of the server's set-up.
struct RouteSettings {
    VerifyCaps caps;
    const char* siteDir;  // the page's built files, or nullptr
};

void setRouteSettings(const RouteSettings* settings);

// Answers request into *response (never fails: a fault is an error status).
void handleRequest(Store* store, const HttpRequest* request, HttpResponse* response);

// A plain response: status, its JSON body {"error": message}.
void errorResponse(HttpResponse* response, int32_t status, const char* message);

// The reason phrase of a status code.
const char* statusText(int32_t status);

// The submission path from a body on: verification, the store and the JSON answer. For the
// routes and the fuzz target.
void submitGame(Store* store, const char* initials, const std::string& body,
                HttpResponse* response);

// Whether text is 1 to 3 of A-Z, '_' and '?'.
int32_t validInitials(const std::string& text);
// Text with &, <, >, " and ' as HTML entities.
std::string escapeHtml(const std::string& text);
