// Runs a program and writes its exit code, all 32 bits, in hexadecimal to a
// file: a shell on the build machine sees only the low 8 bits of a Windows
// program's exit code.
//
//   exitcode.exe <code file> <program> [arguments...]
//
// The program's command line is this one's, less the first two words, passed
// on as typed, so its quoting reaches the program unchanged. Standard input,
// output and error are inherited.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The rest of the command line after one word (quoted or not) and the blanks
// that follow it.
const wchar_t* SkipWord(const wchar_t* text) {
  bool quoted = false;
  for (; *text != L'\0'; ++text) {
    if (*text == L'"') quoted = !quoted;
    else if (!quoted && (*text == L' ' || *text == L'\t')) break;
  }
  while (*text == L' ' || *text == L'\t') ++text;
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: exitcode <code file> <program> [arguments...]\n", stderr);
    return 2;
  }
  const wchar_t* childLine = SkipWord(SkipWord(GetCommandLineW()));
  // CreateProcessW may write into the command line it is given.
  std::wstring commandLine(childLine);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "exitcode: cannot start the program (error %lu)\n", GetLastError());
    return 3;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  const BOOL known = GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!known) return 4;

  FILE* codeFile = _wfopen(argv[1], L"w");
  if (codeFile == nullptr) return 5;
  const bool written = std::fprintf(codeFile, "%08lx\n", exitCode) > 0;
  return std::fclose(codeFile) == 0 && written ? 0 : 5;
}
