#pragma once
// Built recognition models kept per machine, beside the compiler cache, by
// the hash of everything they are made from: a second build tree with the
// same recipe and fonts copies the model instead of training it again.
#include <filesystem>
#include <string>

// $VQ_MODEL_CACHE, else $XDG_CACHE_HOME/vorquell-models, else
// ~/.cache/vorquell-models; empty when there is no home to keep it in.
std::filesystem::path ModelCacheFolder();

// Copies the model kept under `keyHash` to `output`; false when there is none.
bool FetchCachedModel(const std::filesystem::path& folder, const std::string& keyHash,
                      const std::filesystem::path& output);
// Keeps a copy of `model` under `keyHash`, and the models used last beside
// it; a folder that cannot be written only costs the next build its
// training (told on stderr).
void StoreCachedModel(const std::filesystem::path& folder, const std::string& keyHash,
                      const std::filesystem::path& model);
