#pragma once
// The header block of a posted load: the content type, then one "\r\n"-led line per
// custom header the script gave, the most recently added name first. Names a request
// may not set, and names or values with control bytes, are dropped.

#include <string>
#include <utility>
#include <vector>

// The content type of a post without one of its own.
constexpr const char* kDefaultPostContentType = "application/x-www-form-urlencoded";

// One trailing ':' is ignored; empty names, names with a byte of 0x20 or below (0x80
// and above count as below) or 0x7F, and the names of the deny list are refused.
bool IsAllowedHeaderName(const std::string& name);

// contentType: the script's text, or null without one. pairs: the custom header array's
// (name, value) pairs in order.
using HeaderPairs = std::vector<std::pair<std::string, std::string>>;
std::string BuildRequestHeaders(const std::string* contentType, const HeaderPairs& pairs);
