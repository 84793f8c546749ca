// The rate sheet GET over libcurl. The code here only runs transfers and
// writes down what each one did (TransferReport); request_error_text decides
// what that means. libcurl and OpenSSL are called through the table of
// http_library.h, which the first request loads.
//
// Redirects are followed here, one transfer with a fresh handle per answer,
// rather than by libcurl: libcurl would follow any 3xx answer that carries a
// Location (a 399 too), and what a failed transfer reports, such as whether
// its connection stood, must be the last transfer's and not left over from
// the answer before. The header callback stops a transfer at the end of a
// head that is not read on (a redirect, a status of 400 or above), so no such
// body is ever read.

#include "feed/sheet_request.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/ascii_text.h"
#include "core/unicode.h"
#include "feed/http_library.h"
#include "feed/request_error_text.h"

namespace {

constexpr std::chrono::seconds overall_timeout{10};
constexpr long connect_timeout_seconds = 30;
constexpr const char* user_agent = "Mozilla/5.0 vessarin";
constexpr const char* key_log_variable = "SSLKEYLOGFILE";

// Windows' C runtime has _putenv_s, which also changes the process
// environment libcurl reads there, in place of unsetenv.
void unset_variable(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

std::once_flag http_client_prepared;

struct EasyDeleter {
  const HttpLibrary* http = nullptr;
  void operator()(CURL* easy) const { http->easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct UrlDeleter {
  const HttpLibrary* http = nullptr;
  void operator()(CURLU* url) const { http->url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
  const HttpLibrary& http;
  char* text = nullptr;
  explicit CurlText(const HttpLibrary& library) : http(library) {}
  CurlText(const CurlText&) = delete;
  CurlText& operator=(const CurlText&) = delete;
  ~CurlText() { http.free(text); }
};

// What the callbacks of one transfer write to.
struct Transfer {
  const HttpLibrary* http = nullptr;
  CURL* easy = nullptr;
  TransferReport* report = nullptr;
  std::string* body = nullptr;
  std::string location;        // the Location header of the current head
  std::size_t head_bytes = 0;  // the head lines so far, interim heads included
};

std::string_view trim_ascii_space(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  TransferReport& report = *transfer.report;
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  // Lines after a complete head are trailers of a chunked body, not head.
  if (report.head != HeadProgress::complete) {
    transfer.head_bytes += length;
    if (transfer.head_bytes > head_limit) {
      report.head_too_big = true;
      return 0;
    }
  }
  if (starts_with_ignoring_ascii_case(line, "http/")) {
    report.head = HeadProgress::open;
    transfer.location.clear();
    return length;
  }
  if (report.head != HeadProgress::open) return length;
  constexpr std::string_view location_name = "location:";
  if (starts_with_ignoring_ascii_case(line, location_name)) {
    transfer.location = trim_ascii_space(line.substr(location_name.size()));
  }
  if (!trim_ascii_space(line).empty()) return length;

  long status = 0;
  transfer.http->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) {
    report.head = HeadProgress::none;  // an interim answer; the real one follows
    return length;
  }
  report.head = HeadProgress::complete;
  report.status = status;
  if (is_redirect(status, !transfer.location.empty()) || status >= 400) return 0;
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (length > body_limit - transfer.body->size()) {
    transfer.report->body_too_big = true;
    return 0;
  }
  transfer.body->append(data, length);
  return length;
}

// The TLS context's slot that points at the report of its transfer.
int report_slot(const HttpLibrary& http) {
  static const int slot =
      http.get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}

void on_tls_event(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_ALERT) == 0 || (where & SSL_CB_READ) == 0) return;
  if ((value >> 8) != SSL3_AL_FATAL) return;  // the alert's level; only fatal alerts refuse
  // A handshake runs inside the library, so it is loaded by now.
  const auto* http = std::get<const HttpLibrary*>(load_http_library());
  auto* report =
      static_cast<TransferReport*>(http->ctx_get_ex_data(http->get_ssl_ctx(ssl), report_slot(*http)));
  if (report != nullptr) report->tls_alert = true;
}

// libcurl makes a TLS context per connection and shows it here before the
// handshake.
CURLcode on_tls_context(CURL* /*easy*/, void* tls_context, void* user) {
  auto* context = static_cast<SSL_CTX*>(tls_context);
  auto& transfer = *static_cast<Transfer*>(user);
  const HttpLibrary& http = *transfer.http;
  // libcurl sets a key-log callback when SSLKEYLOGFILE named a file at its
  // start; the secrets of our connections are never written anywhere.
  http.ctx_set_keylog_callback(context, nullptr);
  http.ctx_set_ex_data(context, report_slot(http), transfer.report);
  http.ctx_set_info_callback(context, on_tls_event);
  return CURLE_OK;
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

ClientResult client_result(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return ClientResult::ok;
    case CURLE_URL_MALFORMAT:
      return ClientResult::bad_url;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ClientResult::unsupported_protocol;
    case CURLE_COULDNT_RESOLVE_HOST:
      return ClientResult::resolve_failed;
    case CURLE_COULDNT_CONNECT:
      return ClientResult::connect_failed;
    case CURLE_OPERATION_TIMEDOUT:
      return ClientResult::timed_out;
    case CURLE_WEIRD_SERVER_REPLY:
      return ClientResult::weird_reply;
    case CURLE_OUT_OF_MEMORY:
      return ClientResult::out_of_memory;
    case CURLE_WRITE_ERROR:  // only our callbacks refuse data
      return ClientResult::stopped;
    default:
      return is_tls_failure(code) ? ClientResult::tls_failed : ClientResult::other;
  }
}

// "host:port" of `url` as the resolver is asked for it; empty when the URL
// does not parse.
std::string host_and_port(const HttpLibrary& http, const std::string& url) {
  const UrlHandle parsed(http.url(), {&http});
  if (!parsed || http.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  CurlText host(http);
  CurlText port(http);
  if (http.url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK ||
      http.url_get(parsed.get(), CURLUPART_PORT, &port.text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
    return {};
  }
  return std::string(host.text) + ":" + port.text;
}

// The absolute URL that `location` names, read relative to `base` and
// without user information, or how the redirect fails: a scheme other than
// https, or the URL parser's description of why it cannot be read.
struct ResolvedLocation {
  std::optional<std::string> url;
  ClientResult failure = ClientResult::ok;
  std::string error;
};

ResolvedLocation resolve_location(const HttpLibrary& http, const std::string& base,
                                  const std::string& location) {
  // Refused here rather than by the next transfer: the URL parser cannot
  // read a scheme without "//" after it and would call it a bad URL.
  if (leaves_https(location)) {
    return {
        std::nullopt, ClientResult::unsupported_protocol,
        decode_utf8_lossy("redirect to " + location + ": " + http.url_strerror(CURLUE_UNSUPPORTED_SCHEME))};
  }
  const auto unreadable = [&http, &location](CURLUcode code) {
    return ResolvedLocation{std::nullopt, ClientResult::bad_url,
                            decode_utf8_lossy("redirect to " + location + ": " + http.url_strerror(code))};
  };
  const UrlHandle parsed(http.url(), {&http});
  if (!parsed) return unreadable(CURLUE_OUT_OF_MEMORY);
  CURLUcode code = http.url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0);
  if (code == CURLUE_OK) {
    code = http.url_set(parsed.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE);
  }
  // User information in the target would go out as an Authorization header,
  // and the request sends no header beyond its three. Dropped, it also stays
  // out of the URL that an error text names.
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    if (code == CURLUE_OK) code = http.url_set(parsed.get(), part, nullptr, 0);
  }
  CurlText url(http);
  if (code == CURLUE_OK) code = http.url_get(parsed.get(), CURLUPART_URL, &url.text, 0);
  if (code != CURLUE_OK) return unreadable(code);
  return {std::string(url.text), ClientResult::ok, {}};
}

void configure(CURL* easy, const std::string& url, std::string_view ca_pem, bool first, long timeout_ms,
               Transfer& transfer, char* error_buffer) {
  const auto set = transfer.http->easy_setopt;
  set(easy, CURLOPT_ERRORBUFFER, error_buffer);
  set(easy, CURLOPT_NOSIGNAL, 1L);
  set(easy, CURLOPT_URL, url.c_str());
  set(easy, CURLOPT_HTTPGET, 1L);
  set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(easy, CURLOPT_USERAGENT, user_agent);
  set(easy, CURLOPT_TIMEOUT_MS, timeout_ms);
  set(easy, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
  // Never let a redirect take the request off TLS.
  set(easy, CURLOPT_PROTOCOLS_STR, first ? "http,https" : "https");
  // An empty proxy overrides the proxy variables of the environment.
  set(easy, CURLOPT_PROXY, "");

  // Only the given roots: clearing the file and directory stops curl from
  // falling back to the system store it was built with.
  curl_blob roots{const_cast<char*>(ca_pem.data()), ca_pem.size(), CURL_BLOB_COPY};
  set(easy, CURLOPT_CAINFO_BLOB, &roots);
  set(easy, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  set(easy, CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
  set(easy, CURLOPT_SSL_CTX_DATA, &transfer);

  // The size limit lives in the write callback rather than in curl's file size
  // check: that check fires on the Content-Length header, before the status
  // of a failed answer could be reported.
  set(easy, CURLOPT_HEADERFUNCTION, on_header);
  set(easy, CURLOPT_HEADERDATA, &transfer);
  set(easy, CURLOPT_WRITEFUNCTION, on_body);
  set(easy, CURLOPT_WRITEDATA, &transfer);
}

// One transfer of `url` within `timeout_ms`, written down in `report`; the
// body of a final answer goes to `body`. Returns the Location of its head.
std::string run_transfer(const HttpLibrary& http, const std::string& url, std::string_view ca_pem, bool first,
                         long timeout_ms, TransferReport& report, std::string& body) {
  const EasyHandle easy(http.easy_init(), {&http});
  if (!easy) {
    report.result = ClientResult::other;
    report.client_message = decode_utf8_lossy(http.easy_strerror(CURLE_FAILED_INIT));
    return {};
  }
  Transfer transfer{&http, easy.get(), &report, &body, {}, 0};
  char error_buffer[CURL_ERROR_SIZE] = {};
  configure(easy.get(), url, ca_pem, first, timeout_ms, transfer, error_buffer);

  const CURLcode code = http.easy_perform(easy.get());
  report.result = client_result(code);
  // curl's messages quote host names and paths as given: made valid UTF-8 here.
  report.client_message =
      decode_utf8_lossy(error_buffer[0] != '\0' ? error_buffer : http.easy_strerror(code));
  // curl learns its local port once the TCP connection stands, whatever
  // happens to TLS afterwards. The handle is this transfer's own, so the
  // port cannot be an earlier connection's.
  long local_port = 0;
  http.easy_getinfo(easy.get(), CURLINFO_LOCAL_PORT, &local_port);
  report.connected = local_port != 0;
  return transfer.location;
}

long milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // 0 would mean no limit at all to curl.
  return left.count() > 0 ? static_cast<long>(left.count()) : 1L;
}

// The record of a request whose next transfer asks for `url`.
TransferReport next_transfer(const HttpLibrary& http, const TransferReport& before, const std::string& url) {
  TransferReport report;
  report.first_url = before.first_url;
  report.redirects = before.redirects;
  report.final_url = url;
  report.final_host_port = host_and_port(http, url);
  return report;
}

}  // namespace

void prepare_http_client() {
  std::call_once(http_client_prepared, [] {
    // libcurl opens the file that SSLKEYLOGFILE names while it sets up TLS
    // for the process, to write every connection's secrets into it. That
    // happens on the first fetch thread, when other threads may read the
    // environment, so the variable goes now, for the rest of the run: the
    // program starts no other program that could want it.
    if (std::getenv(key_log_variable) != nullptr) unset_variable(key_log_variable);
  });
}

namespace {

// Static initialisation runs before main, while the process has no other
// thread: no thread of the window system, the toolkit, the font search or a
// fetch can read the environment while it changes.
[[maybe_unused]] const bool http_client_prepared_at_start = [] {
  prepare_http_client();
  return true;
}();

}  // namespace

DownloadResult download_text(const std::string& url, std::string_view ca_pem) {
  wait_while_http_library_held();
  const HttpLibraryLoad library = load_http_library();
  if (const auto* unavailable = std::get_if<std::string_view>(&library))
    return DownloadError{std::string(*unavailable)};
  const HttpLibrary& http = *std::get<const HttpLibrary*>(library);

  const auto deadline = std::chrono::steady_clock::now() + overall_timeout;
  TransferReport report;
  report.first_url = url;
  report = next_transfer(http, report, url);
  std::string body;
  for (;;) {
    const std::string location = run_transfer(http, report.final_url, ca_pem, report.redirects == 0,
                                              milliseconds_until(deadline), report, body);
    if (report.head != HeadProgress::complete || !is_redirect(report.status, !location.empty())) break;
    if (report.redirects + 1 >= redirect_limit) {
      report.redirect_limit_reached = true;
      break;
    }
    const ResolvedLocation target = resolve_location(http, report.final_url, location);
    if (!target.url) {
      // The target fails as a transfer that never began: no head, no
      // connection.
      TransferReport refused = next_transfer(http, report, report.final_url);
      refused.result = target.failure;
      refused.client_message = target.error;
      report = std::move(refused);
      break;
    }
    ++report.redirects;
    report = next_transfer(http, report, *target.url);
  }
  if (std::optional<std::string> error = request_error_text(report)) return DownloadError{std::move(*error)};
  return decode_utf8_lossy(body);
}
