// What differs between the 32-bit and the 64-bit Windows programs, checked
// when each is compiled: the 64-bit build runs its tests under Wine, the
// 32-bit build cannot be run here, so whatever its code relies on about
// sizes and calling conventions is held to here instead. Compiled with the
// same definitions as the programs (the top-level CMakeLists.txt); nothing
// in it runs.
// windows.h first: the others build on it.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dbt.h>
#include <setupapi.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <type_traits>

#include "trace/files.h"
#include "trace/record.h"

namespace {

constexpr bool k64 = sizeof(void*) == 8;
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8);

// A window keeps its object's address in GWLP_USERDATA and casts it back:
// LONG_PTR must hold a pointer whole, and SetWindowLongPtrW (on 32-bit
// Windows a macro for SetWindowLongW) must take and give LONG_PTR.
static_assert(sizeof(LONG_PTR) == sizeof(void*));
static_assert(sizeof(LPARAM) == sizeof(void*) && sizeof(WPARAM) == sizeof(void*));
static_assert(sizeof(LRESULT) == sizeof(void*));
static_assert(
    std::is_same_v<decltype(&::SetWindowLongPtrW), LONG_PTR(WINAPI*)(HWND, int, LONG_PTR)>);
static_assert(std::is_same_v<decltype(&::GetWindowLongPtrW), LONG_PTR(WINAPI*)(HWND, int)>);
// A handle passed through a window's user data (the removal notice's event).
static_assert(sizeof(HANDLE) == sizeof(LONG_PTR));

// Callbacks: on 32-bit Windows the system calls them __stdcall, and a
// function of the default __cdecl convention would corrupt the stack when
// called. The programs pass their procedures without casts, so a procedure
// declared without CALLBACK fails to compile in the 32-bit build; these
// show that the types they are checked against tell the conventions apart
// there (on 64-bit Windows there is one convention).
using PlainProcedure = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
static_assert(std::is_same_v<WNDPROC, LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM)>);
static_assert(std::is_same_v<WNDPROC, PlainProcedure> == k64);
static_assert(std::is_same_v<PHANDLER_ROUTINE, BOOL(WINAPI*)(DWORD)>);
static_assert(std::is_same_v<PHANDLER_ROUTINE, BOOL (*)(DWORD)> == k64);

// The structures the programs hand to the system with their size in them
// (cbSize, DCBlength, dbch_size): the sizes each Windows expects, as its
// SDK lays them out for x86 and x64. A packing pragma left open before an
// include, or a header of the wrong architecture, shows here.
static_assert(sizeof(WNDCLASSEXW) == (k64 ? 80 : 48));
static_assert(sizeof(MENUITEMINFOW) == (k64 ? 80 : 48));
static_assert(sizeof(MONITORINFO) == 40);
static_assert(offsetof(TTTOOLINFOW, lParam) + sizeof(LPARAM) ==
              (k64 ? 64 : 44));  // TTTOOLINFOW_V2_SIZE
static_assert(sizeof(TTTOOLINFOW) == (k64 ? 72 : 48));
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);
static_assert(sizeof(OPENFILENAMEW) == (k64 ? 152 : 88));
static_assert(sizeof(DOCINFOW) == (k64 ? 40 : 20));
static_assert(sizeof(LOGFONTW) == 92);
static_assert(sizeof(DCB) == 28);
static_assert(sizeof(COMMTIMEOUTS) == 20);
static_assert(sizeof(COMSTAT) == 12);
static_assert(sizeof(OVERLAPPED) == (k64 ? 32 : 20));
static_assert(sizeof(DEV_BROADCAST_HDR) == 12);
static_assert(sizeof(DEV_BROADCAST_HANDLE) == (k64 ? 56 : 44));
static_assert(sizeof(SP_DEVINFO_DATA) == (k64 ? 32 : 28));

// size_t against DWORD: a count the system takes as DWORD is 32 bits on
// both, while size_t follows the pointer. Reads and writes of files and
// the port pass at most a chunk of 1 MiB, or a buffer of a known small
// size, so the narrowing casts never lose bits; the console's chunks too.
static_assert(sizeof(DWORD) == 4);
static_assert(sizeof(std::size_t) == sizeof(void*));
static_assert((std::size_t{1} << 20) <= MAXDWORD);

// Times: the trace stamps its files and lines through time_t (trace::files::ToUtc),
// the reports and the history show times through it. A 32-bit time_t (the
// default of mingw-w64's msvcrt on x86) ends in January 2038, within the
// life of a workshop PC; the build asks for the 64-bit one.
static_assert(sizeof(std::time_t) == 8, "time_t must be 64 bits (__MINGW_USE_VC2005_COMPAT)");
static_assert(std::is_same_v<decltype(&vpdiag::trace::files::ToUtc), std::tm (*)(std::time_t)>);
static_assert(std::chrono::system_clock::duration::max().count() / 1'000'000'000 > INT32_MAX);
static_assert(sizeof(vpdiag::trace::Record::us) == 8);

}  // namespace
