// The toolkit carries no TLS of its own: outside Windows "https" URLs are
// refused, never fetched in the clear.
#include "plat/http_tls_internal.h"

namespace plat {

HttpResponse https_get(const HttpUrl&, std::chrono::milliseconds) {
  HttpResponse response;
  response.result = HttpStatus::kUnsupported;
  return response;
}

}  // namespace plat
