// Asking the window manager and waiting for its answer, without freezing the program.
#include "platform/linux/x11/wm_request_x11.h"

#include "platform/linux/gtk/modal_loop_gtk.h"
#include "platform/linux/x11/ewmh_x11.h"
#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

// The running window manager's own window when it lists `hint` in _NET_SUPPORTED; None when
// no window manager runs or it does not know the hint. A window manager that died leaves its
// hints on the root: they count only while the window that _NET_SUPPORTING_WM_CHECK names is
// there and names itself the same way. Both of the root's hints are asked at once.
Window WindowManagerWith(Atom hint) {
  static const Atom check = InternAtom("_NET_SUPPORTING_WM_CHECK");
  static const Atom supported = InternAtom("_NET_SUPPORTED");
  // Long enough for any window manager's list.
  constexpr std::uint32_t kSupportedLongs = 1024;
  const Window root = DefaultRootWindow(Connection());
  const auto named = AskProperty(root, check, 1);
  const auto list = AskProperty(root, supported, kSupportedLongs);
  const Window manager = WindowIn(Await(xcb_get_property_reply, named).get());
  const bool listed =
      AtomListHolds(Await(xcb_get_property_reply, list).get(), static_cast<xcb_atom_t>(hint));
  if (manager == None || !listed) {
    return None;
  }
  // Gone with the window manager that made it: the read fails.
  return WindowIn(ReadProperty(manager, check, 1).get()) == manager ? manager : None;
}

}  // namespace

WmRequest::WmRequest(const WmMessage& message) : message_(message) {
  const Window manager = WindowManagerWith(message.hint);
  if (manager == None) {
    return;
  }
  auto handler = [this](const XEvent& event) { OnEvent(event); };
  window_ = std::make_unique<EventWatch>(message.window, StructureNotifyMask | PropertyChangeMask,
                                         handler);
  manager_ = std::make_unique<EventWatch>(manager, StructureNotifyMask, handler);
  xcb_client_message_event_t event = {};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(message.window);
  event.type = static_cast<xcb_atom_t>(message.message);
  for (std::size_t i = 0; i < message.data.size(); ++i) {
    event.data.data32[i] = message.data[i];
  }
  // Checked when the answer is awaited: by then the server has usually said whether the
  // window was there, and the program waits for nothing before it goes on.
  const auto root = static_cast<xcb_window_t>(DefaultRootWindow(Connection()));
  sending_ = xcb_send_event_checked(
      XcbConnection(), 0, root,
      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
      reinterpret_cast<const char*>(&event));
  sent_ = true;
}

WmRequest::~WmRequest() {
  if (sent_ && !checked_) {
    Drop(sending_);
  }
}

bool WmRequest::Sent() {
  if (sent_ && !checked_) {
    checked_ = true;
    // A window or a window manager that is gone shows as an error; one that is there has been
    // watched since before the request went.
    sent_ = window_->Began() && manager_->Began() && Check(sending_);
  }
  return sent_;
}

void WmRequest::OnEvent(const XEvent& event) {
  if (event.type == DestroyNotify) {
    gone_ = true;
    if (end_) {
      end_();
    }
  } else if (event.type == PropertyNotify && event.xproperty.atom == message_.answer && answered_ &&
             (*answered_)(message_.window) && end_) {
    end_();
  }
}

bool WmRequest::Await(const std::function<bool(Window)>& answered) {
  if (!Sent() || gone_) {
    return false;
  }
  if (answered(message_.window)) {
    return true;
  }
  gtk::ModalWait wait;
  bool result = false;
  answered_ = &answered;
  end_ = [&] {
    if (!wait.Done()) {
      result = !gone_;
      wait.Answered();
    }
  };
  wait.Run();
  answered_ = nullptr;
  end_ = nullptr;
  return result;
}

}  // namespace platform::x11
