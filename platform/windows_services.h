// The few Windows services the plug-in uses. On Windows they come from
// <windows.h> and the C runtime; elsewhere a stand-in library provides the
// same names, so the plug-in's code is the same on both.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <malloc.h>
#include <windows.h>

#else

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef void *HANDLE;
typedef void *HWND;
typedef void *HINSTANCE;
typedef void *HLOCAL;
typedef size_t SIZE_T;
typedef char *LPSTR;
typedef const char *LPCSTR;

#define WINAPI
#define TRUE 1
#define FALSE 0

#define MB_OK 0x00000000u
#define MB_ICONERROR 0x00000010u
#define MB_TASKMODAL 0x00002000u
#define MB_TOPMOST 0x00040000u
#define IDOK 1

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_TIME_CRITICAL 15

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#ifdef __cplusplus
extern "C" {
#endif

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
HWND GetFocus(void);
HANDLE GetCurrentThread(void);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);
LPSTR lstrcpyA(LPSTR destination, LPCSTR source);
int lstrlenA(LPCSTR text);
void *_aligned_malloc(size_t bytes, size_t alignment);
void _aligned_free(void *memory);

#ifdef __cplusplus
}
#endif

#endif
