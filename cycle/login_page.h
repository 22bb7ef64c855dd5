// Whether the page shown is the back end's login page. A press there would
// submit its form with empty fields, and back ends lock an account or an
// address after a few of those.
#pragma once

#include <vector>

#include "platform/text.h"

namespace cycle {

// What was seen of the page in the browser box.
struct ShownPage {
  platform::Text address;                 // the document's own address
  std::vector<platform::Text> redirects;  // where the back end sent its load, in order
  bool visible_password_input = false;
};

// True when the page holds a password input that is shown, or its address or
// one its load was redirected to is the login address. Addresses compare
// without their fragment, with scheme and host in any case and a default port
// or a missing scheme ("http") as the box would fill it in; the page's query
// may add to the login address's query (a return address, say) but must hold
// every part of it. An empty login address matches no address.
bool IsLoginPage(const ShownPage& page, const platform::Text& login_address);

// Whether two addresses name the same scheme, host and port, compared as
// IsLoginPage compares them.
bool SameHostAndPort(const platform::Text& a, const platform::Text& b);

}  // namespace cycle
