#pragma once
// The HTTPS GET of the bank's rate sheet. Blocks the calling (fetch) thread
// until the request ends; every failure comes back as one line of text in the
// fixed forms the status line shows.

#include <string>
#include <string_view>
#include <variant>

struct DownloadError {
  std::string message;  // one line, shown after "載入失敗："
};

// The body decoded as UTF-8, or the error text.
using DownloadResult = std::variant<std::string, DownloadError>;

// Readies the process for the HTTP client library: removes SSLKEYLOGFILE
// from the environment for the rest of the run, so that the library, set up
// later on the first fetch thread, opens no key log file. It changes the
// environment, which is safe only while the process has no other thread, so
// it runs by itself before main (sheet_request.cpp); later calls do nothing.
void prepare_http_client();

// While held, a request waits before it loads and sets up the HTTP
// library; releasing lets every waiting request on. The board holds it from
// its start until its first frame is on screen (app/rate_board_app.cpp).
// Nothing is held unless asked.
void hold_http_library();
void release_http_library();

// One GET of `url`, trusting only the PEM certificates in `ca_pem`. A fresh
// client per call; nothing is kept between calls but the library itself,
// loaded and set up by the first call (http_library.h).
[[nodiscard]] DownloadResult download_text(const std::string& url, std::string_view ca_pem);

// The rate sheet URL and the built-in roots, both fixed at build time.
[[nodiscard]] std::string rate_sheet_url();
[[nodiscard]] std::string_view builtin_root_certificates();

// download_text(rate_sheet_url(), builtin_root_certificates()).
[[nodiscard]] DownloadResult download_rate_sheet();
