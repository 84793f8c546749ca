#pragma once
// The functions of libcurl and OpenSSL that the sheet request calls, as one
// table. Where the build links libcurl (Windows, statically) the table holds
// the linked functions; on Linux the libraries are loaded on the first
// request, on the fetch thread, so that a start of the program does not pay
// for libcurl, OpenSSL and the thirty libraries they bring along before the
// first frame. Either way libcurl is set up for the process once, on first
// use, with OpenSSL told to free nothing at exit: a fetch thread may still be
// inside it then, since nobody waits for it.

#include <openssl/ssl.h>
#include <string_view>
#include <variant>

#include <curl/curl.h>

struct HttpLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_strerror) url_strerror;
  decltype(&curl_free) free;

  // OpenSSL, for the TLS context hook: the one libcurl itself uses.
  decltype(&OPENSSL_init_crypto) init_crypto;
  decltype(&CRYPTO_get_ex_new_index) get_ex_new_index;
  decltype(&SSL_CTX_set_ex_data) ctx_set_ex_data;
  decltype(&SSL_CTX_get_ex_data) ctx_get_ex_data;
  decltype(&SSL_CTX_set_keylog_callback) ctx_set_keylog_callback;
  decltype(&SSL_CTX_set_info_callback) ctx_set_info_callback;
  decltype(&SSL_get_SSL_CTX) get_ssl_ctx;
};

// The table, loaded and set up, or why it cannot be: one line, such as the
// loader's own description of a missing library. The first call does the
// work, whichever thread makes it; every later call gives the same answer at
// once. Nothing is unloaded before the process ends.
using HttpLibraryLoad = std::variant<const HttpLibrary*, std::string_view>;
// How each such text begins.
constexpr std::string_view http_library_unavailable = "HTTPS client unavailable: ";
[[nodiscard]] HttpLibraryLoad load_http_library();

// Returns once the library is not held (sheet_request.h); a request calls it
// before it loads the library.
void wait_while_http_library_held();
