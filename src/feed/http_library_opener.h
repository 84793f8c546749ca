#pragma once
// Linux: how the HTTP library's table is loaded, apart from the once-only set
// up around it (http_library.h), so that tests can name other files and see
// what a missing or wrong library gives.

#include <string>
#include <variant>

#include "feed/http_library.h"

// The table from `curl_file`, with the OpenSSL functions from `ssl_file` as
// libcurl has already loaded it (never a second copy), or the loader's
// description of why not. Nothing is set up and nothing is unloaded.
[[nodiscard]] std::variant<HttpLibrary, std::string> open_http_library(const char* curl_file,
                                                                       const char* ssl_file);
