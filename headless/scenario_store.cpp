// Reading each scenario file of a run once per version.
#include "headless/scenario_store.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

namespace headless {

void ScenarioStore::Want(const std::string& path, const std::string& vessel) {
  wanted_[path].push_back(vessel);
}

const ScenarioBlock* ScenarioStore::Find(const std::string& path, const std::string& vessel,
                                         std::string* error) {
  if (error != nullptr) error->clear();
  std::optional<BoundedFile> opened = BoundedFile::Open(path, "open the scenario file", error);
  if (!opened) return nullptr;
  const FileVersion& version = opened->version();
  if (version.regular) {
    const auto it = kept_.find(path);
    if (it != kept_.end() && it->second.version == version) {
      if (const ScenarioBlock* block = it->second.file.Find(vessel)) return block;
      // A block not wanted beforehand: not kept, so the file is read again.
    }
  }
  const std::optional<std::string> text = opened->Read(error);
  if (!text) return nullptr;
  std::vector<std::string>* names = nullptr;
  if (const auto wanted = wanted_.find(path); wanted != wanted_.end()) {
    names = &wanted->second;
    std::sort(names->begin(), names->end());
    names->erase(std::unique(names->begin(), names->end()), names->end());
  }
  const KeepBlock keep = [&](std::string_view name) {
    return name == vessel ||
           (names != nullptr &&
            std::binary_search(names->begin(), names->end(), name, std::less<std::string_view>()));
  };
  std::optional<ScenarioFile> file = ParseScenario(path, *text, keep, error);
  if (!file) return nullptr;
  ScenarioFile* held = nullptr;
  if (version.regular) {
    Kept& kept = kept_[path];
    kept.version = version;
    kept.file = std::move(*file);
    held = &kept.file;
  } else {
    stream_ = std::make_unique<ScenarioFile>(std::move(*file));
    held = stream_.get();
  }
  return held->Find(vessel);
}

void ScenarioStore::Replaced(const std::string& path) {
  kept_.erase(path);
  // What is kept of another name is judged by its version at its next read;
  // one remembered with the inode of the new file (freed by an earlier file
  // and taken again) could pass for it, and is dropped.
  const std::optional<FileVersion> now = VersionOfFile(path);
  if (!now) return;
  for (auto it = kept_.begin(); it != kept_.end();) {
    const bool same =
        it->second.version.device == now->device && it->second.version.inode == now->inode;
    it = same ? kept_.erase(it) : std::next(it);
  }
}

}  // namespace headless
