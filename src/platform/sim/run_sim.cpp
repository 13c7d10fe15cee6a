// Start-up on the simulated desktop. There is no message loop: tests raise the form's events
// themselves (sim.h).
#include "platform/sim/form_sim.h"

namespace forms {

int Run(const Application& app) {
  app.startup().Show();
  return 0;
}

}  // namespace forms
