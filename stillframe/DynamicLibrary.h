// A module loaded at run time from where such modules are installed.
#pragma once

#include <cstdint>

#include "platform/Win32.h"

// Places LoadFromFolder knows; any other value means no folder at all.
enum class LibraryFolder : int32_t {
  WindowsFolder = 1,       // the Windows folder
  SystemFolder = 2,        // the system folder
  ProgramFilesFolder = 3,  // program files
  VendorFolder = 4,        // program files\Vestrel
  VendorSharedFolder = 5,  // common files\Vestrel Shared
  ProductFolder = 6,       // the folder GetProductPath gives
  KotaFolder = 7,          // program files\Vestrel\KOTA
};

// Owns at most one loaded module and frees it in Unload or on destruction.
// A subclass binds its entry points in ResolveEntryPoints; a module whose
// binding fails is freed again at once, so a held module always has them.
// The virtual operations keep their table order (Reset ... Unload); the
// destructor is declared after them.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Forgets the module without freeing it.
  virtual void Reset();
  virtual void Free();
  // A subclass forgets its bound entry points.
  virtual void ClearEntryPoints();
  // A subclass binds its entry points; a failure unloads the module.
  [[nodiscard]] virtual HRESULT ResolveEntryPoints();
  // S_FALSE when a module is held already (nothing changes); otherwise S_OK
  // whether or not a module could be loaded: look at Module() afterwards.
  // Tries fileName by itself first when bareNameFirst, then the folder of
  // kind followed by subPath (either may be null) and fileName.
  [[nodiscard]] virtual HRESULT LoadFromFolder(LibraryFolder kind, const char* subPath, const char* fileName,
                                               bool bareNameFirst);
  // Loads the in-process server registered for clsid. S_FALSE when a module
  // is held already, E_FAIL when none could be loaded, otherwise the result
  // of ResolveEntryPoints.
  [[nodiscard]] virtual HRESULT LoadFromClsid(const CLSID& clsid);
  // Fills buffer (MAX_PATH bytes) with the product folder from the registry,
  // or with "Vestrel\TORVANE" and then sets *specialFolder to
  // CSIDL_PROGRAM_FILES (the folder it lies in). Returns buffer.
  virtual char* GetProductPath(int* specialFolder, char* buffer);
  // S_FALSE when nothing is loaded; S_OK after freeing the module.
  [[nodiscard]] virtual HRESULT Unload();

  virtual ~DynamicLibrary();

  HMODULE Module() const { return module_; }

 protected:
  // The module's export, or null (also when no module is held).
  FARPROC Export(const char* name) const;

 private:
  [[nodiscard]] HRESULT AdoptModule(HMODULE module);

  HMODULE module_ = nullptr;  // owned while loaded_
  bool loaded_ = false;
};
