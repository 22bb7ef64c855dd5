// A fresh folder for a test that touches files, and what such tests read back.
#pragma once

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace test_support {

// Made in SetUp under /tmp, removed with all it holds in TearDown.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir_;
};

// The exact bytes of a file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// The names directly in a folder.
std::set<std::string> NamesIn(const std::string& dir);

}  // namespace test_support
