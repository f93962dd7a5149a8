// How a run-time module marks the functions its loader looks up, and the
// calling convention of a module's C interface.
#pragma once

// On Windows the module's .def file names the exports; elsewhere every
// symbol but them is hidden, so they are marked visible.
#ifdef _WIN32
#define PLATFORM_MODULE_EXPORT extern "C"
#else
#define PLATFORM_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The convention of the Win32 API (WINAPI) for interfaces that must not
// depend on the system's headers; the only one on POSIX.
#ifdef _WIN32
#define PLATFORM_STDCALL __stdcall
#else
#define PLATFORM_STDCALL
#endif
