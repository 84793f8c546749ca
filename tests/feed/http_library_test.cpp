// Linux: what loading the HTTP library's table gives for the real files, a
// missing one (named in bytes that are not UTF-8, too), one without libcurl's functions, and a libcurl
// without the named OpenSSL. None of them ends the process.

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "core/unicode.h"
#include "feed/http_library_opener.h"

namespace {

std::string failure_of(const char* curl_file, const char* ssl_file) {
  auto opened = open_http_library(curl_file, ssl_file);
  if (std::holds_alternative<HttpLibrary>(opened)) {
    ADD_FAILURE() << "a table from " << curl_file << " and " << ssl_file;
    return {};
  }
  return std::get<std::string>(opened);
}

TEST(HttpLibrary, MissingOrWrongLibrariesAreOneLineTexts) {
  struct Case {
    const char* curl_file;
    const char* ssl_file;
    const char* expected;  // a part of the text
  };
  const Case cases[] = {
      {"libtessavo-no-such-curl.so.4", "libssl.so.3",
       "libtessavo-no-such-curl.so.4: cannot open shared object file: No such file or directory"},
      // A library that loads but is not libcurl: its first missing function.
      {"libz.so.1", "libssl.so.3", "undefined symbol: curl_global_init"},
      {"libcurl.so.4", "libtessavo-no-such-ssl.so.3",
       "libcurl.so.4 does not use libtessavo-no-such-ssl.so.3"},
      // The loader names the file by its bytes; a Latin-1 folder comes out as U+FFFD.
      {"/tessavo-no-such-caf\xE9/libcurl.so.4", "libssl.so.3",
       "/tessavo-no-such-caf\xEF\xBF\xBD/libcurl.so.4: cannot open shared object file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curl_file);
    const std::string text = failure_of(c.curl_file, c.ssl_file);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(decode_utf8_lossy(text), text) << "valid UTF-8";
  }
}

// Each slot holds the function of its name: two that answer with fixed texts.
TEST(HttpLibrary, TheSystemsLibrariesGiveTheirFunctions) {
  auto opened = open_http_library("libcurl.so.4", "libssl.so.3");
  if (const auto* error = std::get_if<std::string>(&opened)) FAIL() << *error;
  const HttpLibrary& table = std::get<HttpLibrary>(opened);
  EXPECT_STREQ(table.easy_strerror(CURLE_COULDNT_RESOLVE_HOST), "Couldn't resolve host name");
  EXPECT_STREQ(table.url_strerror(CURLUE_UNSUPPORTED_SCHEME), "Unsupported URL scheme");
}

}  // namespace
