#!/usr/bin/python3
"""A native Wayland window for the KWin end-to-end tests: a GTK 3 window titled "悬停测试窗口"
(GDK_BACKEND=wayland), with a label and an entry that the accessibility bus reads.

Started by the tests; once the window is mapped and drawn it prints one line on standard output,

  ready PID

and then answers one command a line on standard input with one line:

  title TEXT          titled                  retitles the window
  label TEXT          labelled                sets the label's text (and its accessible name)
  text                text TEXT               the entry's text, as typed into it
  quit                bye                     destroys the window and ends

A Wayland client cannot place its own window: KWin places it; the tests ask KWin where.
"""

import argparse
import os
import sys

# Native Wayland unless told otherwise before GTK starts (--backend x11: the same window on
# Xwayland).
os.environ["GDK_BACKEND"] = "x11" if "--backend=x11" in sys.argv[1:] else "wayland"

import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

TITLE = "悬停测试窗口"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="400x300", help="WxH of the window")
    parser.add_argument("--title", default=TITLE, help="the window's title")
    parser.add_argument("--backend", choices=("wayland", "x11"), default="wayland",
                        help="GDK's backend (give it as --backend=x11)")
    args = parser.parse_args()
    width, height = (int(n) for n in args.size.split("x"))

    if not Gtk.init_check(None)[0]:
        sys.exit("cannot open the Wayland display")
    window = Gtk.Window(title=args.title)
    window.set_default_size(width, height)
    label = Gtk.Label(label="Wayland target")
    # Where typed keys land: the tests read its text through the accessibility bus.
    entry = Gtk.Entry()
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.pack_start(label, True, True, 0)
    box.pack_start(entry, False, False, 0)
    window.add(box)
    window.connect("destroy", Gtk.main_quit)

    def on_painted(clock):
        # GDK has committed the first frame (its own after-paint handler runs before this one);
        # after a round trip KWin has handled the commit, so it manages and has placed the window.
        clock.disconnect(painted)
        window.get_display().sync()
        print(f"ready {os.getpid()}", flush=True)

    painted = None

    def on_realize(widget):
        nonlocal painted
        clock = widget.get_window().get_frame_clock()
        painted = clock.connect("after-paint", on_painted)

    window.connect("realize", on_realize)

    def on_line(channel, condition):
        line = channel.readline()
        if not line:
            Gtk.main_quit()
            return False
        command, _, text = line.rstrip("\n").partition(" ")
        if command == "title":
            window.set_title(text)
            answer = "titled"
        elif command == "text":
            answer = f"text {entry.get_text()}"
        elif command == "label":
            label.set_text(text)
            answer = "labelled"
        elif command == "quit":
            window.destroy()
            print("bye", flush=True)
            return False
        else:
            answer = f"error unknown command: {command}"
        print(answer, flush=True)
        return True

    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    channel.set_encoding("utf-8")
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_line)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
