#pragma once

#include <windows.h>

#include <string>

// The GDI and USER objects a process holds, for checks that they stay flat over a long run.
//
// On Windows the counts come from GetGuiResources. Wine (8.0) only has a stub of it, so under
// Wine they are taken from what Wine keeps itself: GDI objects from the process's GDI handle
// table (live entries that are no stock objects), USER objects as the windows of the process
// (top-level, child and message-only), which are the USER objects a window program creates
// and could leak. The helper must have the target's architecture.
struct GuiObjectCounts {
  long gdi = -1;
  long user = -1;
  const char* source = "";  // how they were counted
};

bool CountGuiObjects(DWORD processId, GuiObjectCounts& counts, std::string& error);
