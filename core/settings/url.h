#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

// An absolute URL split into its parts ("scheme://user:password@host:port/path?query#fragment").
// Parts that the text does not carry are absent; an empty "?" or "#" counts as present.
struct Url {
  std::string text;  // the text it was parsed from
  std::string scheme;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> host;  // an IPv6 literal without its brackets
  std::optional<int> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool operator==(const Url&) const = default;

  // None when the text is not a URL: no scheme, blanks or control characters
  // inside, a malformed authority or a port outside 0...65535.
  static std::optional<Url> parse(std::string_view text);
};

}  // namespace lumivale
