/*
 * Counts the GDI and USER objects another process holds. CountGuiObjects asks GetGuiResources
 * first. When both counts are zero and an error is set, and both processes share an architecture,
 * it counts the process's windows as USER objects and reads its GDI handle table through its PEB.
 * That table is found either directly or, for a 32-bit process, through its 64-bit TEB. The window
 * walk also yields a thread id of the process, which that 32-bit path needs. Failures come back as
 * text in `error`.
 */
#include "gui_objects.h"

#include <cstdint>
#include <vector>

namespace {

// --- Windows of a process

struct WindowCount {
  DWORD processId;
  long count;
  // The thread of the last window found that belongs to the process; stays 0 if it has none.
  DWORD threadId;
};

BOOL CALLBACK CountChild(HWND, LPARAM param) {
  // EnumChildWindows visits all descendants, not only direct children, so each nested window is
  // counted once here.
  ++reinterpret_cast<WindowCount*>(param)->count;
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM param) {
  auto* c = reinterpret_cast<WindowCount*>(param);
  DWORD owner = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &owner);
  // Windows of other processes are skipped, along with their children.
  if (owner == c->processId) {
    ++c->count;
    c->threadId = thread;
    EnumChildWindows(window, CountChild, param);
  }
  return TRUE;
}

WindowCount CountWindows(DWORD processId) {
  WindowCount c = {processId, 0, 0};
  EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&c));
  // Message-only windows are not enumerated with the others.
  for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
       w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) {
    // Message-only windows get the same callback, so their children count too and they may set
    // threadId.
    CountTopLevel(w, reinterpret_cast<LPARAM>(&c));
  }
  return c;
}

// --- Wine's GDI handle table

// One entry of the table, the same on 32 and 64 bits; Object is 0 once the handle is freed.
struct GdiHandleEntry {
  std::uint64_t object;
  std::uint32_t owner;
  std::uint8_t type;  // 0x80: stock object
  std::uint8_t flags;
  std::uint16_t unused;
  std::uint64_t userPointer;
};
// 8 + 4 + 1 + 1 + 2 + 8 bytes; the whole table is read straight into these entries, so the layout
// must match exactly.
static_assert(sizeof(GdiHandleEntry) == 24);
// 0x10000 entries of 24 bytes: 1,572,864 bytes read in one call.
constexpr std::size_t kGdiHandleCount = 0x10000;
constexpr std::uint8_t kStockFlag = 0x80;

// PEB.GdiSharedHandleTable and, for a 32-bit process, where its 64-bit TEB is noted.
#ifdef _WIN64
constexpr std::uintptr_t kPebGdiTable = 0xF8;
#else
constexpr std::uintptr_t kPebGdiTable = 0x94;
constexpr std::uintptr_t kTebGdiBatchCount = 0xF70;
constexpr std::uintptr_t kTeb64Peb = 0x60;
constexpr std::uintptr_t kPeb64GdiTable = 0xF8;
#endif

// Laid out as the structure that information class 0 of NtQueryInformationProcess fills.
struct ProcessBasicInformation {
  LONG exitStatus;
  void* pebBaseAddress;
  ULONG_PTR affinityMask;
  LONG basePriority;
  ULONG_PTR uniqueProcessId;
  ULONG_PTR inheritedFromUniqueProcessId;
};

struct ThreadBasicInformation {
  LONG exitStatus;
  void* tebBaseAddress;
  HANDLE uniqueProcess;
  HANDLE uniqueThread;
  ULONG_PTR affinityMask;
  LONG priority;
  LONG basePriority;
};

using NtQueryInformationFn = LONG(NTAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);

// Looked up at run time; nullptr if ntdll or the export is absent.
NtQueryInformationFn NtFunction(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll ? reinterpret_cast<NtQueryInformationFn>(
                     reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)))
               : nullptr;
}

template <typename T>
bool ReadRemote(HANDLE process, std::uint64_t address, T& value) {
  // Zero is refused, and so is an address a 32-bit helper cannot form as a pointer.
  if (address == 0 || address > UINTPTR_MAX) {
    return false;
  }
  SIZE_T read = 0;
  // Succeeds only when every byte of the value was read.
  return ReadProcessMemory(process,
                           reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)),
                           &value, sizeof value, &read) &&
         read == sizeof value;
}

std::uint64_t GdiTableAddress(HANDLE process, [[maybe_unused]] DWORD threadId, std::string& error) {
  const auto queryProcess = NtFunction("NtQueryInformationProcess");
  ProcessBasicInformation basic = {};
  if (!queryProcess || queryProcess(process, 0, &basic, sizeof basic, nullptr) != 0) {
    error = "NtQueryInformationProcess failed";
    return 0;
  }
  const auto peb = reinterpret_cast<std::uintptr_t>(basic.pebBaseAddress);
#ifdef _WIN64
  std::uint64_t table = 0;
  // The result is not checked: on failure table stays 0, and the check below reports it.
  ReadRemote(process, peb + kPebGdiTable, table);
#else
  std::uint32_t table32 = 0;
  ReadRemote(process, peb + kPebGdiTable, table32);
  std::uint64_t table = table32;
  // Taken only when the 32-bit slot is empty and a thread of the process is known.
  if (table == 0 && threadId != 0) {
    // Wine keeps the table of a 32-bit process in its 64-bit PEB, found through the 64-bit
    // TEB whose address it notes in the 32-bit TEB's GdiBatchCount.
    const auto queryThread = NtFunction("NtQueryInformationThread");
    const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    ThreadBasicInformation info = {};
    const bool gotTeb =
        thread && queryThread && queryThread(thread, 0, &info, sizeof info, nullptr) == 0;
    if (thread) {
      CloseHandle(thread);
    }
    std::uint32_t teb64 = 0;
    std::uint64_t peb64 = 0;
    if (gotTeb &&
        ReadRemote(process,
                   reinterpret_cast<std::uintptr_t>(info.tebBaseAddress) + kTebGdiBatchCount,
                   teb64) &&
        ReadRemote(process, std::uint64_t{teb64} + kTeb64Peb, peb64)) {
      ReadRemote(process, peb64 + kPeb64GdiTable, table);
    }
  }
#endif
  if (table == 0) {
    error = "the process has no GDI handle table where Wine keeps it";
  }
  return table;
}

bool CountGdiObjects(HANDLE process, DWORD threadId, long& count, std::string& error) {
  const std::uint64_t table = GdiTableAddress(process, threadId, error);
  // On a 32-bit helper, a 64-bit table address cannot be read.
  if (table == 0 || table > UINTPTR_MAX) {
    return false;
  }
  std::vector<GdiHandleEntry> entries(kGdiHandleCount);
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(table)),
                         entries.data(), entries.size() * sizeof(GdiHandleEntry), &read) ||
      read != entries.size() * sizeof(GdiHandleEntry)) {
    error = "cannot read the GDI handle table (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  long live = 0;
  long stock = 0;
  for (const GdiHandleEntry& e : entries) {
    if (e.object != 0) {
      // Entries whose object is 0 are freed and skipped; those with the 0x80 type bit go to stock,
      // all others to live.
      ++((e.type & kStockFlag) != 0 ? stock : live);
    }
  }
  // Every process has its stock objects: without them this is not the table.
  if (stock == 0) {
    error = "the GDI handle table holds no stock object; its layout is not the one expected";
    return false;
  }
  count = live;
  return true;
}

}  // namespace

bool CountGuiObjects(DWORD processId, GuiObjectCounts& counts, std::string& error) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!process) {
    error = "OpenProcess failed (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // Cleared so that a zero result with no error set is taken as a true zero count.
  SetLastError(0);
  const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(process, GR_USEROBJECTS);
  bool ok = true;
  // Only both counts zero with an error set falls through to the table and window path.
  if (gdi != 0 || user != 0 || GetLastError() == 0) {
    counts = {static_cast<long>(gdi), static_cast<long>(user), "GetGuiResources"};
  } else {
    BOOL targetWow64 = FALSE;
    BOOL selfWow64 = FALSE;
    IsWow64Process(process, &targetWow64);
    IsWow64Process(GetCurrentProcess(), &selfWow64);
    // The PEB and TEB offsets used depend on the helper's own build, so a mismatched target is
    // refused.
    if (targetWow64 != selfWow64) {
      error = "the helper and the process it counts differ in architecture";
      ok = false;
    } else {
      const WindowCount windows = CountWindows(processId);
      // Stays -1 if the table cannot be read; counts is still filled, but ok is false.
      long gdiCount = -1;
      ok = CountGdiObjects(process, windows.threadId, gdiCount, error);
      counts = {gdiCount, windows.count, "Wine GDI handle table and windows"};
    }
  }
  // Reached on every path once the process is open.
  CloseHandle(process);
  return ok;
}
