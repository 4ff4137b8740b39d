// The "https" half of http_get: the platform's own HTTP stack, which owns
// the TLS session and the check of the server's certificate.
#pragma once

#include <chrono>

#include "plat/http.h"

namespace plat {

// url is parsed and secure. The body is bounded by kMaxHttpBody.
HttpResponse https_get(const HttpUrl& url, std::chrono::milliseconds budget);

}  // namespace plat
