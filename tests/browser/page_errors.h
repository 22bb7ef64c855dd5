// The browser tests fail on a fault of the bridge script and on an error a
// page writes to its console, unless the test said it expects them: a fault
// passed over as a neutral value would otherwise go unseen.
#pragma once

namespace browser_tests {

// Installed once, before the first test: turns on the bridge's warnings and
// fails the running test on each unexpected one.
void FailOnPageErrors();

// While one lives, bridge faults and page console errors are counted instead
// of failing the test.
class ExpectPageErrors {
 public:
  ExpectPageErrors();
  ~ExpectPageErrors();
  ExpectPageErrors(const ExpectPageErrors&) = delete;
  ExpectPageErrors& operator=(const ExpectPageErrors&) = delete;

  int Seen() const { return seen_; }
  void Saw() { ++seen_; }

 private:
  int seen_ = 0;
  ExpectPageErrors* outer_;
};

}  // namespace browser_tests
