/*
 * Checks that NamesXwayland tells an Xwayland server apart by its extension list alone. Each case
 * gives the extension names as the server would list them and the expected answer, and the test
 * runs every case under its own trace.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/x11/xwayland_x11.h"

namespace {

using platform::x11::NamesXwayland;

struct ServerCase {
  const char* name;
  std::vector<const char*> extensions;  // as XListExtensions gives them
  // Expected to be true only where the list holds exactly XWAYLAND, wherever it stands in the
  // list.
  bool xwayland;
};

const ServerCase kServers[] = {
    {"xwayland", {"BIG-REQUESTS", "XWAYLAND", "XTEST", "RANDR"}, true},
    {"xwayland_listing_it_last", {"Composite", "XINERAMA", "XWAYLAND"}, true},
    {"xvfb", {"BIG-REQUESTS", "Composite", "XTEST", "RANDR", "XINERAMA"}, false},
    {"no_extensions", {}, false},
    // X compares extension names exactly: these are other names.
    {"lower_case", {"xwayland"}, false},
    {"longer_name", {"XWAYLAND-EXTRA"}, false},
    {"prefix_only", {"XWAYLAN"}, false},
};

TEST(Xwayland, KnownByItsOwnExtension) {
  for (const ServerCase& server : kServers) {
    SCOPED_TRACE(server.name);
    EXPECT_EQ(NamesXwayland(server.extensions), server.xwayland);
  }
}

}  // namespace
