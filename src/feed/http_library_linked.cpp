// The table of a build that links libcurl and OpenSSL into the program.

#include <mutex>
#include <string>

#include "feed/http_library.h"

namespace {

constexpr HttpLibrary linked{
    .global_init = curl_global_init,
    .easy_init = curl_easy_init,
    .easy_cleanup = curl_easy_cleanup,
    .easy_setopt = curl_easy_setopt,
    .easy_perform = curl_easy_perform,
    .easy_getinfo = curl_easy_getinfo,
    .easy_strerror = curl_easy_strerror,
    .url = curl_url,
    .url_cleanup = curl_url_cleanup,
    .url_set = curl_url_set,
    .url_get = curl_url_get,
    .url_strerror = curl_url_strerror,
    .free = curl_free,
    .init_crypto = OPENSSL_init_crypto,
    .get_ex_new_index = CRYPTO_get_ex_new_index,
    .ctx_set_ex_data = SSL_CTX_set_ex_data,
    .ctx_get_ex_data = SSL_CTX_get_ex_data,
    .ctx_set_keylog_callback = SSL_CTX_set_keylog_callback,
    .ctx_set_info_callback = SSL_CTX_set_info_callback,
    .get_ssl_ctx = SSL_get_SSL_CTX,
};

std::once_flag set_up;
// Written once under set_up and never freed, so that nothing of it is torn
// down while a fetch thread may still read it at exit.
const std::string* failure = nullptr;

}  // namespace

HttpLibraryLoad load_http_library() {
  std::call_once(set_up, [] {
    // First, so that libcurl's own start of OpenSSL registers no clean-up.
    linked.init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    const CURLcode code = linked.global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
      failure = new std::string(std::string(http_library_unavailable) +
                                "curl_global_init: " + curl_easy_strerror(code));
    }
  });
  if (failure != nullptr) return std::string_view(*failure);
  return &linked;
}
