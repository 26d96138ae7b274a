// The party's HTTP as it comes off the wire, through Beast's parser: the
// limits a request keeps, checked while it is read (nothing past them is
// ever held), and the request and the answer as the API's records. No
// socket: the connection (party_connection.cpp) and the fuzz target feed it.
#pragma once
#include <boost/beast/http.hpp>

#include <string>

#include "party/party_api.h"

// The request line and every header together; a line without an end is cut
// off here too, as it is read.
constexpr size_t PARTY_HEAD_MAX = 8192;
constexpr size_t PARTY_TARGET_MAX = 2048;  // the path and query
constexpr size_t PARTY_FIELDS_MAX = 64;    // header lines

using PartyHttpParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
using PartyHttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// A fresh parser with the head's and the body's limits.
void party_http_limits(PartyHttpParser* parser);
// The status a read that failed is answered with (0: no answer, just close).
int party_http_error_status(boost::beast::error_code ec);
// After the head, before any of the body: 0 when the body may be read,
// else the status to refuse with. Nothing is decoded: a Content-Encoding
// is 415, a Transfer-Encoding (chunked or not) 411, and so is a POST with
// no length; a Host other than exactly one is 400. (The parser itself takes
// HTTP/1.0 and 1.1 only, and refuses a length beside a Transfer-Encoding.)
int party_http_head_status(const PartyHttpParser& parser);
// The request as the API takes it: the target split into path and query,
// the query's q and k decoded.
PartyRequest party_http_request(const PartyHttpParser::value_type& message);
// The answer, with the headers every answer carries; no body for HEAD.
PartyHttpResponse party_http_response(const PartyResponse& answer, bool head, bool keep_alive);
// An answer of the server's own (431, 413, 503, ...): a reason as JSON.
PartyResponse party_http_refusal(int status);
// Percent-escapes decoded, '+' as a space (a query's text); false for a
// broken escape.
bool party_url_decode(std::string_view text, std::string* out);
