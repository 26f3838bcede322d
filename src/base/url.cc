#include "base/url.h"

#include "base/quote.h"
#include "base/strings.h"

namespace dth {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

Error urlError(std::string_view text, std::string_view why) {
  return Error(concat("parse ", quote(text), ": ", why));
}

// Characters a host may hold as they are; the rest must be escaped or refused.
bool hostChar(char c) {
  return isAlpha(c) || isDigit(c) ||
         std::string_view("-_.~!$&'()*+,;=:[]").find(c) != std::string_view::npos;
}

// Unreserved characters, sub-delimiters, ":" and the escapes' "%": neither "@" nor the
// brackets of an address literal, which would make the authority ambiguous.
bool userinfoChar(char c) {
  return isAlpha(c) || isDigit(c) ||
         std::string_view("-._~!$&'()*+,;=:%").find(c) != std::string_view::npos;
}

enum class Part { Path, Host };

// Decodes %XX escapes once. In a host only non-ASCII bytes may be escaped (and %25, the
// percent sign of an IPv6 zone); raw ASCII there must be a host character.
Result<std::string> unescape(std::string_view text, std::string_view s, Part part) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) {
        return failure(urlError(text, concat("invalid URL escape ", quote(s.substr(i)))));
      }
      int hi = hexValue(s[i + 1]);
      int lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) {
        return failure(urlError(text, concat("invalid URL escape ", quote(s.substr(i, 3)))));
      }
      if (part == Part::Host && hi < 8 && s.substr(i, 3) != "%25") {
        return failure(urlError(text, concat("invalid URL escape ", quote(s.substr(i, 3)))));
      }
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
      continue;
    }
    if (part == Part::Host && static_cast<unsigned char>(c) < 0x80 && !hostChar(c)) {
      return failure(
          urlError(text, concat("invalid character ", quote(s.substr(i, 1)), " in host name")));
    }
    out += c;
  }
  return out;
}

// ":" followed by nothing or by digits only.
bool validOptionalPort(std::string_view p) {
  if (p.empty()) return true;
  if (p.front() != ':') return false;
  for (char c : p.substr(1)) {
    if (!isDigit(c)) return false;
  }
  return true;
}

Result<std::string> parseHost(std::string_view text, std::string_view host) {
  std::string_view name = host;
  std::string_view port;
  if (host.starts_with('[')) {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return failure(urlError(text, "missing ']' in host"));
    name = host.substr(1, close - 1);
    port = host.substr(close + 1);
  } else if (std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon);
  }
  if (!validOptionalPort(port)) {
    return failure(urlError(text, concat("invalid port ", quote(port), " after host")));
  }
  if (name.find_first_of("[]") != std::string_view::npos) {
    return failure(urlError(text, "invalid host"));
  }
  // Letters keep their case; only the escapes are decoded.
  return unescape(text, host, Part::Host);
}

Result<std::string> parseAuthority(std::string_view text, std::string_view authority) {
  std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return parseHost(text, authority);
  std::string_view userinfo = authority.substr(0, at);
  for (char c : userinfo) {
    if (static_cast<unsigned char>(c) < 0x80 && !userinfoChar(c)) {
      return failure(urlError(text, "invalid userinfo"));
    }
  }
  // Dropped, but a broken escape in it still makes the link malformed.
  TRY(unescape(text, userinfo, Part::Path));
  return parseHost(text, authority.substr(at + 1));
}

}  // namespace

Result<Url> parseUrl(std::string_view text) {
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) return failure(urlError(text, "invalid control character in URL"));
  }

  Url url;
  std::string_view rest = text;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (isAlpha(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return failure(urlError(text, "missing protocol scheme"));
      for (char s : rest.substr(0, i)) {
        url.scheme += (s >= 'A' && s <= 'Z') ? static_cast<char>(s - 'A' + 'a') : s;
      }
      rest.remove_prefix(i + 1);
    }
    break;
  }

  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos)
    rest = rest.substr(0, hash);
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) rest = rest.substr(0, q);

  if (!url.scheme.empty() && !rest.starts_with('/')) {
    url.opaque = std::string(rest);
    return url;
  }
  if (url.scheme.empty()) {
    // "a:b" with a colon in the first segment would read as a scheme elsewhere.
    std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos) {
      return failure(urlError(text, "first path segment in URL cannot contain colon"));
    }
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    TRY_ASSIGN(url.host, parseAuthority(text, authority));
    url.hasAuthority = true;
  }
  TRY_ASSIGN(url.path, unescape(text, rest, Part::Path));
  return url;
}

}  // namespace dth
