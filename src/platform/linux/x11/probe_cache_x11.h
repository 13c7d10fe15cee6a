#pragma once

#include <X11/Xlib.h>

#include "platform/types.h"

// What one sample of the probe knows.
//
// The probe takes a sample as a few calls in a row (GetCursorPos, WindowFromPoint, GetParent,
// GetWindowTextA), and the later calls ask about windows the earlier ones have just asked
// about: the pointer query names the root's child where the descent begins, and the descent
// learns whether the window it finds is a client, and often its parent, before GetParent asks.
// Those answers are kept from the pointer query that begins a sample for a short span. A sample
// takes well under a millisecond, and a window that changes within it is the same race as one
// that changes just after it; a call after that asks the server again.
namespace platform::x11 {

// The pointer query begins a sample: the pointer is at `point`, over the root's child `top`
// (None over the bare root).
void BeginSample(Point point, Window top);
// The pointer query failed: nothing is known.
void EndSample();

// The root's child that this sample's pointer query found at `point`; false when the sample has
// ended or the query was for another point.
bool SampledTop(Point point, Window& top);

// Whether `window` is a client (IsClientWindow), asked once a sample.
bool IsClientInSample(Display* display, Window window);
// Whether this sample has found `window` to be a client, without asking the server.
bool KnownAsClient(Window window);
// The parent of `window` (ParentOf), asked once a sample.
Window ParentInSample(Display* display, Window window);

// What the descent has learnt otherwise.
void NoteClient(Window window);
void NoteParent(Window window, Window parent);

}  // namespace platform::x11
