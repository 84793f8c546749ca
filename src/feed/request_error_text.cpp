#include "feed/request_error_text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/ascii_text.h"

namespace {

struct TransportParts {
  const char* kind;
  std::string detail;
  std::string cause;
};

TransportParts connect_error(std::string cause) { return {"Connection Failed", "Connect error", std::move(cause)}; }
TransportParts tls_refused(std::string cause) {
  return {"Connection Failed", "tls connection init failed", std::move(cause)};
}

// Sorts a failure that came before the head of the final answer into its kind.
TransportParts classify(const TransferReport& report) {
  std::string message = one_line(report.client_message);
  switch (report.result) {
    case ClientResult::bad_url:
      return {"Bad URL", std::move(message), ""};
    case ClientResult::unsupported_protocol:
      // Either a scheme is not allowed (the first URL's, or a redirect
      // target's, refused before connecting) or the server answered with
      // something that is no HTTP/1.x status line.
      if (report.connected) return {"Bad Status", std::move(message), ""};
      return {"Unknown Scheme", std::move(message), ""};
    case ClientResult::resolve_failed:
      return {"Dns Failed", "resolve dns name '" + report.final_host_port + "'", std::move(message)};
    case ClientResult::connect_failed:
      return connect_error(std::move(message));
    case ClientResult::timed_out:
      // Time that ran out before the TCP connection stood is a connection
      // the server never answered; afterwards it is time running out on I/O.
      if (!report.connected) return connect_error(std::move(message));
      return {"Network Error", "", std::move(message)};
    case ClientResult::tls_failed:
      return tls_refused(std::move(message));
    case ClientResult::weird_reply:
      return {report.head == HeadProgress::open ? "Bad Header" : "Bad Status", std::move(message), ""};
    case ClientResult::out_of_memory:
      // The client says only "out of memory" when a head line passes its
      // limit; a line that long is a malformed head.
      if (report.head == HeadProgress::open) return {"Bad Header", "header line too long", ""};
      if (report.connected) return {"Bad Status", "status line too long", ""};
      return {"Network Error", "", std::move(message)};
    case ClientResult::stopped:
      if (report.head_too_big) return {"Bad Header", "response headers too large", ""};
      break;
    case ClientResult::ok:
    case ClientResult::other:
      break;
  }
  // Under TLS 1.3 a server that refuses the client (for instance for want of
  // a client certificate) says so in an alert after the client's handshake
  // is done, so the client sees a failed read rather than a failed handshake.
  if (report.tls_alert && report.head == HeadProgress::none) return tls_refused(std::move(message));
  return {"Network Error", "", std::move(message)};
}

std::string status_error(const TransferReport& report) {
  std::string text = report.final_url + ": status code " + std::to_string(report.status);
  if (report.redirects > 0) text += " (redirected from " + report.first_url + ")";
  return text;
}

std::string read_error(const TransferReport& report) {
  if (report.body_too_big) {
    return "response body is too big to read as text (more than " + std::to_string(body_limit) + " bytes)";
  }
  if (report.result == ClientResult::timed_out) return "timed out reading response";
  return one_line(report.client_message);
}

std::string transport_error(const TransferReport& report, const TransportParts& parts) {
  std::string text = report.first_url + ": " + parts.kind;
  if (!parts.detail.empty()) text += ": " + parts.detail;
  if (!parts.cause.empty()) text += ": " + parts.cause;
  return one_line(std::move(text));
}

}  // namespace

bool leaves_https(std::string_view location) {
  // A scheme is a letter, then letters, digits, "+", "-" or ".", up to a ":".
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto is_scheme_char = [&](char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  if (location.empty() || !is_letter(location.front())) return false;
  std::size_t end = 1;
  while (end < location.size() && is_scheme_char(location[end])) ++end;
  if (end == location.size() || location[end] != ':') return false;
  return !equals_ignoring_ascii_case(location.substr(0, end), "https");
}

std::optional<std::string> request_error_text(const TransferReport& report) {
  if (report.redirect_limit_reached) {
    return transport_error(report, {"Too Many Redirects",
                                    "reached max redirects (" + std::to_string(redirect_limit) + ")", ""});
  }
  if (report.head == HeadProgress::complete) {
    if (report.status >= 400) return status_error(report);
    if (report.result == ClientResult::ok) return std::nullopt;
    return read_error(report);
  }
  return transport_error(report, classify(report));
}
