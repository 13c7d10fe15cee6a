/*
 * Entry point: runs the application table through forms::Run and returns its exit code.
 */
#include <windows.h>

#include "platform/forms.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return forms::Run(forms::kApplication);
}
