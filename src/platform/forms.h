#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

// The forms toolkit: just what one fixed window with a handful of controls needs.
// Places and sizes are in twips; the backends turn them into pixels at the window's DPI.
namespace forms {

using platform::Bool16;
using platform::WindowHandle;

inline constexpr int kTwipsPerInch = 1440;

enum class ControlKind : std::uint8_t {
  Frame,
  CheckBox,
  Label,
  TextBox,
  CommandButton,
  PictureBox
};

// A font as the toolkit describes it: charset and weight take the Windows values.
struct Font {
  const char16_t* face;
  int points;
  int charset;
  int weight;
};

inline constexpr int kCharsetGb2312 = 134;  // Simplified Chinese
inline constexpr int kWeightNormal = 400;

// Windows system colour indexes, for ControlSpec::foreSysColor.
inline constexpr int kSysColorHighlight = 13;

// The modifier mask of the KeyDown event: which of Shift, Ctrl and Alt are held.
inline constexpr std::int16_t kShiftMask = 1;
inline constexpr std::int16_t kCtrlMask = 2;
inline constexpr std::int16_t kAltMask = 4;

// A control's window id, as other programs see it: this plus its place in the control table.
inline constexpr int kFirstControlId = 100;

inline constexpr int kOnForm = -1;   // container of a control placed on the form itself
inline constexpr int kNoColor = -1;  // keep the toolkit's text colour

struct ControlSpec {
  const char* name;  // with its array index, e.g. "Check1(0)"
  ControlKind kind;
  int container;  // index of the containing frame in the control table, or kOnForm
  int left, top, width, height;
  int tabIndex;
  const char16_t* caption;
  const Font* font;  // nullptr: the form's default font
  int foreSysColor;  // a Windows system colour index, or kNoColor
  bool autoSize;     // label sized to its caption
  bool transparent;  // label drawn without a background
  const char16_t* toolTip;
};

struct FormSpec {
  const char16_t* caption;
  int clientWidth, clientHeight;
  int timerInterval;  // milliseconds; the timer starts disabled
};

// Message box styles used by the program.
inline constexpr int kMbIconExclamation = 48;
inline constexpr int kMbIconInformation = 64;

// What the toolkit raises; the form's owner routes each event to its handler.
class FormEvents {
 public:
  virtual void Form_Load() = 0;
  virtual void Form_Unload(std::int16_t& cancel) = 0;
  virtual void Click(int control) = 0;
  virtual void KeyDown(int control, std::int16_t& keyCode, std::int16_t& shift) = 0;
  virtual void KeyPress(int control, std::int16_t& keyAscii) = 0;
  virtual void Timer() = 0;

 protected:
  ~FormEvents() = default;
};

class Form {
 public:
  // Creates the window and its controls, hidden.
  Form(FormEvents& events, const FormSpec& spec, std::span<const ControlSpec> controls);
  ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Raises Load the first time, then shows the window centred with the focus on the first
  // control in tab order that can take it.
  void Show();

  WindowHandle hWnd() const;
  WindowHandle ControlHandle(int control) const;

  std::u16string Text(int control) const;
  void SetText(int control, std::u16string_view text);
  int Value(int control) const;  // check box: 0, 1 or 2
  void SetValue(int control, int value);

  // Picture box drawing.
  void Cls(int control);
  void Print(int control, std::u16string_view text);

  Bool16 TimerEnabled() const;
  void SetTimerEnabled(Bool16 enabled);
  int TimerInterval() const;

  // Modal to the application, owned by this form; returns the button pressed.
  int MsgBox(std::u16string_view prompt, int style, std::u16string_view title);

  // The backend's own state, opaque everywhere else.
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

inline int TwipsToPixels(int twips, int dpi) {
  // Round half away from zero, as MulDiv does.
  const long long scaled = static_cast<long long>(twips) * dpi;
  const long long half = kTwipsPerInch / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kTwipsPerInch
                                      : -((-scaled + half) / kTwipsPerInch));
}

// The application's description, handed to the toolkit by the entry point.
struct Application {
  const char16_t* name;
  std::uint16_t locale;
  Form& (*startup)();
};

// Creates the start-up form, shows it and runs the message loop until it closes.
int Run(const Application& app);

// What a user should know about the desktop the program runs on, for the help box: one line,
// or empty where there is nothing to say. Valid once Run has started the toolkit.
std::u16string_view DesktopNotice();

// Defined by the program: what the entry point hands to Run.
extern const Application kApplication;

}  // namespace forms
