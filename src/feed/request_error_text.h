#pragma once
// What one rate sheet request did, as the HTTP client reported it, and the one
// line of error text that it becomes. sheet_request.cpp fills the record from
// libcurl and decides nothing; which of the three text forms a failure takes,
// and which kind a transport failure is, is decided here alone, from the
// record, so that every form and kind can be checked without a network.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A fifth redirect answer fails the request, so four are followed.
inline constexpr int redirect_limit = 5;
inline constexpr std::size_t body_limit = 10'485'760;
// All the head lines of one transfer together, interim heads included: the
// HTTP client's own limit, kept here so that a head past it is stopped by us
// and reported as a bad head rather than as the client's receive error.
inline constexpr std::size_t head_limit = 307'200;

// How the client's last transfer ended, sorted from the client's result codes.
enum class ClientResult {
  ok,
  bad_url,               // the URL could not be parsed
  unsupported_protocol,  // a scheme not allowed, or a reply without an HTTP/1.x status line
  resolve_failed,
  connect_failed,
  timed_out,
  tls_failed,     // the handshake failed or the certificate did not verify
  weird_reply,    // a malformed status line or header line
  out_of_memory,  // also what the client reports for a head line beyond its limit
  stopped,        // our own callback stopped the transfer (a head not to read on, a size limit)
  other,          // any other input or output error
};

// How far the head of the last response got.
enum class HeadProgress {
  none,      // no status line yet (interim 1xx heads do not count)
  open,      // a status line arrived, the head is not complete
  complete,  // the head is complete
};

struct TransferReport {
  std::string first_url;        // the URL requested first
  std::string final_url;        // the URL of the last transfer
  std::string final_host_port;  // "host:port" of final_url, as the resolver is asked for it
  int redirects = 0;            // redirect answers followed
  bool redirect_limit_reached = false;  // a redirect answer came when no more may be followed

  // The last transfer.
  ClientResult result = ClientResult::ok;
  std::string client_message;  // the client's description of `result`
  bool connected = false;      // its TCP connection stood
  bool tls_alert = false;      // the server sent a fatal TLS alert
  HeadProgress head = HeadProgress::none;
  long status = 0;            // the status code of its head, once the head is complete
  bool head_too_big = false;  // its head lines ran past head_limit and were cut off
  bool body_too_big = false;  // the body ran past body_limit and was cut off
};

// A redirect answer: status 300 to 398 with a Location header.
[[nodiscard]] constexpr bool is_redirect(long status, bool has_location) {
  return has_location && status >= 300 && status <= 398;
}

// True when a Location names a scheme of its own other than https, in any
// letter case and whether or not "//" follows it ("mailto:…", "http://…").
// A reference without a scheme is read against the https URL it came from.
[[nodiscard]] bool leaves_https(std::string_view location);

// The error text of a request that failed, or none when the body of the final
// answer is the result. The text is one line.
[[nodiscard]] std::optional<std::string> request_error_text(const TransferReport& report);
