// The table on Linux: libcurl.so.4 is loaded by the first request, on its
// fetch thread, and the OpenSSL functions are taken from the libssl.so.3 that
// libcurl loads. A failure is a text for the status line; the request fails
// with it, and the next one gives the same text.

#include <dlfcn.h>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/unicode.h"
#include "feed/http_library.h"
#include "feed/http_library_opener.h"

namespace {

constexpr const char* curl_soname = "libcurl.so.4";
constexpr const char* ssl_soname = "libssl.so.3";

// The loader's message names files by their bytes, which need not be UTF-8
// (a folder named in Latin-1): made valid here, so the status line shows it.
std::string loader_error() {
  const char* error = dlerror();
  return error != nullptr ? decode_utf8_lossy(error) : "unknown error";
}

// Fills the slots of a table from one library, until the first symbol that
// is missing; that one's error is kept.
struct SymbolReader {
  void* library = nullptr;
  std::string error;

  template <typename Function>
  void operator()(const char* name, Function& slot) {
    if (!error.empty()) return;
    dlerror();
    void* address = dlsym(library, name);
    if (address == nullptr) {
      error = loader_error();
      return;
    }
    slot = reinterpret_cast<Function>(address);
  }
};

// Whether `address` lies in a loaded file called `file`.
bool defined_in(void* address, std::string_view file) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  const std::string_view path(info.dli_fname);
  return path == file || (path.ends_with(file) && path[path.size() - file.size() - 1] == '/');
}

std::once_flag set_up;
// Written once under set_up and never freed: nothing of it is torn down at
// exit while a fetch thread may still read it.
HttpLibrary loaded{};
const std::string* failure = nullptr;

std::string set_up_library() {
  auto opened = open_http_library(curl_soname, ssl_soname);
  if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
  loaded = std::get<HttpLibrary>(opened);
  // OpenSSL's clean-up at exit would free its state under a fetch thread
  // that is still inside it (nobody waits for one); started first without
  // it, OpenSSL keeps to that when libcurl starts it again.
  if (loaded.init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 0) return "OPENSSL_init_crypto failed";
  // libcurl looks for SSLKEYLOGFILE here and finds none: prepare_http_client
  // removed it from the environment before any thread existed.
  const CURLcode code = loaded.global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) return "curl_global_init: " + decode_utf8_lossy(loaded.easy_strerror(code));
  return {};
}

}  // namespace

std::variant<HttpLibrary, std::string> open_http_library(const char* curl_file, const char* ssl_file) {
  // Local: libcurl's dependencies stay out of the program's symbol scope.
  void* curl = dlopen(curl_file, RTLD_NOW | RTLD_LOCAL);
  if (curl == nullptr) return loader_error();
  HttpLibrary table{};
  SymbolReader from_curl{curl, {}};
  from_curl("curl_global_init", table.global_init);
  from_curl("curl_easy_init", table.easy_init);
  from_curl("curl_easy_cleanup", table.easy_cleanup);
  from_curl("curl_easy_setopt", table.easy_setopt);
  from_curl("curl_easy_perform", table.easy_perform);
  from_curl("curl_easy_getinfo", table.easy_getinfo);
  from_curl("curl_easy_strerror", table.easy_strerror);
  from_curl("curl_url", table.url);
  from_curl("curl_url_cleanup", table.url_cleanup);
  from_curl("curl_url_set", table.url_set);
  from_curl("curl_url_get", table.url_get);
  from_curl("curl_url_strerror", table.url_strerror);
  from_curl("curl_free", table.free);
  if (!from_curl.error.empty()) return from_curl.error;

  // The TLS contexts that libcurl shows the request are its OpenSSL's, so
  // the functions must come from the very copy it loaded: they are looked up
  // among libcurl's own dependencies (libssl, and libcrypto through it), and
  // one of them must be found in `ssl_file`.
  SymbolReader from_ssl{curl, {}};
  from_ssl("SSL_CTX_set_ex_data", table.ctx_set_ex_data);
  if (!from_ssl.error.empty() || !defined_in(reinterpret_cast<void*>(table.ctx_set_ex_data), ssl_file)) {
    return std::string(curl_file) + " does not use " + ssl_file;
  }
  from_ssl("OPENSSL_init_crypto", table.init_crypto);
  from_ssl("CRYPTO_get_ex_new_index", table.get_ex_new_index);
  from_ssl("SSL_CTX_get_ex_data", table.ctx_get_ex_data);
  from_ssl("SSL_CTX_set_keylog_callback", table.ctx_set_keylog_callback);
  from_ssl("SSL_CTX_set_info_callback", table.ctx_set_info_callback);
  from_ssl("SSL_get_SSL_CTX", table.get_ssl_ctx);
  if (!from_ssl.error.empty()) return from_ssl.error;
  return table;
}

HttpLibraryLoad load_http_library() {
  std::call_once(set_up, [] {
    std::string error = set_up_library();
    if (!error.empty()) failure = new std::string(std::string(http_library_unavailable) + error);
  });
  if (failure != nullptr) return std::string_view(*failure);
  return &loaded;
}
