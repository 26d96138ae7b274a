// One HTTP/1.1 request to a server of the tests' own on 127.0.0.1, over a
// plain socket (whatever library the server is built on), the connection
// closed after the answer.
#pragma once
#include <string>

struct HttpAnswer {
    int status = -1;  // -1: no answer
    std::string body;
};

// body, when not empty, goes as application/json.
HttpAnswer http_call(int port, const std::string& method, const std::string& path,
                     const std::string& body = "");
