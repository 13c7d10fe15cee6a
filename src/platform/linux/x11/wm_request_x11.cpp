// Asking the window manager and waiting for its answer, without freezing the program.
#include "platform/linux/x11/wm_request_x11.h"

#include "platform/linux/gtk/modal_loop_gtk.h"
#include "platform/linux/x11/ewmh_x11.h"
#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

// The running window manager's own window when it lists `hint` in _NET_SUPPORTED; None when
// no window manager runs or it does not know the hint. A window manager that died leaves
// _NET_SUPPORTED on the root: the list counts only while its own window is there to vouch for it.
Window WindowManagerWith(Atom hint) {
  static const Atom supported = InternAtom("_NET_SUPPORTED");
  const Window manager = WindowManagerCheck();
  // Long enough for any window manager's list.
  constexpr std::uint32_t kSupportedLongs = 1024;
  if (manager == None ||
      !AtomListHolds(
          ReadProperty(DefaultRootWindow(Connection()), supported, kSupportedLongs).get(),
          static_cast<xcb_atom_t>(hint))) {
    return None;
  }
  return manager;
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
  xcb_connection_t* c = XcbConnection();
  const auto root = static_cast<xcb_window_t>(DefaultRootWindow(Connection()));
  // A window or a window manager that is gone shows as an error; one that is there has been
  // watched since before the request goes.
  sent_ = window_->Began() && manager_->Began() &&
          Check(xcb_send_event_checked(
              c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
              reinterpret_cast<const char*>(&event)));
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
  if (!sent_ || gone_) {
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
