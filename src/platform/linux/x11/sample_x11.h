#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <span>

#include "platform/linux/x11/x11.h"
#include "platform/types.h"

// What one sample of the probe knows: the server's answers to the probe's questions, each asked
// once a sample, through XCB on the toolkit's connection, and kept exactly until the next sample
// begins. Samples are numbered; an answer belongs to the sample that asked it, whatever the
// time it took (a slow X link makes a sample longer, never its answers older than it).
//
// The pointer rests over one window for many samples, and each sample then asks the same
// questions as the one before. So the pointer query that begins a sample sends the questions
// the last sample needed with it, and waits once for all the answers: one round trip a sample
// while nothing changes. The child under the point is asked of the pointer, and counts only
// when the pointer was still at this sample's point when the server answered; anything else
// that the sample needs and was not sent is asked when needed, and several windows' questions
// can be asked at once (Ask).
namespace platform::x11 {

// The questions, as bits.
enum Question : std::uint8_t {
  kChildAt = 1,  // the child that holds the sample's point (None: no child holds it)
  // Whether the window manager manages the window: it carries WM_STATE, or the window
  // manager lists it in _NET_CLIENT_LIST (fluxbox leaves WM_STATE off a window it adds to
  // another's frame as a tab).
  kClient = 2,
  kTree = 4,      // its parent and its children, bottom of the stack first
  kViewable = 8,  // whether it is mapped and all its ancestors are
  kTitles = 16,   // _NET_WM_NAME and WM_NAME
};

// Begins the next sample with the pointer query; false when the pointer is on another screen
// (our root coordinates mean nothing there) and nothing is known.
bool BeginSample(Point& point);
// Begins a sample at a point of the caller's, without asking the pointer.
void BeginSampleAt(Point point);
// Begins a sample at the last sample's point, for questions outside the probe (which client to
// pin) that must be asked afresh.
void BeginQuestions();
// The sample's number, counting from 1, and its point.
std::uint64_t SampleNumber();
Point SamplePoint();

// The root's child under the sample's point; None over the bare root.
Window TopAtPoint();

// Asks the server what it does not know yet of `questions` about each of `windows`, in one
// round trip. A window that is gone stays gone for the rest of the sample.
void Ask(std::span<const Window> windows, std::uint8_t questions);

// The answers (each asked first when not known). A window that is gone has no child, is no
// client, has no parent, no children, is not viewable and has no title.
Window ChildAtPoint(Window window);
bool IsClient(Window window);  // WM_STATE, or else IsListed
bool IsListed(Window window);  // in the root's _NET_CLIENT_LIST
// What the caller knows without asking: `window` is a client.
void NoteClient(Window window);
Window ParentOf(Window window);  // None for the root's own parent and for a window that is gone
std::span<const xcb_window_t> ChildrenOf(Window window);
bool Viewable(Window window);
const TitleProperties& TitlesOf(Window window);

}  // namespace platform::x11
