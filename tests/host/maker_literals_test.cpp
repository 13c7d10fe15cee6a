// The maker's domain and name reach string literals through the escaping of cmake/maker.cmake.
// Texts with quotes, backslashes, escape-like sequences and CMake's own syntax must come out of
// the compiled literal byte for byte as they went in.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "maker_literal_cases.h"
#include "platform/sim/sim.h"

namespace {

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

TEST(MakerLiterals, CarryEveryTextUnchanged) {
  for (const LiteralCase& c : kLiteralCases) {
    const std::string expected = FromHex(c.hex);
    SCOPED_TRACE(expected);
    EXPECT_EQ(sim::Utf8(c.literal), expected);
  }
}

}  // namespace
