// The rate sheet request against the scripted HTTPS server on loopback: what
// comes back as text, and the exact error text of each failure that loopback
// can produce quickly. The ones that wait for the 10 s limit are in
// request_timeout_test.cpp.

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "feed/sheet_request.h"
#include "feed/sheet_server_process.h"

namespace {

using test_support::ScopedEnvironment;
using test_support::SheetServer;

constexpr std::size_t body_limit = 10'485'760;
constexpr std::size_t head_limit = 307'200;
constexpr const char* too_big_text = "response body is too big to read as text (more than 10485760 bytes)";

std::string body_of(const DownloadResult& result) {
  if (const auto* error = std::get_if<DownloadError>(&result)) {
    ADD_FAILURE() << "expected a body, got the error: " << error->message;
    return {};
  }
  return std::get<std::string>(result);
}

std::string error_of(const DownloadResult& result) {
  if (std::holds_alternative<std::string>(result)) {
    ADD_FAILURE() << "expected an error, got a body of " << std::get<std::string>(result).size() << " bytes";
    return {};
  }
  return std::get<DownloadError>(result).message;
}

// `text` with every byte but the unreserved ones percent-encoded, to carry a
// Location in the query of /redirect-location.
std::string percent_encoded(const std::string& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((std::isalnum(byte) != 0) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0xF];
    }
  }
  return encoded;
}

// A loopback port that nothing listens on (it was free a moment ago).
int unused_port() {
  const int port = test_support::unused_loopback_port();
  EXPECT_NE(port, 0) << "no free loopback port";
  return port;
}

#ifndef _WIN32
// Runs request_probe on `url` through a shell command with `prefix` in front
// (environment settings, unshare) and returns what it printed.
std::string probe_output(const std::string& prefix, const std::string& url) {
  const std::string command =
      prefix + " '" + TESSAVO_REQUEST_PROBE + "' '" + url + "' '" + test_support::pki_file("ca.pem") + "'";
  FILE* probe = popen(command.c_str(), "r");
  if (probe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, probe) != nullptr) output += buffer;
  EXPECT_EQ(pclose(probe), 0) << output;
  return output;
}
#endif

class SheetRequest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prepare_http_client();
    server = std::make_unique<SheetServer>();
    test_ca = test_support::read_whole_file(test_support::pki_file("ca.pem"));
    sheet = test_support::read_fixture("rate_sheet_19.csv");
  }
  static void TearDownTestSuite() { server.reset(); }

  static DownloadResult get(const std::string& path) { return download_text(server->url(path), test_ca); }

  // The path of an answer that redirects to `location`, written as it is.
  static std::string redirect_to(const std::string& location) {
    return "/redirect-location?to=" + percent_encoded(location);
  }

  // How many body bytes the server got out for the last request, once it ended.
  static long last_body_bytes_sent() { return std::stol(body_of(get("/control/last-sent"))); }

  static inline std::unique_ptr<SheetServer> server;
  static inline std::string test_ca;
  static inline std::string sheet;
};

TEST_F(SheetRequest, ReturnsTheSheetAfterUpToFourRedirects) {
  for (const char* path : {"/sheet", "/redirect/1/sheet", "/redirect/4/sheet", "/redirect-relative"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(body_of(get(path)), sheet);
  }
}

TEST_F(SheetRequest, SendsAPlainHttp11GetWithThreeHeaders) {
  EXPECT_EQ(body_of(get("/echo")),
            "GET /echo HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server->port) +
                "\r\n"
                "User-Agent: Mozilla/5.0 vessarin\r\n"
                "Accept: */*\r\n");
}

// User information in a Location would go out as an Authorization header;
// it is dropped, also from the URL that a status error names.
TEST_F(SheetRequest, RedirectTargetsUserInformationIsNeverSent) {
  const std::string host = "127.0.0.1:" + std::to_string(server->port);
  const std::string three_headers = "GET /echo HTTP/1.1\r\nHost: " + host +
                                    "\r\n"
                                    "User-Agent: Mozilla/5.0 vessarin\r\n"
                                    "Accept: */*\r\n";
  for (const char* user_information : {"user:secret@", "user@", ":secret@", "@", "us%40er:se%3Acret@"}) {
    SCOPED_TRACE(user_information);
    EXPECT_EQ(body_of(get(redirect_to("https://" + std::string(user_information) + host + "/echo"))),
              three_headers);
  }
  EXPECT_EQ(body_of(get(redirect_to("//user:secret@" + host + "/echo"))), three_headers) << "scheme-relative";
  const std::string first = redirect_to("https://user:secret@" + host + "/status/500?size=0");
  EXPECT_EQ(
      error_of(get(first)),
      "https://" + host + "/status/500?size=0: status code 500 (redirected from " + server->url(first) + ")");
}

TEST_F(SheetRequest, ReturnsAnySuccessfulBodyAsUtf8Text) {
  struct Case {
    const char* path;
    std::string body;
  };
  const Case cases[] = {
      {"/html",
       "<!DOCTYPE html>\n<html><head><title>Maintenance</title></head>"
       "<body><p>Service unavailable.</p></body></html>\n"},
      {"/empty204", ""},
      {"/badutf8", "USD,\xEF\xBF\xBD,32.42500\r\n"},  // 0xFF became U+FFFD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(body_of(get(c.path)), c.body);
  }
}

TEST_F(SheetRequest, StatusErrorNamesTheFinalUrlWithoutReadingTheBody) {
  const std::string base = server->base_url();
  struct Case {
    const char* path;
    std::string text;
  };
  const Case cases[] = {
      {"/status/404", base + "/status/404: status code 404"},
      {"/redirect/4/status/503",
       base + "/status/503: status code 503 (redirected from " + base + "/redirect/4/status/503)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of(get(c.path)), c.text);
    // Each of these answers carries 50 MiB. A client that read the body would
    // take at least the 10 MiB limit off the server before giving up; one
    // that stops at the head leaves it stuck at its socket buffers.
    EXPECT_LT(last_body_bytes_sent(), 8L * 1024 * 1024);
  }
}

// Only 300 to 398 with a Location are redirects: a 399 with a Location is a
// final answer whose body is the text.
TEST_F(SheetRequest, A399IsAFinalAnswerEvenWithALocation) {
  EXPECT_EQ(body_of(get("/status-location/399")), sheet);
  const std::string base = server->base_url();
  EXPECT_EQ(error_of(get("/status-location/398")),
            base + "/status/500: status code 500 (redirected from " + base + "/status-location/398)");
}

TEST_F(SheetRequest, FifthRedirectAndRedirectsOffTlsFail) {
  const std::string base = server->base_url();
  EXPECT_EQ(error_of(get("/redirect/5/sheet")),
            base + "/redirect/5/sheet: Too Many Redirects: reached max redirects (5)");
  const std::string off_tls = error_of(get("/redirect-http"));
  EXPECT_EQ(off_tls.rfind(base + "/redirect-http: Unknown Scheme: ", 0), 0u) << off_tls;
}

// Every scheme but https is refused alike, whether or not "//" follows it.
TEST_F(SheetRequest, RedirectsToAnySchemeButHttpsAreUnknownScheme) {
  for (const char* location :
       {"mailto:someone@example.com", "data:text/plain,USD", "about:blank", "urn:isbn:0451450523",
        "javascript:alert(1)", "tel:+886-2-2349-3456", "ftp://127.0.0.1/sheet", "http://127.0.0.1/sheet",
        "c:/sheet", "x-custom+scheme.1:sheet"}) {
    SCOPED_TRACE(location);
    const std::string url = server->url(redirect_to(location));
    const std::string text = error_of(download_text(url, test_ca));
    EXPECT_EQ(text.rfind(url + ": Unknown Scheme: ", 0), 0u) << text;
  }
  // A scheme named in any case is the same scheme.
  EXPECT_EQ(body_of(get(redirect_to("HTTPS://127.0.0.1:" + std::to_string(server->port) + "/sheet"))), sheet);
}

TEST_F(SheetRequest, AcceptsExactlyTenMebibytesWithOrWithoutLength) {
  for (const char* chunked : {"0", "1"}) {
    SCOPED_TRACE(std::string("chunked=") + chunked);
    const std::string query = std::string("?chunked=") + chunked;
    EXPECT_EQ(body_of(get("/bytes/" + std::to_string(body_limit) + query)).size(), body_limit);
    EXPECT_EQ(error_of(get("/bytes/" + std::to_string(body_limit + 1) + query)), too_big_text);
  }
}

TEST_F(SheetRequest, MalformedResponseHeadsAreTransportErrors) {
  const std::string base = server->base_url();
  struct Case {
    const char* path;
    std::string prefix;
  };
  // The client calls a 300 KB line "out of memory"; it is a malformed head,
  // and so are ten thousand ordinary lines, past the limit in total.
  const Case cases[] = {
      {"/badstatus", base + "/badstatus: Bad Status: "},
      {"/badheader", base + "/badheader: Bad Header: "},
      {"/longstatus", base + "/longstatus: Bad Status: status line too long"},
      {"/longheader", base + "/longheader: Bad Header: header line too long"},
      {"/manyheaders/350038", base + "/manyheaders/350038: Bad Header: response headers too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string text = error_of(get(c.path));
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
  }
}

TEST_F(SheetRequest, ReadsAHeadOfUpTo300KibInAll) {
  const std::string at_limit = "/manyheaders/" + std::to_string(head_limit);
  const std::string past_limit = "/manyheaders/" + std::to_string(head_limit + 1);
  EXPECT_EQ(body_of(get(at_limit)), "");
  EXPECT_EQ(error_of(get(past_limit)), server->url(past_limit) + ": Bad Header: response headers too large");
}

TEST_F(SheetRequest, IgnoresProxiesOfTheEnvironment) {
  const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(unused_port());
  ScopedEnvironment https_lower("https_proxy", dead_proxy);
  ScopedEnvironment https_upper("HTTPS_PROXY", dead_proxy);
  ScopedEnvironment all_upper("ALL_PROXY", dead_proxy);
  ScopedEnvironment all_lower("all_proxy", dead_proxy);
  ScopedEnvironment no_proxy_lower("no_proxy", std::nullopt);
  ScopedEnvironment no_proxy_upper("NO_PROXY", std::nullopt);
  EXPECT_EQ(body_of(get("/sheet")), sheet);
}

TEST_F(SheetRequest, RefusedConnectionIsConnectionFailed) {
  const std::string url = "https://127.0.0.1:" + std::to_string(unused_port()) + "/xrt/flcsv/0/day";
  const std::string text = error_of(download_text(url, test_ca));
  EXPECT_EQ(text.rfind(url + ": Connection Failed: Connect error: ", 0), 0u) << text;
}

TEST_F(SheetRequest, UnusableUrlsFailBeforeConnecting) {
  struct Case {
    std::string url;
    std::string kind;
  };
  const Case cases[] = {
      {"https://[::1/xrt/flcsv/0/day", "Bad URL"},
      {"ftp://127.0.0.1:" + std::to_string(server->port) + "/sheet", "Unknown Scheme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string text = error_of(download_text(c.url, test_ca));
    EXPECT_EQ(text.rfind(c.url + ": " + c.kind + ": ", 0), 0u) << text;
  }
}

// Certificates that must not verify: another name, and another CA. For the
// latter the OpenSSL default locations are pointed at that CA, so a request
// that fell back to them instead of the given roots would succeed.
TEST(SheetRequestTls, CertificatesOutsideTheGivenRootsFailTheHandshake) {
  const std::string test_ca = test_support::read_whole_file(test_support::pki_file("ca.pem"));
  ScopedEnvironment cert_file("SSL_CERT_FILE", test_support::pki_file("other-ca.pem"));
  ScopedEnvironment cert_dir("SSL_CERT_DIR", test_support::environment("TESSAVO_TEST_PKI"));
  for (const char* certificate : {"wrong-host", "untrusted"}) {
    SCOPED_TRACE(certificate);
    const SheetServer server(certificate);
    const std::string url = server.url("/sheet");
    const std::string text = error_of(download_text(url, test_ca));
    EXPECT_EQ(text.rfind(url + ": Connection Failed: tls connection init failed: ", 0), 0u) << text;
  }
}

// A server that wants a client certificate refuses us: under TLS 1.2 within
// the handshake, under 1.3 by an alert after it. Both read as a refused
// handshake.
TEST(SheetRequestTls, ClientCertificateDemandIsARefusedHandshakeUnderTls12And13) {
  const std::string test_ca = test_support::read_whole_file(test_support::pki_file("ca.pem"));
  for (const char* version : {"1.2", "1.3"}) {
    SCOPED_TRACE(version);
    const SheetServer server("server", {"--demand-client-cert", version});
    const std::string url = server.url("/sheet");
    const std::string text = error_of(download_text(url, test_ca));
    EXPECT_EQ(text.rfind(url + ": Connection Failed: tls connection init failed: ", 0), 0u) << text;
  }
}

#ifndef _WIN32
// The cases below start request_probe through a POSIX shell (environment
// prefixes, unshare); the Windows build leaves them out.

// libcurl would open the file SSLKEYLOGFILE names and write each connection's
// secrets to it; a process of its own starts with the variable set.
TEST(SheetRequestTls, SslKeyLogFileGetsNoFile) {
  const SheetServer server;
  const std::string key_log = testing::TempDir() + "tessavo_key_log_" +
                              std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                              std::to_string(getpid());
  std::remove(key_log.c_str());
  const std::string output = probe_output("SSLKEYLOGFILE='" + key_log + "'", server.url("/sheet"));
  EXPECT_EQ(output.rfind("body ", 0), 0u) << output;
  FILE* file = std::fopen(key_log.c_str(), "r");
  EXPECT_EQ(file, nullptr) << key_log << " was written";
  if (file != nullptr) {
    std::fclose(file);
    std::remove(key_log.c_str());
  }
}

// The file the dynamic loader opens for `soname`, from its cache.
std::string loader_path(const std::string& soname) {
  FILE* cache = popen("ldconfig -p", "r");
  if (cache == nullptr) return {};
  std::string path;
  char line[1024];
  while (std::fgets(line, sizeof line, cache) != nullptr) {
    const std::string text(line);
    const auto arrow = text.find(" => ");
    if (path.empty() && text.find(soname + " ") != std::string::npos && arrow != std::string::npos) {
      path = text.substr(arrow + 4, text.find_last_not_of("\r\n") - arrow - 3);
    }
  }
  pclose(cache);
  return path;
}

// The probe in a mount namespace of its own, where the file of libcurl.so.4
// reads as empty: the request fails with a text instead of the process.
TEST(SheetRequestLibrary, AnUnloadableLibcurlIsAFailureText) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "unshare -m is not allowed here";
  }
  const std::string library = loader_path("libcurl.so.4");
  ASSERT_FALSE(library.empty()) << "ldconfig -p names no libcurl.so.4";
  const SheetServer server;
  const std::string output =
      probe_output("unshare -m sh -c 'mount --bind /dev/null " + library + " && exec \"$0\" \"$@\"'",
                   server.url("/sheet"));
  EXPECT_EQ(output.rfind("error HTTPS client unavailable: " + library + ": ", 0), 0u) << output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line of error text";
}

// Run in a network namespace of its own, so the lookup cannot leave the machine.
TEST(SheetRequestDns, UnresolvableHostIsDnsFailed) {
  if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "unshare -n is not allowed here; the lookup would leave the machine";
  }
  const std::string output = probe_output("unshare -n", "https://no-such-host.invalid/xrt/flcsv/0/day");
  EXPECT_EQ(output.rfind("error https://no-such-host.invalid/xrt/flcsv/0/day: Dns Failed: "
                         "resolve dns name 'no-such-host.invalid:443': ",
                         0),
            0u)
      << output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line of error text";
}
#endif

TEST(RateSource, LoopbackBuildAsksTheTestHostAndTrustsOnlyTheTestCa) {
  EXPECT_EQ(rate_sheet_url(),
            "https://127.0.0.1:" + test_support::environment("TESSAVO_TEST_RATE_PORT") + "/xrt/flcsv/0/day");
  EXPECT_EQ(builtin_root_certificates(), test_support::read_whole_file(test_support::pki_file("ca.pem")));
}

}  // namespace
