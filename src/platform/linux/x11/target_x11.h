#pragma once

#include <X11/Xlib.h>

// The target: the window the last sample found, watched for its destruction from the moment
// it was found. X gives the ids of a closed client's windows to the next client that connects,
// so an id alone cannot tell the target from a new program's window that took its id.
namespace platform::x11 {

// Watches `window` (the probe has just found it) in place of the window watched before.
void WatchTarget(Window window);

// Whether `window` is the watched target and has been destroyed since it was found, even when
// its id names another window now. False for a window that is not the target.
bool TargetDestroyed(Window window);

}  // namespace platform::x11
