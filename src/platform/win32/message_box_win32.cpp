// The form's message box, and the one that says the form could not be created.
#include <windows.h>

#include "platform/win32/form_win32.h"

namespace forms {

int Form::MsgBox(std::u16string_view prompt, int style, std::u16string_view title) {
  // The panel is up to date while the box waits.
  impl_->PublishPictures();
  return MessageBoxW(impl_->window, win32::Wide(prompt).c_str(), win32::Wide(title).c_str(),
                     static_cast<UINT>(style));
}

namespace win32 {

void ReportCreationFailure(const Application& app, const CreationFailure& failure) {
  wchar_t reason[512] = L"";
  if (failure.error == 0 ||
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     failure.error, 0, reason, 512, nullptr) == 0) {
    reason[0] = L'\0';
  }
  // The system's text ends with a line break of its own.
  for (int end = lstrlenW(reason); end > 0 && reason[end - 1] <= L' '; --end) {
    reason[end - 1] = L'\0';
  }
  wchar_t text[1024];  // wsprintf's limit
  wsprintfW(text, L"%s 无法创建窗口。\r\n\r\n%s%s（%s%s%S，错误代码 %lu）", W(app.name), reason,
            reason[0] ? L"\r\n\r\n" : L"", failure.call, failure.what[0] ? L" " : L"", failure.what,
            failure.error);
  MessageBoxW(nullptr, text, W(app.name), MB_OK | MB_ICONERROR);
}

}  // namespace win32
}  // namespace forms
