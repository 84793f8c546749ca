// The error text of every form and kind, written from a record of what the
// transfer did; no network. request_test.cpp proves against a real server
// that the record is filled truthfully.

#include "feed/request_error_text.h"

#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::string first = "https://rate.example/xrt/flcsv/0/day";
const std::string second = "https://mirror.example/day";

// A request that went no further than its first transfer, which ended thus.
TransferReport transfer(ClientResult result, std::string message = "the client's words") {
  // Status, redirect count and flags keep the defaults of TransferReport; the helpers below or the
  // test itself fill them in.
  TransferReport report;
  report.first_url = first;
  // Both URLs are equal until redirected() replaces the final one.
  report.final_url = first;
  report.final_host_port = "rate.example:443";
  report.result = result;
  report.client_message = std::move(message);
  return report;
}

// Takes the report by value and returns the changed copy, so the helpers can be nested. It always
// sets head as well: called without a second argument, it puts an open head back to none.
TransferReport connected(TransferReport report, HeadProgress head = HeadProgress::none) {
  report.connected = true;
  report.head = head;
  return report;
}

// The same, after `redirects` redirects that ended at `second`.
TransferReport redirected(TransferReport report, int redirects = 1) {
  // first_url is left alone, because the error texts may have to name where the request began.
  report.redirects = redirects;
  report.final_url = second;
  report.final_host_port = "mirror.example:443";
  return report;
}

// An answer whose head arrived in full. Any result other than ok therefore describes what happened
// after the head, while the body was due.
TransferReport answered(long status, ClientResult result = ClientResult::ok) {
  TransferReport report = connected(transfer(result), HeadProgress::complete);
  report.status = status;
  return report;
}

// A text of nullopt means the report is no error at all, which differs from an error with an empty
// text.
struct Case {
  const char* label;
  TransferReport report;
  std::optional<std::string> text;
};

void expect_texts(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    // Adds the label to a failure message, since all cases share the one EXPECT line.
    SCOPED_TRACE(c->label);
    EXPECT_EQ(request_error_text(c->report), c->text);
  }
}

}  // namespace

TEST(RequestErrorText, FinalAnswersBelow400AreNoError) {
  // 399 counts as final because is_redirect stops at 398. Four redirects that end in a 200 leave
  // no trace in the result.
  const Case cases[] = {
      {"200", answered(200), std::nullopt},
      {"204", answered(204), std::nullopt},
      {"399 is a final answer", answered(399), std::nullopt},
      {"after redirects", redirected(answered(200), 4), std::nullopt},
  };
  expect_texts(std::begin(cases), std::end(cases));
}

TEST(RequestErrorText, StatusErrorNamesTheFinalUrlAndTheFirstAfterRedirects) {
  // The transfer was stopped, yet none of the limit flags is set, so the status decides the text.
  // After a redirect the final URL leads, and the first one follows in brackets.
  TransferReport stopped_503 = answered(503, ClientResult::stopped);
  const Case cases[] = {
      {"400 without redirects", answered(400), first + ": status code 400"},
      {"503, stopped before the body", stopped_503, first + ": status code 503"},
      {"500 after a redirect", redirected(answered(500, ClientResult::stopped)),
       second + ": status code 500 (redirected from " + first + ")"},
  };
  expect_texts(std::begin(cases), std::end(cases));
}

TEST(RequestErrorText, ReadErrorsCarryNoUrl) {
  // The status is 200 and the head is complete, so only reading the body can have failed. The
  // stopped result alone does not say why; body_too_big does. The limit in the text, 10485760, is
  // 10 * 1024 * 1024.
  TransferReport too_big = answered(200, ClientResult::stopped);
  too_big.body_too_big = true;
  TransferReport reset = answered(200, ClientResult::other);
  // The line end at the close of the client's message must be dropped. A line break inside a
  // message becomes a space, as the "Recv failure" case in the next test shows.
  reset.client_message = "OpenSSL SSL_read: unexpected eof while reading\r\n";
  const Case cases[] = {
      {"too big", too_big, "response body is too big to read as text (more than 10485760 bytes)"},
      {"time ran out", answered(200, ClientResult::timed_out), "timed out reading response"},
      {"other failure, on one line", reset, "OpenSSL SSL_read: unexpected eof while reading"},
  };
  expect_texts(std::begin(cases), std::end(cases));
}

TEST(RequestErrorText, TransportErrorsNameTheFirstUrlAndTheKind) {
  // Four redirects were followed and the fifth answer is a redirect again. Status 302 lies below
  // 400 and would pass as no error by itself, so the flag has to be looked at before the status.
  TransferReport too_many = redirected(answered(302, ClientResult::stopped), 4);
  too_many.redirect_limit_reached = true;
  // The client result is only the general one; the alert flag, with no part of the answer
  // received, turns it into a failed TLS setup.
  TransferReport tls13_refusal = connected(transfer(ClientResult::other, "SSL_read: tlsv13 alert certificate required"));
  tls13_refusal.tls_alert = true;
  // The same result and flag, but the head has begun, so the connection had been accepted and the
  // text becomes a plain network error.
  TransferReport alert_after_head = connected(transfer(ClientResult::other, "SSL_read: alert"), HeadProgress::open);
  alert_after_head.tls_alert = true;
  // This flag outweighs the head's progress. The table also passes the report through connected(),
  // which sets head back to none, and still expects Bad Header rather than Bad Status.
  TransferReport head_too_big = connected(transfer(ClientResult::stopped), HeadProgress::open);
  head_too_big.head_too_big = true;
  // One client result can give several kinds, depending on how far the transfer got. Out of memory
  // is a network error before connecting, an overlong status line once connected, and an overlong
  // header line while the head is open. A timeout is a failed connect before the connection stands
  // and a network error after it. Each text starts with the first URL even after redirects, but a
  // failed name lookup also names the host and port of the final one.
  const Case cases[] = {
      {"malformed URL", transfer(ClientResult::bad_url, "Port number was not a decimal number"),
       first + ": Bad URL: Port number was not a decimal number"},
      {"scheme refused before connecting", transfer(ClientResult::unsupported_protocol),
       first + ": Unknown Scheme: the client's words"},
      {"redirect target's scheme refused", redirected(transfer(ClientResult::unsupported_protocol)),
       first + ": Unknown Scheme: the client's words"},
      {"no HTTP/1.x status line", connected(transfer(ClientResult::unsupported_protocol)),
       first + ": Bad Status: the client's words"},
      {"host not resolved", transfer(ClientResult::resolve_failed, "Could not resolve host: rate.example"),
       first + ": Dns Failed: resolve dns name 'rate.example:443': Could not resolve host: rate.example"},
      {"redirect target not resolved", redirected(transfer(ClientResult::resolve_failed, "no such host")),
       first + ": Dns Failed: resolve dns name 'mirror.example:443': no such host"},
      {"connection refused", transfer(ClientResult::connect_failed, "Connection refused"),
       first + ": Connection Failed: Connect error: Connection refused"},
      {"connect never answered", transfer(ClientResult::timed_out, "Connection timed out"),
       first + ": Connection Failed: Connect error: Connection timed out"},
      {"redirect target's connect never answered", redirected(transfer(ClientResult::timed_out, "timed out")),
       first + ": Connection Failed: Connect error: timed out"},
      {"connected, then time ran out", connected(transfer(ClientResult::timed_out, "Operation timed out")),
       first + ": Network Error: Operation timed out"},
      {"handshake failed", connected(transfer(ClientResult::tls_failed, "certificate verify failed")),
       first + ": Connection Failed: tls connection init failed: certificate verify failed"},
      {"refused by an alert after the handshake", tls13_refusal,
       first + ": Connection Failed: tls connection init failed: SSL_read: tlsv13 alert certificate required"},
      {"an alert once the answer began", alert_after_head, first + ": Network Error: SSL_read: alert"},
      {"fifth redirect answer", too_many, first + ": Too Many Redirects: reached max redirects (5)"},
      {"malformed status line", connected(transfer(ClientResult::weird_reply)),
       first + ": Bad Status: the client's words"},
      {"malformed header line", connected(transfer(ClientResult::weird_reply), HeadProgress::open),
       first + ": Bad Header: the client's words"},
      {"header line past the client's limit",
       connected(transfer(ClientResult::out_of_memory, "Out of memory"), HeadProgress::open),
       first + ": Bad Header: header line too long"},
      {"head past its limit in total", head_too_big, first + ": Bad Header: response headers too large"},
      {"status line after interim heads past the limit", connected(head_too_big),
       first + ": Bad Header: response headers too large"},
      {"status line past the client's limit", connected(transfer(ClientResult::out_of_memory, "Out of memory")),
       first + ": Bad Status: status line too long"},
      {"out of memory before connecting", transfer(ClientResult::out_of_memory, "Out of memory"),
       first + ": Network Error: Out of memory"},
      {"other I/O error, on one line", connected(transfer(ClientResult::other, "Recv failure:\nreset\n")),
       first + ": Network Error: Recv failure: reset"},
      {"no description", connected(transfer(ClientResult::other, "")), first + ": Network Error"},
  };
  expect_texts(std::begin(cases), std::end(cases));
}

// Both the status and a location are needed: 302 without a location is not a redirect. 304 counts
// like its neighbours, and 299 and 399 mark the outer edges.
TEST(IsRedirect, Answers300To398WithALocation) {
  struct RedirectCase {
    long status;
    bool has_location;
    bool redirect;
  };
  const RedirectCase cases[] = {
      {300, true, true},  {302, true, true},   {304, true, true},  {398, true, true},
      {399, true, false}, {299, true, false},  {400, true, false}, {302, false, false},
  };
  for (const RedirectCase& c : cases) {
    EXPECT_EQ(is_redirect(c.status, c.has_location), c.redirect) << c.status << " location " << c.has_location;
  }
}

// A scheme is a letter followed by letters, digits, plus, hyphen or dot, up to a colon. A location
// without one is relative and stays on the current scheme, as does one that starts with two
// slashes.
TEST(LeavesHttps, AnySchemeButHttpsWithOrWithoutSlashes) {
  struct SchemeCase {
    const char* location;
    bool leaves;
  };
  // In /xrt/a:b, ?a:b and #a:b the colon comes after a character no scheme can hold, and 1a:b and
  // -a:b do not start with a letter, so these are relative. c:/day does have a scheme, c. The
  // whole name is compared without regard to case: HTTPS stays and httpsx leaves. Plain http has
  // no colon and is just a relative path.
  const SchemeCase cases[] = {
      {"mailto:someone@example.com", true},
      {"data:,USD", true},
      {"about:blank", true},
      {"urn:isbn:0451450523", true},
      {"javascript:alert(1)", true},
      {"tel:+886", true},
      {"http://rate.example/day", true},
      {"ftp://rate.example/day", true},
      {"c:/day", true},
      {"x-a+b.1:day", true},
      {"https:", false},
      {"https://rate.example/day", false},
      {"HTTPS://rate.example/day", false},
      {"HtTpS://rate.example/day", false},
      {"httpsx://rate.example/day", true},
      {"day", false},
      {"/xrt/a:b", false},
      {"./a:b", false},
      {"//mirror.example/day", false},
      {"?a:b", false},
      {"#a:b", false},
      {"1a:b", false},
      {"-a:b", false},
      {":day", false},
      {"http", false},
      {"", false},
  };
  for (const SchemeCase& c : cases) {
    EXPECT_EQ(leaves_https(c.location), c.leaves) << c.location;
  }
}
