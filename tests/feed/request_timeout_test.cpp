// The request failures that only show when the overall 10 s limit runs out.
// Each case is its own shard, so CTest runs them side by side.

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "feed/sheet_request.h"
#include "feed/sheet_server_process.h"

namespace {

using test_support::SheetServer;

std::string error_of(const DownloadResult& result) {
  if (std::holds_alternative<std::string>(result)) {
    ADD_FAILURE() << "expected an error, got a body";
    return {};
  }
  return std::get<DownloadError>(result).message;
}

std::string fetch(const std::string& url) {
  prepare_http_client();
  return error_of(download_text(url, test_support::read_whole_file(test_support::pki_file("ca.pem"))));
}

// The error text of a fetch of `url` starts with the URL and then `kind`.
void expect_error_starts_with(const std::string& url, const std::string& kind) {
  const std::string text = fetch(url);
  EXPECT_EQ(text.rfind(url + ": " + kind, 0), 0u) << text;
}

TEST(SheetRequestTimeout, BodyTooSlowForTheLimitTimesOutReading) {
  const SheetServer server;
  EXPECT_EQ(fetch(server.url("/slowbody")), "timed out reading response");
}

TEST(SheetRequestTimeout, RequestNeverAnsweredIsNetworkError) {
  const SheetServer server;
  expect_error_starts_with(server.url("/stall"), "Network Error: ");
}

// TCP stands but the server never speaks TLS: curl reports a timeout, not a
// refused handshake.
TEST(SheetRequestTimeout, HandshakeNeverAnsweredIsNetworkError) {
  const SheetServer server("server", {"--raw-stall"});
  expect_error_starts_with(server.url("/xrt/flcsv/0/day"), "Network Error: ");
}

TEST(SheetRequestTimeout, ConnectionNeverAcceptedIsConnectionFailed) {
  const SheetServer server("server", {"--no-accept"});
  expect_error_starts_with(server.url("/xrt/flcsv/0/day"), "Connection Failed: Connect error: ");
}

// Each answer of the chain comes within 3 s, the four together after 12 s:
// the 10 s hold for the whole request, redirects included.
TEST(SheetRequestTimeout, RedirectChainSharesOneTimeLimit) {
  const SheetServer server;
  expect_error_starts_with(server.url("/slow-redirect/4"), "Network Error: ");
}

// The first server answers with a redirect to a second one that never accepts
// the connection: the failure is the last connection's, not the first's.
TEST(SheetRequestTimeout, RedirectToAConnectionNeverAcceptedIsConnectionFailed) {
  const SheetServer never_accepts("server", {"--no-accept"});
  const SheetServer server;
  expect_error_starts_with(
      server.url("/redirect-to/" + std::to_string(never_accepts.port) + "/xrt/flcsv/0/day"),
      "Connection Failed: Connect error: ");
}

}  // namespace
