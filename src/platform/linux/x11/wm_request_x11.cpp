// Asking the window manager and waiting for its answer, without freezing the program.
#include "platform/linux/x11/wm_request_x11.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "platform/linux/gtk/modal_loop_gtk.h"
#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

// A connection of the program's own for the conversation. X keeps one event mask per client and
// window: selecting property changes through the toolkit's connection would replace the
// toolkit's own mask when the window is one of ours.
class PrivateConnection {
 public:
  explicit PrivateConnection(Display* display) : display_(XOpenDisplay(DisplayString(display))) {}
  ~PrivateConnection() {
    if (display_) {
      XCloseDisplay(display_);
    }
  }
  PrivateConnection(const PrivateConnection&) = delete;
  PrivateConnection& operator=(const PrivateConnection&) = delete;

  Display* get() const { return display_; }

 private:
  Display* display_;
};

struct Conversation {
  Display* display;
  const WmRequest& request;
  const std::function<bool(Display*, Window)>& answered;
  Window manager = None;  // the window manager's own window: it goes when the manager dies
  gtk::ModalWait wait;
  bool done = false;
  bool result = false;

  void Finish(bool answer) {
    if (!done) {
      done = true;
      result = answer;
      wait.Answered();
    }
  }

  void OnEvent(const XEvent& event) {
    if (event.type == DestroyNotify &&
        (event.xdestroywindow.window == request.window || event.xdestroywindow.window == manager)) {
      Finish(false);
    } else if (event.type == PropertyNotify && event.xproperty.window == request.window &&
               event.xproperty.atom == request.answer && answered(display, request.window)) {
      Finish(true);
    }
  }
};

// Watches the window and the window manager, sends the request and takes a first look at the
// answer: whether it is there already, not coming at all, or still to wait for.
enum class Opening { kAnswered, kRefused, kWait };

Opening Open(Conversation& c) {
  Display* display = c.display;
  const WmRequest& request = c.request;
  ErrorTrap trap(display);
  c.manager = WindowManagerWith(display, request.hint);
  if (c.manager == None) {
    return Opening::kRefused;
  }
  // Watched before the request goes, so that no answer can come unseen.
  XSelectInput(display, request.window, PropertyChangeMask | StructureNotifyMask);
  XSelectInput(display, c.manager, StructureNotifyMask);
  if (!SendToWindowManager(display, request) || trap.Sync() != Success) {
    return Opening::kRefused;  // the window is gone
  }
  const bool now = c.answered(display, request.window);
  if (trap.Error() != Success) {
    return Opening::kRefused;
  }
  return now ? Opening::kAnswered : Opening::kWait;
}

// Handles the events that have come in. Reading an answer may bring more events into Xlib's
// queue, where the connection's descriptor no longer shows them: take them all.
void Drain(Conversation& c) {
  ErrorTrap trap(c.display);
  while (!c.done && XPending(c.display) > 0) {
    XEvent event;
    XNextEvent(c.display, &event);
    c.OnEvent(event);
  }
  // No XSync here: it could queue an event that the descriptor would then never show. The
  // answer is read with requests that have replies, whose errors come with them.
  if (trap.Error() != Success) {
    c.Finish(false);  // the window went away while its answer was read
  }
}

gboolean OnConnection(gint /*fd*/, GIOCondition condition, gpointer data) {
  auto& c = *static_cast<Conversation*>(data);
  if (condition & (G_IO_HUP | G_IO_ERR)) {
    c.Finish(false);
  } else {
    Drain(c);
  }
  return G_SOURCE_CONTINUE;
}

// Runs the main loop, modally, until the conversation is over.
bool Wait(Conversation& c) {
  // Events that came in with the first look at the answer.
  Drain(c);
  if (c.done) {
    return c.result;
  }
  const guint watch =
      g_unix_fd_add(ConnectionNumber(c.display),
                    static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnConnection, &c);
  // Without an answer by the deadline, the result stays false.
  c.wait.Run();
  g_source_remove(watch);
  return c.result;
}

}  // namespace

Window WindowManagerWith(Display* display, Atom hint) {
  static const Atom supported = InternAtom("_NET_SUPPORTED");
  // A window manager that died leaves _NET_SUPPORTED on the root: the list counts only while
  // the window manager's own window is there to vouch for it.
  const Window manager = WindowManagerCheck(display);
  if (manager == None || !ListsAtom(display, DefaultRootWindow(display), supported, hint)) {
    return None;
  }
  return manager;
}

bool SendToWindowManager(Display* display, const WmRequest& request) {
  XEvent message = {};
  message.xclient.type = ClientMessage;
  message.xclient.window = request.window;
  message.xclient.message_type = request.message;
  message.xclient.format = 32;
  for (std::size_t i = 0; i < request.data.size(); ++i) {
    message.xclient.data.l[i] = request.data[i];
  }
  return XSendEvent(display, DefaultRootWindow(display), False,
                    SubstructureRedirectMask | SubstructureNotifyMask, &message) != 0;
}

bool AskWindowManager(Display* display, const WmRequest& request,
                      const std::function<bool(Display*, Window)>& answered) {
  const PrivateConnection own(display);
  if (!own.get()) {
    return false;
  }
  Conversation c = {own.get(), request, answered, None, {}, false, false};
  switch (Open(c)) {
    case Opening::kAnswered: return true;
    case Opening::kRefused: return false;
    case Opening::kWait: return Wait(c);
  }
  return false;
}

}  // namespace platform::x11
