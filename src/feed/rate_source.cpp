// Where the rate sheet comes from and which roots vouch for it, both fixed
// when the program is built: the build defines the host and the name of the
// embedded PEM bundle.

#include <cstddef>
#include <string>
#include <string_view>

#include "feed/sheet_request.h"

#define TESSAVO_JOIN_NAMES(a, b) a##b
#define TESSAVO_SIZE_SYMBOL(symbol) TESSAVO_JOIN_NAMES(symbol, _size)

extern const unsigned char TESSAVO_ROOTS_SYMBOL[];
extern const std::size_t TESSAVO_SIZE_SYMBOL(TESSAVO_ROOTS_SYMBOL);

std::string rate_sheet_url() { return "https://" TESSAVO_RATE_HOST "/xrt/flcsv/0/day"; }

std::string_view builtin_root_certificates() {
  return {reinterpret_cast<const char*>(TESSAVO_ROOTS_SYMBOL), TESSAVO_SIZE_SYMBOL(TESSAVO_ROOTS_SYMBOL)};
}

DownloadResult download_rate_sheet() { return download_text(rate_sheet_url(), builtin_root_certificates()); }
