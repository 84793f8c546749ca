// Linux: a process that makes requests has none of libcurl, libssl and
// libcrypto mapped before its first request, which loads them and works.
// A program of its own, so that no other test has loaded them first.

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "feed/process_libraries.h"
#include "feed/sheet_request.h"
#include "feed/sheet_server_process.h"

namespace {

constexpr const char* http_libraries[] = {"libcurl.so", "libssl.so", "libcrypto.so"};

TEST(HttpLibrary, IsLoadedByTheFirstRequestAndNotBefore) {
  prepare_http_client();
  const test_support::SheetServer server;
  for (const char* library : http_libraries) {
    EXPECT_FALSE(test_support::library_mapped(library)) << library << " is mapped before the first request";
  }

  const DownloadResult result =
      download_text(server.url("/sheet"), test_support::read_whole_file(test_support::pki_file("ca.pem")));
  if (const auto* error = std::get_if<DownloadError>(&result)) FAIL() << error->message;
  EXPECT_EQ(std::get<std::string>(result), test_support::read_fixture("rate_sheet_19.csv"));
  for (const char* library : http_libraries) {
    EXPECT_TRUE(test_support::library_mapped(library)) << library << " is not mapped after the request";
  }
}

}  // namespace
