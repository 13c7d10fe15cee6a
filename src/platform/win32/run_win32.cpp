// Start-up and the message loop.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include "platform/win32/form_win32.h"

namespace forms {

int Run(const Application& app) {
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  // Should this fail, creating the tool tip fails and says so.
  InitCommonControlsEx(&classes);
  // System texts such as the message box buttons follow the application's locale.
  SetThreadUILanguage(app.locale);

  Form& form = app.startup();
  const HWND window = form.impl()->window;
  if (!window) {
    win32::ReportCreationFailure(app, form.impl()->failure);
    return 1;
  }
  form.Show();

  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) {
      return 1;
    }
    if (!IsDialogMessageW(window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace forms
