/*
 * Loads a module from a known folder or from a COM class's registration and keeps hold of it. Both
 * load paths leave a module that is already held alone, and pass a newly loaded one to
 * AdoptModule, which lets the subclass bind its entry points and unloads the module if that fails.
 * The module handle and the loaded flag change together, so Unload frees each adopted module at
 * most once.
 */
#include "stillframe/DynamicLibrary.h"

#include "common/SpecialFolder.h"
#include "common/TextString.h"
#include "stillframe/RegistryValueReader.h"

namespace {

constexpr int kNoSpecialFolder = -1;
constexpr char kProductKey[] = "Software\\Vestrel\\TORVANE";
constexpr char kDefaultProductFolder[] = "Vestrel\\TORVANE";

struct FolderRule {
  int specialFolder;      // a CSIDL, or kNoSpecialFolder
  const char* subFolder;  // appended below it, or null
};

FolderRule RuleOf(LibraryFolder kind) {
  switch (kind) {
    case LibraryFolder::WindowsFolder:
      return {CSIDL_WINDOWS, nullptr};
    case LibraryFolder::SystemFolder:
      return {CSIDL_SYSTEM, nullptr};
    case LibraryFolder::ProgramFilesFolder:
      return {CSIDL_PROGRAM_FILES, nullptr};
    case LibraryFolder::VendorFolder:
      return {CSIDL_PROGRAM_FILES, "Vestrel"};
    case LibraryFolder::VendorSharedFolder:
      return {CSIDL_PROGRAM_FILES_COMMON, "Vestrel Shared"};
    case LibraryFolder::KotaFolder:
      return {CSIDL_PROGRAM_FILES, "Vestrel\\KOTA"};
    case LibraryFolder::ProductFolder:
      break;  // worked out by the caller
  }
  return {kNoSpecialFolder, nullptr};
}

// The closing backslash lets the next piece be appended directly: "Vestrel\KOTA" followed by a
// file name gives "Vestrel\KOTA\name".
void AppendFolder(const char* folder, TextString* path) {
  path->Append(folder);
  path->EnsureTrailingBackslash();
}

}  // namespace

// After this, Unload returns S_FALSE and frees nothing, so the module stays loaded in the process.
void DynamicLibrary::Reset() {
  module_ = nullptr;
  loaded_ = false;
  ClearEntryPoints();
}

void DynamicLibrary::Free() { Unload(); }

// Also the version that runs when the destructor calls Unload, since the subclass part is already
// gone by then.
void DynamicLibrary::ClearEntryPoints() {}

HRESULT DynamicLibrary::ResolveEntryPoints() { return S_OK; }

HRESULT DynamicLibrary::LoadFromFolder(LibraryFolder kind, const char* subPath, const char* fileName,
                                       bool bareNameFirst) {
  if (module_ != nullptr) return S_FALSE;
  FolderRule rule = RuleOf(kind);
  char productFolder[MAX_PATH];
  if (kind == LibraryFolder::ProductFolder) {
    // A folder found in the registry leaves specialFolder at kNoSpecialFolder, so it starts the
    // path by itself; the default folder switches it to program files, which then goes in front.
    // The rule points into productFolder, which must outlive it.
    rule.subFolder = GetProductPath(&rule.specialFolder, productFolder);
  }

  TextString path;
  if (rule.specialFolder != kNoSpecialFolder) AppendSpecialFolder(rule.specialFolder, &path);
  if (rule.subFolder != nullptr) AppendFolder(rule.subFolder, &path);
  if (subPath != nullptr) AppendFolder(subPath, &path);
  if (fileName != nullptr) path.Append(fileName);

  HMODULE module = nullptr;
  if (bareNameFirst && fileName != nullptr) module = LoadLibraryA(fileName);
  if (module == nullptr && path.Length() > 0) module = LoadLibraryA(path.GetText());
  // A module without the entry points is unloaded again; IsLoaded tells.
  if (module != nullptr) (void)AdoptModule(module);
  return S_OK;
}

HRESULT DynamicLibrary::LoadFromClsid(const CLSID& clsid) {
  if (module_ != nullptr) return S_FALSE;
  TextString classText;
  classText.AssignGuid(clsid);
  TextString keyPath("CLSID\\");
  keyPath.AppendString(classText);
  keyPath.Append("\\InprocServer32");

  const TextString serverPath = RegistryValueReader(HKEY_CLASSES_ROOT, keyPath.GetText()).Read(nullptr, "");
  HMODULE module = nullptr;
  if (serverPath.Length() > 0) module = LoadLibraryA(serverPath.GetText());
  if (module == nullptr) return E_FAIL;
  return AdoptModule(module);
}

// The "Path" value wins over "XAppPath". *specialFolder is written only for the default, so the
// caller must set it beforehand.
char* DynamicLibrary::GetProductPath(int* specialFolder, char* buffer) {
  RegistryValueReader reader(HKEY_LOCAL_MACHINE, kProductKey);
  TextString folder = reader.Read("Path", "");
  if (folder.Length() == 0) folder = reader.Read("XAppPath", "");
  if (folder.Length() == 0) {
    if (specialFolder != nullptr) *specialFolder = CSIDL_PROGRAM_FILES;
    folder.Assign(kDefaultProductFolder);
  }
  folder.CopyTo(buffer, MAX_PATH);
  return buffer;
}

HRESULT DynamicLibrary::Unload() {
  if (!loaded_) return S_FALSE;
  FreeLibrary(module_);
  module_ = nullptr;
  // Entry points bound earlier lead into the freed module and must not be called again.
  ClearEntryPoints();
  loaded_ = false;
  return S_OK;
}

// S_FALSE when nothing was loaded; nothing else to report from a destructor.
DynamicLibrary::~DynamicLibrary() { (void)Unload(); }

FARPROC DynamicLibrary::Export(const char* name) const {
  return module_ == nullptr ? nullptr : GetProcAddress(module_, name);
}

HRESULT DynamicLibrary::AdoptModule(HMODULE module) {
  // Set before ResolveEntryPoints, because Export looks names up through module_ and would give
  // null for each one otherwise.
  module_ = module;
  loaded_ = true;
  const HRESULT resolved = ResolveEntryPoints();
  if (FAILED(resolved)) (void)Unload();  // the resolution failure is the result
  return resolved;
}
