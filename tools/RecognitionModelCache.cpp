#include "tools/RecognitionModelCache.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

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
  return !folder.empty() && fs::is_regular_file(kept, error) && CopyInto(kept, output);
}

void StoreCachedModel(const fs::path& folder, const std::string& keyHash, const fs::path& model) {
  if (folder.empty()) return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (!CopyInto(model, folder / (keyHash + ".tpl")))
    std::fprintf(stderr, "cannot keep the model in %s: the next build tree trains it again\n", folder.c_str());
}
