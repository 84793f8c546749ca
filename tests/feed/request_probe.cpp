// request_probe URL [CA_FILE]: one download_text, its outcome on standard
// output ("body <bytes>" then the text, or "error " then the error text).
// The request tests run it where the test program itself cannot go, such as
// a network namespace of its own.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "feed/sheet_request.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: request_probe URL [CA_FILE]\n", stderr);
    return 2;
  }
  std::string roots;
  if (argc == 3) {
    std::ifstream file(argv[2], std::ios::binary);
    roots.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  prepare_http_client();
  const DownloadResult result = download_text(argv[1], roots);
  if (const auto* body = std::get_if<std::string>(&result)) {
    std::printf("body %zu\n%s", body->size(), body->c_str());
  } else {
    std::printf("error %s\n", std::get<DownloadError>(result).message.c_str());
  }
  return 0;
}
