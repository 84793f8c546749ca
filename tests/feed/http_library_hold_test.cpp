// While the HTTP library is held, the first request waits before it loads
// anything, and goes on when released. A program of its own, so that no
// other test has loaded the library before.

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#ifdef __linux__
#include "feed/process_libraries.h"
#endif
#include "feed/sheet_request.h"
#include "feed/sheet_server_process.h"

namespace {

using namespace std::chrono_literals;

TEST(HttpLibraryHold, TheFirstRequestWaitsUntilReleasedAndThenWorks) {
  prepare_http_client();
  const test_support::SheetServer server;
  const std::string ca = test_support::read_whole_file(test_support::pki_file("ca.pem"));
  hold_http_library();
  std::promise<DownloadResult> done;
  std::future<DownloadResult> result = done.get_future();
  std::thread request([&] { done.set_value(download_text(server.url("/sheet"), ca)); });

  EXPECT_EQ(result.wait_for(500ms), std::future_status::timeout) << "the request went on while held";
#ifdef __linux__
  EXPECT_FALSE(test_support::library_mapped("libcurl.so")) << "libcurl was loaded while held";
#endif
  release_http_library();
  request.join();
  const DownloadResult received = result.get();
  if (const auto* error = std::get_if<DownloadError>(&received)) FAIL() << error->message;
  EXPECT_EQ(std::get<std::string>(received), test_support::read_fixture("rate_sheet_19.csv"));
}

}  // namespace
