#include "cycle/login_page.h"

#include <algorithm>

namespace cycle {
namespace {

using platform::Text;

struct Address {
  Text scheme;
  Text host_and_port;
  Text path;
  std::vector<Text> query;
};

Text Trimmed(const Text& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == Text::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Address Parse(Text text) {
  text = text.substr(0, text.find('#'));
  Address address;
  const std::size_t query_start = text.find('?');
  if (query_start != Text::npos) {
    address.query = platform::SplitFields(text.substr(query_start + 1), '&');
    address.query.erase(std::remove(address.query.begin(), address.query.end(), Text()),
                        address.query.end());
    text.resize(query_start);
  }
  // A typed address without a scheme is loaded as http.
  const std::size_t scheme_end = text.find("://");
  address.scheme = "http";
  if (scheme_end != Text::npos && scheme_end < text.find('/')) {
    address.scheme = platform::FoldLower(text.substr(0, scheme_end));
    text.erase(0, scheme_end + 3);
  }
  const std::size_t path_start = text.find('/');
  address.host_and_port = platform::FoldLower(text.substr(0, path_start));
  address.path = path_start == Text::npos ? Text("/") : text.substr(path_start);
  const Text default_port = address.scheme == "https" ? ":443" : ":80";
  const Text& host = address.host_and_port;
  if (host.size() > default_port.size() &&
      host.compare(host.size() - default_port.size(), default_port.size(), default_port) == 0) {
    address.host_and_port.resize(host.size() - default_port.size());
  }
  return address;
}

bool IsLoginAddress(const Text& address, const Address& login) {
  const Address page = Parse(Trimmed(address));
  if (page.scheme != login.scheme || page.host_and_port != login.host_and_port ||
      page.path != login.path) {
    return false;
  }
  return std::all_of(login.query.begin(), login.query.end(), [&](const Text& part) {
    return std::find(page.query.begin(), page.query.end(), part) != page.query.end();
  });
}

}  // namespace

bool IsLoginPage(const ShownPage& page, const Text& login_address) {
  if (page.visible_password_input) return true;
  if (Trimmed(login_address).empty()) return false;
  const Address login = Parse(Trimmed(login_address));
  if (IsLoginAddress(page.address, login)) return true;
  return std::any_of(page.redirects.begin(), page.redirects.end(),
                     [&](const Text& redirect) { return IsLoginAddress(redirect, login); });
}

bool SameHostAndPort(const Text& a, const Text& b) {
  const Address first = Parse(Trimmed(a));
  const Address second = Parse(Trimmed(b));
  return first.scheme == second.scheme && first.host_and_port == second.host_and_port;
}

}  // namespace cycle
