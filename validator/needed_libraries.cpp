// The NEEDED entries of the loaded libraries, from their dynamic sections in
// this process's memory (the dynamic loader has mapped and read them).
#include "validator/needed_libraries.h"

#if !defined(_WIN32)
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <utility>
#endif

namespace validator {

#if defined(_WIN32)

std::optional<std::string> SonameAt(const void* /*address*/) { return std::nullopt; }

std::optional<std::vector<std::string>> NeededChain(const void* /*inside*/,
                                                    const std::string& /*soname*/) {
  return std::nullopt;
}

#else

namespace {

// One loaded library: where its segments lie, its SONAME and its NEEDED
// entries.
struct Loaded {
  std::string file;  // the file name, without its folder
  std::string soname;
  std::vector<std::string> needed;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> segments;  // [begin, end)

  bool Holds(std::uintptr_t a) const {
    for (const auto& [begin, end] : segments) {
      if (a >= begin && a < end) return true;
    }
    return false;
  }
  bool Named(const std::string& name) const {
    return soname.empty() ? file == name : soname == name;
  }
};

int AddLoaded(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  auto* all = static_cast<std::vector<Loaded>*>(data);
  Loaded l;
  const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
  l.file = path.substr(path.find_last_of('/') + 1);
  const ElfW(Dyn)* dynamic = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    const std::uintptr_t begin = info->dlpi_addr + p.p_vaddr;
    if (p.p_type == PT_LOAD) l.segments.emplace_back(begin, begin + p.p_memsz);
    // The loader gives the library's addresses as integers.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (p.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(begin);
  }
  if (dynamic != nullptr) {
    // The string table's address: the loader relocates it in place in most
    // libraries' (writable) dynamic sections; a read-only section keeps the
    // address relative to the library's base.
    std::uintptr_t strtab = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
      if (d->d_tag == DT_STRTAB) strtab = d->d_un.d_ptr;
    }
    if (strtab != 0 && strtab < info->dlpi_addr) strtab += info->dlpi_addr;
    if (strtab != 0) {
      const char* strings =
          reinterpret_cast<const char*>(strtab);  // NOLINT(performance-no-int-to-ptr)
      for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_NEEDED) l.needed.emplace_back(strings + d->d_un.d_val);
        if (d->d_tag == DT_SONAME) l.soname = strings + d->d_un.d_val;
      }
    }
  }
  all->push_back(std::move(l));
  return 0;
}

std::vector<Loaded> LoadedLibraries() {
  std::vector<Loaded> all;
  dl_iterate_phdr(&AddLoaded, &all);
  return all;
}

const Loaded* Holding(const std::vector<Loaded>& all, const void* address) {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  for (const Loaded& l : all) {
    if (l.Holds(a)) return &l;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> SonameAt(const void* address) {
  const std::vector<Loaded> all = LoadedLibraries();
  const Loaded* l = Holding(all, address);
  if (l == nullptr || l->soname.empty()) return std::nullopt;
  return l->soname;
}

std::optional<std::vector<std::string>> NeededChain(const void* inside, const std::string& soname) {
  const std::vector<Loaded> all = LoadedLibraries();
  const Loaded* start = Holding(all, inside);
  if (start == nullptr) return std::nullopt;
  // Breadth first, so that the shortest chain is the one told.
  std::deque<std::vector<std::string>> chains;
  std::set<std::string> seen;
  for (const std::string& n : start->needed) {
    if (seen.insert(n).second) chains.push_back({n});
  }
  while (!chains.empty()) {
    std::vector<std::string> chain = std::move(chains.front());
    chains.pop_front();
    if (chain.back() == soname) return chain;
    for (const Loaded& l : all) {
      if (!l.Named(chain.back())) continue;
      for (const std::string& n : l.needed) {
        if (!seen.insert(n).second) continue;
        std::vector<std::string> longer = chain;
        longer.push_back(n);
        chains.push_back(std::move(longer));
      }
      break;
    }
  }
  return std::nullopt;
}

#endif

}  // namespace validator
