#include "tools/RecognitionModelCache.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The models kept at the most, the ones used last: a recipe changed often
// leaves no trail of old models.
constexpr size_t kKeptModels = 8;

// Copies through a file of this process's own, renamed into place, so that
// builds running at once never see half a model.
bool CopyInto(const fs::path& from, const fs::path& to) {
  std::error_code error;
  const fs::path partial = to.string() + "." + std::to_string(getpid()) + ".part";
  if (!fs::copy_file(from, partial, fs::copy_options::overwrite_existing, error) ||
      (fs::rename(partial, to, error), error)) {
    fs::remove(partial, error);
    return false;
  }
  return true;
}

void KeepOnlyTheLastUsed(const fs::path& folder) {
  std::error_code error;
  std::vector<std::pair<fs::file_time_type, fs::path>> kept;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".tpl") kept.emplace_back(fs::last_write_time(entry.path(), error), entry.path());
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = kKeptModels; i < kept.size(); ++i) fs::remove(kept[i].second, error);
}

}  // namespace

fs::path ModelCacheFolder() {
  const char* own = std::getenv("VQ_MODEL_CACHE");
  if (own && *own) return own;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / "vorquell-models";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return fs::path(home) / ".cache" / "vorquell-models";
  return {};
}

bool FetchCachedModel(const fs::path& folder, const std::string& keyHash, const fs::path& output) {
  std::error_code error;
  const fs::path kept = folder / (keyHash + ".tpl");
  if (folder.empty() || !fs::is_regular_file(kept, error) || !CopyInto(kept, output)) return false;
  fs::last_write_time(kept, fs::file_time_type::clock::now(), error);  // used last
  return true;
}

void StoreCachedModel(const fs::path& folder, const std::string& keyHash, const fs::path& model) {
  if (folder.empty()) return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (!CopyInto(model, folder / (keyHash + ".tpl")))
    std::fprintf(stderr, "cannot keep the model in %s: the next build tree trains it again\n", folder.c_str());
  KeepOnlyTheLastUsed(folder);
}
