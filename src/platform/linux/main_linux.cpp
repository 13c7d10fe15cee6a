/*
 * Starts the program by running the forms application and returns its result as the exit status.
 */
#include "platform/forms.h"

int main() {
  return forms::Run(forms::kApplication);
}
