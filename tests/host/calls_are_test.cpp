// The expected-sequence check itself: a mismatch is reported where it is, and the calls after it
// line up again.
#include <string>
#include <vector>

#include "sim_test.h"

namespace {

struct CallsCase {
  const char* name;
  std::vector<std::string> expected;
  std::vector<std::string> actual;
  std::string report;  // the failure message
};

// Each parameter is one CallsCase, run inside the simulated environment that SimTest provides.
class CallsAreTest : public SimTest, public ::testing::WithParamInterface<CallsCase> {};

TEST_P(CallsAreTest, ReportsEachDifferenceOnceAndTheRestAsOk) {
  const CallsCase& c = GetParam();
  // The actual calls are recorded first so that CallsAre compares them against the expected list.
  for (const std::string& call : c.actual) {
    sim::Record(call);
  }
  const ::testing::AssertionResult result = CallsAre(c.expected);
  // Every case differs somewhere, so the check must fail and carry a report.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.message(), c.report);
}

// In "two swapped", actual b,a,c against expected a,b,c reports b as spurious, then a as ok. The
// expected b then has nothing left to match, so it is missing, and c is ok.
const CallsCase kCallsCases[] = {
    {.name = "one spurious call",
     .expected = {"a", "b", "c"},
     .actual = {"a", "x", "b", "c"},
     .report = "  ok        a\n  spurious  x\n  ok        b\n  ok        c\n"},
    {.name = "one missing call",
     .expected = {"a", "b", "c"},
     .actual = {"a", "c"},
     .report = "  ok        a\n  missing   b\n  ok        c\n"},
    {.name = "one call replaced",
     .expected = {"a", "b", "c"},
     .actual = {"a", "x", "c"},
     .report = "  ok        a\n  spurious  x\n  missing   b\n  ok        c\n"},
    {.name = "two swapped",
     .expected = {"a", "b", "c"},
     .actual = {"b", "a", "c"},
     .report = "  spurious  b\n  ok        a\n  missing   b\n  ok        c\n"},
    {.name = "nothing called", .expected = {"a"}, .actual = {}, .report = "  missing   a\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CallsAreTest, ::testing::ValuesIn(kCallsCases), NameOfCase());

}  // namespace
