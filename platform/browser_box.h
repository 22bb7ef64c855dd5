// The embedded browser box as the rest of the program sees it.
#pragma once

#include <vector>

#include "platform/text.h"
#include "platform/window_tree.h"

namespace platform {

class BrowserBox {
 public:
  virtual ~BrowserBox() = default;
  // Starts loading and returns at once. An empty address leaves the page as it is.
  virtual void SetUrl(const Text& url) = 0;
  virtual WindowHandle Handle() const = 0;
  // The addresses the back end redirected the page's latest navigation to, in
  // order, whoever started it; empty when it was answered where it was asked.
  virtual std::vector<Text> Redirects() const = 0;
};

}  // namespace platform
