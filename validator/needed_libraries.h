// Which shared libraries a loaded library names as the ones it needs: the
// NEEDED entries of its ELF dynamic section, and theirs in turn, read from
// the libraries as the dynamic loader mapped them into this process.
//
// A module that uses the host's operations without naming the host library
// among them loads into a program that has the host library loaded already
// (the symbols come from the process), and nowhere else; the validator's
// `library` test tells such a module how to link.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace validator {

// The SONAME of the loaded library that holds the address (a function or
// object of it), or none when the address lies in no loaded shared library
// with a SONAME (and on Windows, whose DLLs have none).
std::optional<std::string> SonameAt(const void* address);

// Whether the loaded library that holds `inside` names `soname` among its
// NEEDED entries or among those of the libraries they name, at any depth:
// when it does, the chain of names from the library's own entry to the one
// that names it (one name when the library names it itself); none when it
// does not. Libraries are found among those loaded in the process, by their
// SONAME or, without one, by their file name.
std::optional<std::vector<std::string>> NeededChain(const void* inside, const std::string& soname);

}  // namespace validator
