/* Real input for the KWin end-to-end tests, through KWin's fake-input Wayland protocol: the
 * pointer moved to a point of the screen, keys pressed and released by their evdev codes.
 *
 *   kwin-fake-input COMMAND...        runs the commands in order, then ends
 *   kwin-fake-input -                 reads one command a line from standard input and answers
 *                                     "ok" (or "error ...") on standard output for each
 *
 * Commands: move X Y        the pointer to X,Y (global logical pixels)
 *           press CODE      a key down (evdev code, as in linux/input-event-codes.h: 29 is
 *                           left Ctrl, 42 left Shift, 56 left Alt, 67 F9)
 *           release CODE    a key up
 *           tap CODE...     each key down in order, then up in reverse order
 *           click [BUTTON]  a mouse button down and up where the pointer is (evdev code, default
 *                           272, the left button)
 *
 * KWin offers the protocol only to trusted clients unless it runs with
 * KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, as the test harness starts it. Each command ends with a
 * round trip, so KWin has handled it by the time the command is answered. */

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

enum { kKeyReleased = 0, kKeyPressed = 1 };
/* The button request takes wl_pointer's button states; BTN_LEFT from linux/input-event-codes.h. */
enum { kButtonReleased = 0, kButtonPressed = 1, kBtnLeft = 0x110 };

struct context {
  struct wl_display* display;
  struct org_kde_kwin_fake_input* fake_input;
};

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  struct context* context = data;
  /* Version 4 is the first with both absolute motion and keys. */
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
    context->fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static int parse_number(const char* text, long low, long high, long* value) {
  char* end;
  errno = 0;
  *value = strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && *value >= low && *value <= high;
}

/* Runs one command of argc words; writes what went wrong to error (of size error_size). */
static int run_command(struct context* context, int argc, char** argv, char* error,
                       size_t error_size) {
  long x, y, code;
  if (argc == 3 && strcmp(argv[0], "move") == 0) {
    if (!parse_number(argv[1], -100000, 100000, &x) ||
        !parse_number(argv[2], -100000, 100000, &y)) {
      snprintf(error, error_size, "move takes two whole numbers");
      return 0;
    }
    org_kde_kwin_fake_input_pointer_motion_absolute(context->fake_input, wl_fixed_from_int(x),
                                                    wl_fixed_from_int(y));
  } else if (argc == 2 && (strcmp(argv[0], "press") == 0 || strcmp(argv[0], "release") == 0)) {
    if (!parse_number(argv[1], 1, 767, &code)) {
      snprintf(error, error_size, "%s takes an evdev key code", argv[0]);
      return 0;
    }
    org_kde_kwin_fake_input_keyboard_key(context->fake_input, (uint32_t)code,
                                         argv[0][0] == 'p' ? kKeyPressed : kKeyReleased);
  } else if (argc >= 2 && strcmp(argv[0], "tap") == 0) {
    for (int i = 1; i < argc; ++i) {
      if (!parse_number(argv[i], 1, 767, &code)) {
        snprintf(error, error_size, "tap takes evdev key codes");
        return 0;
      }
    }
    for (int i = 1; i < argc; ++i)
      org_kde_kwin_fake_input_keyboard_key(context->fake_input, (uint32_t)atol(argv[i]),
                                           kKeyPressed);
    for (int i = argc - 1; i >= 1; --i)
      org_kde_kwin_fake_input_keyboard_key(context->fake_input, (uint32_t)atol(argv[i]),
                                           kKeyReleased);
  } else if ((argc == 1 || argc == 2) && strcmp(argv[0], "click") == 0) {
    code = kBtnLeft;
    if (argc == 2 && !parse_number(argv[1], 1, 767, &code)) {
      snprintf(error, error_size, "click takes an evdev button code");
      return 0;
    }
    org_kde_kwin_fake_input_button(context->fake_input, (uint32_t)code, kButtonPressed);
    org_kde_kwin_fake_input_button(context->fake_input, (uint32_t)code, kButtonReleased);
  } else {
    snprintf(error, error_size, "unknown command %s", argc > 0 ? argv[0] : "(none)");
    return 0;
  }
  if (wl_display_roundtrip(context->display) < 0) {
    snprintf(error, error_size, "the compositor closed the connection");
    return 0;
  }
  return 1;
}

/* Splits a command line into at most max_words words, in place. */
static int split_words(char* line, char** words, int max_words) {
  int count = 0;
  for (char* word = strtok(line, " \t\r\n"); word && count < max_words;
       word = strtok(NULL, " \t\r\n"))
    words[count++] = word;
  return count;
}

/* The command-line form: words up to the next command name belong to one command. */
static int is_command_name(const char* word) {
  return strcmp(word, "move") == 0 || strcmp(word, "press") == 0 || strcmp(word, "release") == 0 ||
         strcmp(word, "tap") == 0 || strcmp(word, "click") == 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s COMMAND... | %s -   (see the source for the commands)\n", argv[0],
            argv[0]);
    return 2;
  }
  struct context context = {0};
  context.display = wl_display_connect(NULL);
  if (!context.display) {
    fprintf(stderr, "kwin-fake-input: cannot connect to the Wayland display %s\n",
            getenv("WAYLAND_DISPLAY") ? getenv("WAYLAND_DISPLAY") : "(unset)");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(context.display);
  wl_registry_add_listener(registry, &registry_listener, &context);
  if (wl_display_roundtrip(context.display) < 0 || !context.fake_input) {
    fprintf(stderr,
            "kwin-fake-input: the compositor offers no org_kde_kwin_fake_input version 4 "
            "(is KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 set for KWin?)\n");
    wl_display_disconnect(context.display);
    return 1;
  }
  /* KWin ignores the events of a device that has not said who it is. */
  org_kde_kwin_fake_input_authenticate(context.fake_input, "Hovlark tests",
                                       "end-to-end tests move the pointer and press keys");

  char error[160] = "";
  int status = 0;
  if (argc == 2 && strcmp(argv[1], "-") == 0) {
    char line[512];
    char* words[64];
    while (fgets(line, sizeof line, stdin)) {
      int count = split_words(line, words, 64);
      if (count == 0) continue;
      if (run_command(&context, count, words, error, sizeof error)) {
        puts("ok");
      } else {
        printf("error %s\n", error);
        status = 1;
      }
      fflush(stdout);
    }
  } else {
    for (int first = 1; first < argc && status == 0;) {
      int end = first + 1;
      while (end < argc && !is_command_name(argv[end])) ++end;
      if (!run_command(&context, end - first, argv + first, error, sizeof error)) {
        fprintf(stderr, "kwin-fake-input: %s\n", error);
        status = 1;
      }
      first = end;
    }
  }
  org_kde_kwin_fake_input_destroy(context.fake_input);
  wl_registry_destroy(registry);
  wl_display_disconnect(context.display);
  return status;
}
