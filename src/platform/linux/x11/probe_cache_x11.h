#pragma once

#include <X11/Xlib.h>

#include "platform/linux/x11/x11.h"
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
//
// The pointer rests over one window for many samples, and each sample then asks the same
// questions as the one before. So the pointer query sends the last sample's questions with it
// and waits once for all the answers: one round trip a sample while nothing changes. An answer
// is used only for the window and the point it was asked for, and the descent's answers only
// when the pointer had not moved between the requests; anything else is asked afresh.
namespace platform::x11 {

// Begins a sample with the pointer query; false when the pointer is on another screen (our
// root coordinates mean nothing there) and nothing is known.
bool BeginSample(Display* display, Point& point);

// The root's child that this sample's pointer query found at `point`; false when the sample has
// ended or the query was for another point.
bool SampledTop(Point point, Window& top);

// The child of `window` that holds `point` (None: no child holds it), asked once a sample;
// false when the window is gone.
bool ChildInSample(Display* display, Window window, Point point, Window& child);
// Whether `window` is a client (IsClientWindow), asked once a sample.
bool IsClientInSample(Display* display, Window window);
// Whether this sample has found `window` to be a client, without asking the server.
bool KnownAsClient(Window window);
// The parent of `window` (ParentOf), asked once a sample.
Window ParentInSample(Display* display, Window window);
// The two properties that may hold the title of `window`.
TitleProperties TitlesInSample(Window window);

// What the descent has learnt otherwise.
void NoteClient(Window window);
void NoteParent(Window window, Window parent);

}  // namespace platform::x11
