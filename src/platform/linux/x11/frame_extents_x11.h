#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/linux/x11/wm_request_x11.h"

namespace platform::x11 {

struct FrameExtents {
  int left, right, top, bottom;
};

// The window manager's frame around one of the program's own windows (title bar and borders),
// so that the window can be placed with its frame before it is first shown. The question goes
// as soon as the window exists and the answer is taken when the window is placed: the window
// manager answers while the program builds the rest of the window.
class FrameExtentsRequest {
 public:
  FrameExtentsRequest() = default;
  // Asks the window manager about `window`, realized and with its decoration hints set. Nothing
  // is asked when no window manager runs or it does not know the request.
  explicit FrameExtentsRequest(GdkWindow* window);

  // The answer, waited for when it has not come yet, modally, for a few seconds at most. All
  // zero when nothing was asked, when the window manager has no frames, and when it does not
  // answer in time. Asked once: the request ends here.
  FrameExtents Answer();

 private:
  std::unique_ptr<WmRequest> request_;  // null: nothing was asked
};

}  // namespace platform::x11
