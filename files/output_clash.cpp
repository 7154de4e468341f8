// Finding the outputs of a run that are other files of it, at its start and
// again as each is opened or replaced.
#include "files/output_clash.h"

#include <utility>

namespace files {
namespace {

bool IsOutput(const RunFile& f) { return !f.option.empty() || f.descriptor >= 0; }

bool Written(const RunFile& f) { return IsOutput(f) || f.saved; }

FileId Identify(const RunFile& f) {
  return f.descriptor >= 0 ? IdentifyDescriptor(f.descriptor) : IdentifyName(f.path);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  return SameFile(IdentifyName(a), IdentifyName(b));
}

RunFiles::RunFiles(std::vector<RunFile> files) : files_(std::move(files)) {
  // A script may read one file on many lines: each name is looked at once.
  std::unordered_map<std::string, FileId> named;
  start_.reserve(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const RunFile& f = files_[i];
    if (f.descriptor >= 0) {
      start_.push_back(IdentifyDescriptor(f.descriptor));
    } else {
      const auto [it, added] = named.try_emplace(f.path);
      if (added) it->second = IdentifyName(f.path);
      start_.push_back(it->second);
    }
    index_.emplace(f.what, i);
    if (IsOutput(f)) outputs_.push_back(i);
  }
  held_ = start_;
}

FileId RunFiles::Now(std::size_t index) const { return Identify(files_[index]); }

bool RunFiles::Compared(std::size_t i, std::size_t j) const {
  if (i == j) return false;
  const RunFile& a = files_[i];
  const RunFile& b = files_[j];
  // Two standard streams on one file (`> log 2>&1`) are one stream.
  if (a.descriptor >= 0 && b.descriptor >= 0) return false;
  return IsOutput(a) || IsOutput(b);
}

std::string RunFiles::Message(std::size_t i, std::size_t j) const {
  // Told from the output's side; of two outputs, from the later one's.
  if (!IsOutput(files_[i]) || (IsOutput(files_[j]) && j > i)) std::swap(i, j);
  const RunFile& out = files_[i];
  const RunFile& other = files_[j];
  if (out.descriptor >= 0) return out.what + " is " + other.path + ", " + other.what;
  return out.option + ": " + out.path + " is " + other.what;
}

std::optional<std::string> RunFiles::FirstClash() const {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!IsOutput(files_[i])) continue;
    for (std::size_t j = 0; j < files_.size(); ++j) {
      if (!Compared(i, j) || (IsOutput(files_[j]) && j > i)) continue;
      if (SameFile(start_[i], start_[j])) return Message(i, j);
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> RunFiles::Find(const std::string& what) const {
  const auto it = index_.find(what);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> RunFiles::FindOutput(const std::string& path) const {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i].option.empty() && files_[i].path == path) return i;
  }
  return std::nullopt;
}

std::optional<std::string> RunFiles::CheckAgain(std::size_t index, const FileId& target) const {
  if (target.kind == FileId::Kind::kStream) return std::nullopt;
  // An output is compared with every file; any other only with the outputs.
  std::vector<std::size_t> all;
  if (IsOutput(files_[index])) {
    all.resize(files_.size());
    for (std::size_t j = 0; j < all.size(); ++j) all[j] = j;
  }
  const std::vector<std::size_t>& others = IsOutput(files_[index]) ? all : outputs_;
  std::unordered_map<std::string, FileId> now;  // each name looked at once
  for (const std::size_t j : others) {
    if (!Compared(index, j)) continue;
    bool same = false;
    if (Written(files_[j])) {
      // An output's name may lead elsewhere now, but it writes only the
      // file it was checked for (or is refused): that file is what counts.
      same = SameFile(target, held_[j]);
    } else if (SameFile(target, start_[j])) {
      same = true;
    } else {
      const auto [it, added] = now.try_emplace(files_[j].path);
      if (added) it->second = Now(j);
      same = SameFile(target, it->second);
    }
    if (same) return Message(index, j);
  }
  return std::nullopt;
}

void RunFiles::Wrote(std::size_t index) { held_[index] = Now(index); }

bool RunFiles::Is(std::size_t index, const FileId& target) const {
  return SameFile(target, start_[index]) || SameFile(target, Now(index));
}

}  // namespace files
