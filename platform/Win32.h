// The Win32 subset that atomfix and thumbnailer are written against.
//
// On Windows this header only pulls in the system headers. Everywhere else it
// declares exactly the types, constants and calls the two programs use, with
// their Win32 names and values; platform/posix implements them. Nothing here is
// copied from a system header: every declaration follows from what the
// programs need, so the subset stays small and every call has a test.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <conio.h>
#include <objbase.h>
#include <shlobj.h>
#include <mmsystem.h>
#include <strmif.h>
#include <uuids.h>
#else

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- base types
#define WINAPI
#define STDMETHODCALLTYPE
#define CALLBACK

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char CHAR;
typedef char16_t WCHAR;  // 16-bit on every platform, never Linux's wchar_t
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* LPOLESTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef LONG HRESULT;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef void* HANDLE;
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HGDIOBJ__* HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef struct HINSTANCE__* HMODULE;
typedef struct HKEY__* HKEY;
typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef int (*FARPROC)();

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

#define MAX_PATH 260

// ---------------------------------------------------------------- HRESULT
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define FACILITY_WIN32 7
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))

inline HRESULT HRESULT_FROM_WIN32(DWORD x) {
  return (HRESULT)x <= 0 ? (HRESULT)x : (HRESULT)((x & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}

// ---------------------------------------------------------------- errors
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_GEN_FAILURE 31L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_IO_DEVICE 1117L

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

// ---------------------------------------------------------------- files
#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
#define FILE_NAME_NORMALIZED 0x0
#define VOLUME_NAME_DOS 0x0

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
[[nodiscard]] BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                                   LPOVERLAPPED overlapped);
[[nodiscard]] BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                                    LPOVERLAPPED overlapped);
[[nodiscard]] BOOL WINAPI CloseHandle(HANDLE object);
[[nodiscard]] BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                                           DWORD moveMethod);
[[nodiscard]] BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);

typedef enum _FILE_INFO_BY_HANDLE_CLASS { FileAllocationInfo = 5 } FILE_INFO_BY_HANDLE_CLASS;
typedef struct _FILE_ALLOCATION_INFO {
  LARGE_INTEGER AllocationSize;
} FILE_ALLOCATION_INFO;
// FileAllocationInfo only: reserves the disk space of the file's first
// AllocationSize bytes, leaving its size as it is (Linux: fallocate with
// FALLOC_FL_KEEP_SIZE). ERROR_NOT_SUPPORTED where the file system cannot,
// ERROR_DISK_FULL when the space is not there.
[[nodiscard]] BOOL WINAPI SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass,
                                                     LPVOID info, DWORD infoSize);
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
[[nodiscard]] BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes);
[[nodiscard]] BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName);
// With MOVEFILE_REPLACE_EXISTING an existing file at newFileName is replaced
// in one step (a read-only one is refused, as on Windows); without it, as
// MoveFileA. Other flags are refused.
[[nodiscard]] BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
[[nodiscard]] BOOL WINAPI DeleteFileA(LPCSTR fileName);
HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
// The next entry of a wildcard search, in the order of their names (the
// first came from FindFirstFileA); ERROR_NO_MORE_FILES after the last, and
// at once for a search without wildcards.
[[nodiscard]] BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData);
BOOL WINAPI FindClose(HANDLE findFile);
// A new folder; ERROR_ALREADY_EXISTS when the path names anything already,
// ERROR_PATH_NOT_FOUND when the folder that should hold it is missing.
[[nodiscard]] BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
// The bytes free on the file system that holds the folder: for this user,
// in all, and free in all. Any out-parameter may be null.
[[nodiscard]] BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directoryName,
                                              PULARGE_INTEGER freeBytesAvailableToCaller,
                                              PULARGE_INTEGER totalNumberOfBytes,
                                              PULARGE_INTEGER totalNumberOfFreeBytes);

// The volume serial number and the file index together name one file,
// whatever path or link reached it. On POSIX they come from the device and
// inode numbers; the times are not filled in (zero).
typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
// FILE_TYPE_DISK for a regular file; FILE_TYPE_PIPE for a FIFO or a socket;
// FILE_TYPE_CHAR for a character device; FILE_TYPE_UNKNOWN for anything else
// (a block device, whose size says nothing about its content). On failure
// FILE_TYPE_UNKNOWN with the last error set; on success the last error is 0.
DWORD WINAPI GetFileType(HANDLE file);
// The absolute path of the open file with every link resolved. Returns the
// length without the terminator; when size is too small, the size needed
// including the terminator; 0 on failure.
DWORD WINAPI GetFinalPathNameByHandleA(HANDLE file, LPSTR path, DWORD size, DWORD flags);

// ---------------------------------------------------------------- process, console
LPSTR WINAPI GetCommandLineA();
DWORD WINAPI GetCurrentProcessId();
HWND WINAPI GetConsoleWindow();
BOOL WINAPI IsWindowVisible(HWND window);
// The C runtime's direct console key read: one key, no echo, no Enter.
int _getch();

// ---------------------------------------------------------------- code page
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wideChar, int wideCharCount);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               BOOL* usedDefaultChar);
// Always false on POSIX: UTF-8 is no double-byte code page.
BOOL WINAPI IsDBCSLeadByte(BYTE testChar);
LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength);

// ---------------------------------------------------------------- atomics, time
LONG WINAPI InterlockedIncrement(LONG volatile* addend);
LONG WINAPI InterlockedDecrement(LONG volatile* addend);
DWORD WINAPI timeGetTime();
void WINAPI Sleep(DWORD milliseconds);

// ---------------------------------------------------------------- modules
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// ---------------------------------------------------------------- GUIDs, COM
typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes in memory");

inline bool operator==(const GUID& a, const GUID& b) {
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(&a);
  const uint8_t* pb = reinterpret_cast<const uint8_t*>(&b);
  for (int i = 0; i < 16; ++i)
    if (pa[i] != pb[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#define IsEqualGUID(a, b) ((a) == (b))
#define IsEqualIID(a, b) ((a) == (b))
#define IsEqualCLSID(a, b) ((a) == (b))

struct IUnknown {
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  // No virtual destructor: it would take table slots and move every method
  // after Release away from its place. Objects are destroyed by their own
  // Release, through their most derived type, never through an interface.
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid,
                                                                 void** object) = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

// {00000000-0000-0000-C000-000000000046}, {00000001-0000-0000-C000-000000000046}
extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;

#define CLSCTX_INPROC_SERVER 0x1
#define COINIT_APARTMENTTHREADED 0x2

[[nodiscard]] HRESULT WINAPI CoInitialize(LPVOID reserved);
void WINAPI CoUninitialize();
[[nodiscard]] HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid,
                                              LPVOID* object);
[[nodiscard]] HRESULT WINAPI StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
LPVOID WINAPI CoTaskMemAlloc(size_t size);
void WINAPI CoTaskMemFree(LPVOID memory);

// What an in-process server exports, resolved by CoCreateInstance.
typedef HRESULT(WINAPI* DllGetClassObjectFunction)(REFCLSID clsid, REFIID riid, LPVOID* object);

// ---------------------------------------------------------------- DirectShow sample
typedef LONGLONG REFERENCE_TIME;
typedef struct _AMMediaType AM_MEDIA_TYPE;

// IMediaSample in its table order. A component may implement only GetPointer
// and GetActualDataLength for real; the rest may answer E_NOTIMPL.
struct IMediaSample : IUnknown {
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) = 0;
  virtual LONG STDMETHODCALLTYPE GetSize() = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL isSyncPoint) = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL isPreroll) = 0;
  virtual LONG STDMETHODCALLTYPE GetActualDataLength() = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** mediaType) = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* mediaType) = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
};

// {E436EB7D-524F-11CE-9F53-0020AF0BA770}, {00000001-0000-0010-8000-00AA00389B71}
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_PCM;

// ---------------------------------------------------------------- registry
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define KEY_QUERY_VALUE 0x0001
#define KEY_READ 0x20019
#define REG_SZ 1

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, HKEY* result);
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, BYTE* data,
                                LPDWORD dataSize);
LSTATUS WINAPI RegCloseKey(HKEY key);

// ---------------------------------------------------------------- shell folders
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROGRAM_FILES_COMMON 0x002b
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

[[nodiscard]] HRESULT WINAPI SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* idList);
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST idList, LPSTR path);

// ---------------------------------------------------------------- GDI
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020UL

HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset);
int WINAPI SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                     UINT usage);
BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop);
BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);

#endif  // _WIN32
