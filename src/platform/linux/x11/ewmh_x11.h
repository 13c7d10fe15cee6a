#pragma once

#include <xcb/xproto.h>

#include <cstdint>
#include <span>

// Reading the window manager's hints: lists of atoms (_NET_SUPPORTED, _NET_WM_STATE), windows
// (_NET_SUPPORTING_WM_CHECK, _NET_CLIENT_LIST) and numbers (_NET_FRAME_EXTENTS), all 32-bit
// values of one type.
namespace platform::x11 {

// The 32-bit values of `property` when it has the type `type`; empty when it is absent, of
// another type or of another format.
std::span<const std::uint32_t> ValuesOf(const xcb_get_property_reply_t* property, xcb_atom_t type);

// Whether `property` is a list of atoms that holds `atom`.
bool AtomListHolds(const xcb_get_property_reply_t* property, xcb_atom_t atom);

// The one window that `property` (of type WINDOW) names, or XCB_NONE.
xcb_window_t WindowIn(const xcb_get_property_reply_t* property);

}  // namespace platform::x11
