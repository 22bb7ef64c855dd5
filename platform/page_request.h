// A request the page made, as the browser box saw it from outside the page's
// scripts: what it was and how it was answered.
#pragma once

#include <string>

namespace platform {

struct PageRequest {
  enum class Kind {
    kNavigation,  // the page went to another address (a link, a script's)
    kForm,        // the page sent a form
    kBackground,  // the page's own request, the page staying where it is;
                  // its answer is not seen
  };
  Kind kind = Kind::kNavigation;
  std::string method;   // "GET", "POST", ...
  std::string address;  // UTF-8
  // A refusing answer's status (400 and up); 0 when none was seen.
  int http_status = 0;
  // The engine's name for why no answer came ("net::ERR_CONNECTION_REFUSED");
  // empty when none was seen.
  std::string network_error;

  bool Refused() const { return http_status >= 400 || !network_error.empty(); }
  bool operator==(const PageRequest& other) const {
    return kind == other.kind && method == other.method && address == other.address &&
           http_status == other.http_status && network_error == other.network_error;
  }
};

}  // namespace platform
