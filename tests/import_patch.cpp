/*
 * Redirects one named import of a loaded library by overwriting its entry in the import address
 * table, and restores it later. The constructor walks the PE headers in memory from the module
 * base to the import descriptors, then to the matching name, and WriteSlot makes the change. The
 * destructor sends the saved pointer back through WriteSlot, so the library must stay loaded until
 * then. Patches of the same entry must be destroyed in reverse order, or an older pointer is left
 * behind.
 */
#include "tests/import_patch.h"

#if defined(_WIN32)

#include <windows.h>

#include <cstring>

namespace ostrel_test {

namespace {

bool SameLibraryName(const char* a, const char* b) {
  const auto lower = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  // The loop stops at the first terminator, so a mere prefix fails here: "a.dll" against "a.dllx"
  // compares '\0' with 'x'.
  return *a == *b;
}

// The import address table is read-only once the loader has bound it.
bool WriteSlot(void** slot, void* value) {
  DWORD protection = 0;
  if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection) == 0) return false;
  *slot = value;
  // VirtualProtect fails if given no place to store the old protection.
  DWORD unused = 0;
  VirtualProtect(slot, sizeof *slot, protection, &unused);
  FlushInstructionCache(GetCurrentProcess(), slot, sizeof *slot);
  return true;
}

}  // namespace

void* LoadedLibrary(const char* name) { return reinterpret_cast<void*>(GetModuleHandleA(name)); }

void* LibraryAt(const void* address) {
  HMODULE module = nullptr;
  // The lookup takes no reference, so callers have nothing to release.
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &module) == 0) return nullptr;
  return reinterpret_cast<void*>(module);
}

ImportPatch::ImportPatch(void* library, const char* dll, const char* function, void* replacement) {
  if (library == nullptr) {
    error_ = "no library to patch";
    return;
  }
  char file[MAX_PATH] = {};
  GetModuleFileNameA(static_cast<HMODULE>(library), file, MAX_PATH);
  const std::string name = file;
  auto* base = static_cast<unsigned char*>(library);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) {
    error_ = name + " imports nothing";
    return;
  }
  for (const auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (!SameLibraryName(reinterpret_cast<const char*>(base + entry->Name), dll)) continue;
    // The lookup table names the imports; the address table, entry for entry,
    // holds what the loader bound each name to.
    const DWORD lookup =
        entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + lookup);
    auto* bound = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++bound) {
      // An ordinal import holds a number instead of the offset of a name, so it must be skipped
      // before that offset is followed.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* named =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) != 0) continue;
      auto** slot = reinterpret_cast<void**>(&bound->u1.Function);
      void* original = *slot;
      if (!WriteSlot(slot, replacement)) {
        error_ = "cannot write the import address table of " + name;
        return;
      }
      // Set only after a successful write, since ok() and the destructor take a non-null slot to
      // mean patched.
      slot_ = slot;
      original_ = original;
      return;
    }
  }
  error_ = name + " does not import " + function + " from " + dll;
}

ImportPatch::~ImportPatch() {
  if (slot_ != nullptr) WriteSlot(slot_, original_);
}

}  // namespace ostrel_test

#endif  // _WIN32
