#pragma once
// The values a fetch produces and the main thread consumes.

#include <string>
#include <variant>
#include <vector>

// The rate of one currency. A NaN rate counts as missing.
struct RateRow {
  std::string code;
  std::string name;
  double rate = 0.0;  // NT$ per unit of the currency (spot selling)
};

// The payload of a successful fetch: rows in table order, never empty.
struct RateSnapshot {
  std::vector<RateRow> rows;
  std::string updated_at;
};

// A failed fetch: one line of text shown to the user verbatim.
struct FetchFailure {
  std::string error;
};

// The one message a fetch hands to the main thread.
using FetchOutcome = std::variant<RateSnapshot, FetchFailure>;
