/*
 * Reads window manager hints from property replies as spans of 32-bit values, each checked for its
 * type and format. The atom-list and single-window readers build on that one check, so a missing
 * or mistyped property reads as empty.
 */
#include "platform/linux/x11/ewmh_x11.h"

#include <xcb/xcb.h>

#include <algorithm>

namespace platform::x11 {

std::span<const std::uint32_t> ValuesOf(const xcb_get_property_reply_t* property, xcb_atom_t type) {
  if (property == nullptr || property->type != type || property->format != 32) {
    return {};
  }
  auto* reply = const_cast<xcb_get_property_reply_t*>(property);
  // The length is in bytes, so 16 bytes give four values.
  return {static_cast<const std::uint32_t*>(xcb_get_property_value(reply)),
          static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4};
}

bool AtomListHolds(const xcb_get_property_reply_t* property, xcb_atom_t atom) {
  const auto atoms = ValuesOf(property, XCB_ATOM_ATOM);
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

xcb_window_t WindowIn(const xcb_get_property_reply_t* property) {
  const auto windows = ValuesOf(property, XCB_ATOM_WINDOW);
  // Zero windows or two or more both give XCB_NONE.
  return windows.size() == 1 ? windows.front() : XCB_NONE;
}

}  // namespace platform::x11
