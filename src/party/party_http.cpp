#include "party/party_http.h"

#include <nlohmann/json.hpp>

namespace http = boost::beast::http;

namespace {

bool has_body_method(http::verb method) {
    return method == http::verb::post || method == http::verb::put || method == http::verb::patch;
}

const char* reason(int status) {
    switch (status) {
        case 411: return "a POST needs a Content-Length (0 when it has no body), and no Transfer-Encoding";
        case 413: return "the body is past 4 KiB";
        case 414: return "the address is too long";
        case 415: return "no Content-Encoding, please";
        case 431: return "the headers are past 8 KiB";
        case 503: return "too many pages open, try again";
        default: return "the request is malformed";
    }
}

// The first value of name in the query, decoded; false when absent.
bool query_value(std::string_view query, std::string_view name, std::string* out) {
    while (!query.empty()) {
        size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            std::string_view value = equals == std::string_view::npos ? "" : pair.substr(equals + 1);
            if (!party_url_decode(value, out)) out->clear();
            return true;
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return false;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool party_url_decode(std::string_view text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            *out += ' ';
        } else if (text[i] != '%') {
            *out += text[i];
        } else {
            int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
            int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
            if (low < 0) return false;
            *out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return true;
}

void party_http_limits(PartyHttpParser* parser) {
    parser->header_limit(static_cast<std::uint32_t>(PARTY_HEAD_MAX));
    parser->body_limit(PARTY_BODY_MAX);
}

int party_http_error_status(boost::beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
    if (ec == http::error::body_limit) return 413;
    // Any other error of the parser's own is a malformed request; the
    // socket's (a timeout, a peer gone, the end of the stream) gets nothing.
    if (ec.category() == make_error_code(http::error::bad_method).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
        return 400;
    return 0;
}

int party_http_head_status(const PartyHttpParser& parser) {
    const PartyHttpParser::value_type& m = parser.get();
    if (m.count(http::field::host) != 1) return 400;
    if (m.target().size() > PARTY_TARGET_MAX) return 414;
    if (m.target().empty() || m.target()[0] != '/') return 400;
    size_t fields = 0;
    for (auto it = m.begin(); it != m.end(); ++it) ++fields;
    if (fields > PARTY_FIELDS_MAX) return 431;
    if (m.count(http::field::content_encoding)) return 415;
    if (m.count(http::field::transfer_encoding)) return 411;
    // (A length past the body's limit is the parser's own error, 413.)
    if (has_body_method(m.method()) && !m.has_content_length()) return 411;
    return 0;
}

PartyRequest party_http_request(const PartyHttpParser::value_type& m) {
    PartyRequest r;
    r.method = std::string(m.method_string());
    std::string_view target(m.target().data(), m.target().size());
    size_t question = target.find('?');
    r.path = std::string(target.substr(0, question));
    std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
    r.has_q = query_value(query, "q", &r.q);
    query_value(query, "k", &r.k);
    query_value(query, "limit", &r.limit);
    r.body = m.body();
    r.cookie = std::string(m[http::field::cookie]);
    r.authorization = std::string(m[http::field::authorization]);
    r.has_origin = m.count(http::field::origin) > 0;
    r.origin = std::string(m[http::field::origin]);
    r.host = std::string(m[http::field::host]);
    return r;
}

PartyHttpResponse party_http_response(const PartyResponse& answer, bool head, bool keep_alive) {
    PartyHttpResponse res{static_cast<http::status>(answer.status), 11};
    for (size_t i = 0; i < PARTY_HEADER_COUNT; ++i) res.set(PARTY_HEADERS[i].name, PARTY_HEADERS[i].value);
    for (const std::string& c : answer.set_cookies) res.insert(http::field::set_cookie, c);
    if (!answer.allow.empty()) res.set(http::field::allow, answer.allow);
    if (!answer.content_type.empty()) res.set(http::field::content_type, answer.content_type);
    res.keep_alive(keep_alive);
    res.body() = answer.body;
    res.prepare_payload();
    if (head) {
        res.content_length(answer.body.size());
        res.body().clear();
    }
    return res;
}

PartyResponse party_http_refusal(int status) {
    PartyResponse r;
    r.status = status;
    r.content_type = "application/json";
    r.body = nlohmann::json({{"error", reason(status)}}).dump();
    return r;
}
