// What site.ini holds that could not be used, named in the header band like a
// sink in trouble for as long as the tool runs (and on stderr at start), so a
// mistyped value is seen where the other troubles are.
#pragma once

#include <string>
#include <utility>

#include "cycle/cycle_sink.h"

namespace app {

class SiteSettingsProblems final : public cycle::CycleSink {
 public:
  explicit SiteSettingsProblems(std::string text) : text_(std::move(text)) {}
  std::string Trouble() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace app
