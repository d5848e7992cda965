// Beast's request parser as karvold-server sets it up: the header and body caps in one place.
#pragma once
#include <boost/beast/http.hpp>
#include <cstdint>

constexpr int64_t BODY_LIMIT = 1024 * 1024;
constexpr int32_t HEADER_LIMIT = 8 * 1024;

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

inline void limitParser(RequestParser* parser) {
    parser->header_limit(HEADER_LIMIT);
    parser->body_limit(static_cast<std::uint64_t>(BODY_LIMIT));
    parser->eager(true);
}
