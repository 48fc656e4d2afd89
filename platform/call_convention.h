// The calling convention every boundary of the plug-in uses: __stdcall on
// 32-bit Windows (the host, the board library and the host image library all
// speak it), the platform default elsewhere.
#pragma once

#if defined(_WIN32)
#define CAPTFG_CALL __stdcall
#else
#define CAPTFG_CALL
#endif
