// Replacing one imported function of a loaded Windows library, for tests.
//
// A Windows DLL carries its own copy of the C++ runtime and binds its calls
// into other DLLs through its import address table; a test program cannot
// interpose on them by defining the functions itself, as it can with a shared
// object on Linux. ImportPatch swaps one entry of that table for the life of
// the object, so only the patched library sees the replacement.
#pragma once

#if defined(_WIN32)

#include <string>

namespace ostrel_test {

// The loaded library (its module handle) by file name, or the one whose image
// holds the address; null when there is none.
void* LoadedLibrary(const char* name);
void* LibraryAt(const void* address);

class ImportPatch {
 public:
  // Points the import of `function` from `dll` (compared without regard to
  // case, as Windows compares library names) in the loaded library `library`
  // at `replacement`. ok() tells whether the import was found and patched;
  // error() says why not.
  ImportPatch(void* library, const char* dll, const char* function, void* replacement);
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;
  ~ImportPatch();  // puts the original entry back

  bool ok() const { return slot_ != nullptr; }
  const std::string& error() const { return error_; }
  // The function that the entry pointed at before the patch.
  void* original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
  std::string error_;
};

}  // namespace ostrel_test

#endif  // _WIN32
