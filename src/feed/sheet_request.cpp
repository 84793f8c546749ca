// The rate sheet GET over libcurl. Every call builds its own easy handle, so
// nothing but curl's process-wide setup outlives a fetch.
//
// curl reports a failure as one result code for the whole transfer; which of
// the three error texts it becomes depends on how far the exchange got. The
// header callback follows that progress: it sees every response head, knows
// when the head of the final (not redirected) response is complete, and stops
// the transfer there when the status is 400 or above, so such a body is never
// read.

#include "feed/sheet_request.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "core/unicode.h"

namespace {

constexpr long overall_timeout_seconds = 10;
constexpr long connect_timeout_seconds = 30;
// A fifth redirect answer fails, so curl may follow four.
constexpr long redirect_limit = 5;
constexpr std::size_t body_limit = 10'485'760;
constexpr const char* user_agent = "Mozilla/5.0 vessarin";

std::once_flag http_client_prepared;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// What the callbacks learn while the transfer runs.
struct Exchange {
  CURL* easy = nullptr;
  std::string body;
  bool body_too_big = false;
  bool head_open = false;         // a status line arrived, its head is not complete
  bool location_seen = false;     // the open head carries a Location header
  bool redirect_pending = false;  // the last complete head is one curl follows
  bool final_head = false;        // the head of the final response is complete
  bool failed_status = false;     // stopped on a final status of 400 or above
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (starts_with_ignoring_case(line, "http/")) {
    exchange.head_open = true;
    exchange.location_seen = false;
    exchange.redirect_pending = false;
    return length;
  }
  if (!exchange.head_open) return length;
  if (line != "\r\n" && line != "\n") {
    if (starts_with_ignoring_case(line, "location:")) exchange.location_seen = true;
    return length;
  }

  exchange.head_open = false;
  long status = 0;
  curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return length;  // interim answer; the real one follows
  if (status >= 300 && status < 400 && status != 304 && exchange.location_seen) {
    exchange.redirect_pending = true;
    return length;
  }
  exchange.final_head = true;
  if (status >= 400) {
    exchange.failed_status = true;
    return 0;  // stop before the body
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  if (length > body_limit - exchange.body.size()) {
    exchange.body_too_big = true;
    return 0;
  }
  exchange.body.append(data, length);
  return length;
}

// curl's messages may carry line breaks; the status line shows one line.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string effective_url(CURL* easy, const std::string& fallback) {
  const char* url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
    return url;
  }
  return fallback;
}

// "host:port" of `url` as the resolver was asked for it.
std::string host_and_port(const std::string& url) {
  std::string result;
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return result;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      result = std::string(host) + ":" + port;
    }
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return result;
}

bool is_tls_failure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

struct TransportParts {
  const char* kind;
  std::string detail;
  std::string cause;
};

// Sorts a failure that came before the final response head into its kind.
TransportParts classify_transport(CURLcode code, CURL* easy, const Exchange& exchange, const std::string& url,
                                  const std::string& message) {
  // curl learns its local port once the TCP connection stands, whatever
  // happens to TLS afterwards; it is the one sign that the server answered
  // the connection.
  long local_port = 0;
  curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &local_port);
  const bool connected = local_port != 0;
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return {"Bad URL", message, ""};
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Either the scheme of a URL (the first, or a redirect's target) is not
      // allowed, or the server answered with something that is no HTTP/1.x
      // status line.
      if (exchange.redirect_pending || !connected) {
        return {"Unknown Scheme", message, ""};
      }
      return {"Bad Status", message, ""};
    case CURLE_COULDNT_RESOLVE_HOST:
      return {"Dns Failed", "resolve dns name '" + host_and_port(effective_url(easy, url)) + "'", message};
    case CURLE_COULDNT_CONNECT:
      return {"Connection Failed", "Connect error", message};
    case CURLE_TOO_MANY_REDIRECTS:
      return {"Too Many Redirects", "reached max redirects (" + std::to_string(redirect_limit) + ")", ""};
    case CURLE_WEIRD_SERVER_REPLY:
      return {exchange.head_open ? "Bad Header" : "Bad Status", message, ""};
    case CURLE_OPERATION_TIMEDOUT:
      // Time ran out before the TCP connection stood: the server did not
      // answer the connection. Once connected, a TLS handshake or a response
      // head that never comes is time running out on I/O.
      if (!connected) return {"Connection Failed", "Connect error", message};
      return {"Network Error", "", message};
    default:
      if (is_tls_failure(code)) return {"Connection Failed", "tls connection init failed", message};
      return {"Network Error", "", message};
  }
}

std::string status_error(CURL* easy, const std::string& url) {
  long status = 0;
  long redirects = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
  std::string text = effective_url(easy, url) + ": status code " + std::to_string(status);
  if (redirects > 0) text += " (redirected from " + url + ")";
  return text;
}

void configure(CURL* easy, const std::string& url, std::string_view ca_pem, Exchange& exchange,
               char* error_buffer) {
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, overall_timeout_seconds);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, redirect_limit - 1);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Never let a redirect take the request off TLS.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // An empty proxy overrides the proxy variables of the environment.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");

  // Only the given roots: clearing the file and directory stops curl from
  // falling back to the system store it was built with.
  curl_blob roots{const_cast<char*>(ca_pem.data()), ca_pem.size(), CURL_BLOB_COPY};
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

  // The size limit lives in the write callback rather than in curl's file size
  // check: that check fires on the Content-Length header, before the status
  // of a failed answer could be reported.
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
}

}  // namespace

void prepare_http_client() {
  std::call_once(http_client_prepared, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DownloadResult download_text(const std::string& url, std::string_view ca_pem) {
  prepare_http_client();
  EasyHandle easy(curl_easy_init());
  if (!easy) return DownloadError{url + ": Network Error: " + curl_easy_strerror(CURLE_FAILED_INIT)};

  Exchange exchange;
  exchange.easy = easy.get();
  char error_buffer[CURL_ERROR_SIZE] = {};
  configure(easy.get(), url, ca_pem, exchange, error_buffer);

  const CURLcode code = curl_easy_perform(easy.get());
  std::string message = one_line(error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code));

  if (exchange.failed_status) return DownloadError{status_error(easy.get(), url)};
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) return DownloadError{status_error(easy.get(), url)};
    return decode_utf8_lossy(exchange.body);
  }
  if (exchange.body_too_big) {
    return DownloadError{"response body is too big to read as text (more than " + std::to_string(body_limit) +
                         " bytes)"};
  }
  if (exchange.final_head) {
    if (code == CURLE_OPERATION_TIMEDOUT) return DownloadError{"timed out reading response"};
    return DownloadError{message};
  }

  const TransportParts parts = classify_transport(code, easy.get(), exchange, url, message);
  std::string text = url + ": " + parts.kind;
  if (!parts.detail.empty()) text += ": " + parts.detail;
  if (!parts.cause.empty()) text += ": " + parts.cause;
  return DownloadError{text};
}
