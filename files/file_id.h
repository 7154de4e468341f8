// What tells one file from another: the identity that every name leading to
// one file shares, taken from the file itself where it exists and from the
// folder it would be made in where it does not.
#pragma once

#include <cstdint>
#include <string>

namespace files {

// Links followed before the name counts as a loop, as the system counts them.
inline constexpr int kMostLinks = 40;

struct FileId {
  enum class Kind {
    kStream,  // a standard stream, a device, a FIFO, a folder: never the same as another
    kFile,    // a file that is there
    kNew,     // a name with no file yet
  };
  Kind kind = Kind::kStream;
  // kFile: the file's device and inode (Windows: its volume and file index);
  // kNew: those of the folder it would be made in (0 when there is none).
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  // kNew: its name in that folder (Windows, or no folder: its whole
  // absolute name; Windows names are compared without regard to case).
  std::string name;
};

// Whether two identities are one file; a stream is never the same as another.
bool SameFile(const FileId& a, const FileId& b);

// The file a name the user gave leads to, taken in the start folder
// (start_folder.h): symbolic links are followed, and a link to nothing leads
// to the file it would make. "" and "-" are standard streams.
FileId IdentifyName(const std::string& name);

// The file open on a descriptor (a standard stream): a regular file is that
// file, anything else (a terminal, a pipe, a device) a stream.
FileId IdentifyDescriptor(int fd);

#if !defined(_WIN32)
// The entry `base` of an open folder as it is now, its links not followed:
// the file a rename onto it would replace, or the one it would make.
FileId IdentifyEntry(int folder, const std::string& base);
#endif

}  // namespace files
