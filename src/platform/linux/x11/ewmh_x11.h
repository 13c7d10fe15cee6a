#pragma once

// Reading the window manager's answers: _NET_SUPPORTED and _NET_WM_STATE are lists of atoms.
namespace platform::x11 {

// Whether a property read as (type, format, count, data) is an atom list holding `atom`.
// Format 32 data comes as C longs, whatever their width: that is Xlib's rule, and a reader
// that takes them as 32-bit values finds the wrong atoms on a 64-bit system.
bool AtomListHolds(unsigned long type, int format, unsigned long count, const unsigned char* data,
                   unsigned long atom);

}  // namespace platform::x11
