/*
 * Profile reads and writes are served from the ProfileFiles cache of parsed IniDocuments, with its
 * lock held while a file is read or replaced. A read takes its lines from this thread's open batch
 * when that batch is for the same path and already holds a view, else from the cache. Each write
 * is turned into an edit function. With no batch, the edit is applied to a copy of the current
 * document and the file is replaced at once. In a batch, the edit is applied to the batch's view
 * and also kept, and Commit later writes either that view or the kept edits replayed on the file's
 * current lines.
 */
#include "platform/win/PrivateProfile.h"

#include <cstring>
#include <cwchar>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/PathEncoding.h"
#include "platform/win/IniDocument.h"
#include "platform/win/LastError.h"
#include "platform/win/ProfileFiles.h"
#include "platform/win/Singletons.h"

namespace vqplatform {

// The writes of one open ProfileWriteBatch.
struct ProfileBatchState {
  // Bytes from PathToBytes, matched exactly by BatchFor, so another spelling of the same file is a
  // different path.
  std::string path;
  // Kept so that Commit can replay them when the file changed after the view was made.
  std::vector<std::function<void(vq::IniDocument&)>> edits;
  // Compared by pointer at Commit, not by content.
  std::shared_ptr<const vq::IniDocument> base;  // the file's lines the view was made from
  // Stays empty until the batch's first write, so reads before that still go to the cache.
  std::optional<vq::IniDocument> view;          // base with the edits applied
};

}  // namespace vqplatform

namespace {

using vqplatform::ProfileBatchState;

// Points at the state owned by the ProfileWriteBatch that opened it, so each thread has at most
// one batch; Commit clears it.
thread_local ProfileBatchState* tOpenBatch = nullptr;

ProfileBatchState* BatchFor(const std::string& path) {
  return tOpenBatch && tOpenBatch->path == path ? tOpenBatch : nullptr;
}

// A missing file is given this one shared empty document, so content->document is never null and a
// still-missing file yields the same pointer each time.
const std::shared_ptr<const vq::IniDocument>& NoLines() {
  static const auto* none =
      vqplatform::MakeSingleton<std::shared_ptr<const vq::IniDocument>>(std::make_shared<const vq::IniDocument>());
  return *none;
}

// The file's content, or none when it does not exist; nullopt, with the
// last error set, when it exists and cannot be read. Called with the lock.
std::optional<vq::ProfileContent> CurrentContent(const std::string& path) {
  std::optional<vq::ProfileContent> content = vq::ProfileFiles::Instance().Read(path);
  if (content) return content;
  // A missing file counts as empty; the null bytes tell Replace that there is no current file to
  // compare with or probe.
  if (GetLastError() != ERROR_FILE_NOT_FOUND) return std::nullopt;
  return vq::ProfileContent{nullptr, NoLines()};
}

// Copies a list of names, each ended by a zero and the list by a second.
DWORD CopyNameList(const std::vector<std::wstring>& names, LPWSTR out, DWORD size) {
  if (size == 0) return 0;
  // Room only for one zero.
  if (size == 1) {
    out[0] = L'\0';
    return 0;
  }
  std::wstring packed;
  for (const std::wstring& n : names) {
    packed += n;
    packed.push_back(L'\0');
  }
  // Example: names "a" and "bc" pack to "a\0bc\0", 5 characters; this needs size >= 6, writes the
  // closing zero at index 5 and returns 5.
  if (packed.size() + 1 <= size) {
    std::wmemcpy(out, packed.data(), packed.size());
    out[packed.size()] = L'\0';
    // size is at least 2 here, so an empty list still gets its two zeros.
    if (packed.empty()) out[1 < size ? 1 : 0] = L'\0';
    return static_cast<DWORD>(packed.size());
  }
  // Cut: size - 2 characters, then the two closing zeros.
  std::wmemcpy(out, packed.data(), size - 2);
  out[size - 2] = L'\0';
  out[size - 1] = L'\0';
  SetLastError(ERROR_MORE_DATA);
  return size - 2;
}

DWORD CopyValue(std::wstring_view value, LPWSTR out, DWORD size) {
  if (size == 0) return 0;
  // Example: "hello" with size 3 gives "he" and returns 2 with ERROR_MORE_DATA.
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::wmemcpy(out, value.data(), n);
  out[n] = L'\0';
  if (n < value.size()) SetLastError(ERROR_MORE_DATA);
  return static_cast<DWORD>(n);
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out,
                               DWORD size, LPCWSTR fileName) {
  if (!out || !fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Blanks are trimmed only from the default, not from stored values.
  std::wstring fallback = defaultValue ? defaultValue : L"";
  while (!fallback.empty() && fallback.back() == L' ') fallback.pop_back();

  const std::string path = vq::PathToBytes(fileName);
  std::shared_ptr<const vq::IniDocument> lines = NoLines();
  const vq::IniDocument* viewed = nullptr;
  if (ProfileBatchState* batch = BatchFor(path); batch && batch->view) {
    viewed = &*batch->view;
  } else {
    vq::ProfileFiles& files = vq::ProfileFiles::Instance();
    std::lock_guard<std::mutex> lock(files.Lock());
    // An unreadable file leaves the empty lines, so it reads like a missing one and yields the
    // default.
    if (std::optional<vq::ProfileContent> content = files.Read(path)) lines = content->document;
  }
  const vq::IniDocument& doc = viewed ? *viewed : *lines;
  if (!section) return CopyNameList(doc.SectionNames(), out, size);
  if (!key) return CopyNameList(doc.KeyNames(section), out, size);
  std::optional<std::wstring> value = doc.Get(section, key);
  if (!value) {
    // Set even though the default is returned.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyValue(fallback, out, size);
  }
  SetLastError(ERROR_SUCCESS);
  return CopyValue(*value, out, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  // A value longer than 63 characters is cut before it is parsed.
  wchar_t buffer[64];
  // An empty value copies 0 characters and so gives the default, as absence does; a null section
  // or key gives the default, not a name list.
  if (!section || !key ||
      GetPrivateProfileStringW(section, key, L"", buffer, 64, fileName) == 0)
    return static_cast<UINT>(defaultValue);
  // Example: "-1" casts to 4294967295.
  return static_cast<UINT>(std::wcstol(buffer, nullptr, 10));
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  if (!fileName || !*fileName || !vq::IniDocument::CanStore(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string path = vq::PathToBytes(fileName);
  std::function<void(vq::IniDocument&)> edit;
  // The edit is built once, so a batched write and a direct write make the same change; the
  // strings are copied because a batch replays the edit after the caller's pointers may be gone.
  if (!key)
    edit = [s = std::wstring(section)](vq::IniDocument& doc) { doc.RemoveSection(s); };
  else if (!value)
    edit = [s = std::wstring(section), k = std::wstring(key)](vq::IniDocument& doc) { doc.RemoveKey(s, k); };
  else
    edit = [s = std::wstring(section), k = std::wstring(key), v = std::wstring(value)](vq::IniDocument& doc) {
      doc.Set(s, k, v);
    };
  vq::ProfileFiles& files = vq::ProfileFiles::Instance();
  if (ProfileBatchState* batch = BatchFor(path)) {
    // First write in the batch: the view starts as a copy of the file's lines. On failure no view
    // is made, so the next write tries again.
    if (!batch->view) {
      std::lock_guard<std::mutex> lock(files.Lock());
      std::optional<vq::ProfileContent> content = CurrentContent(path);
      if (!content) return FALSE;
      batch->base = content->document;
      batch->view = *batch->base;
    }
    edit(*batch->view);
    batch->edits.push_back(std::move(edit));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  // The lock is held from the read through the replace, so a write by another thread in this
  // process cannot fall between them and be lost.
  std::lock_guard<std::mutex> lock(files.Lock());
  std::optional<vq::ProfileContent> content = CurrentContent(path);
  if (!content) return FALSE;
  vq::IniDocument doc = *content->document;
  edit(doc);
  if (!files.Replace(path, content->bytes.get(), std::move(doc))) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace vqplatform {

bool ProfileReadAsGb18030(LPCWSTR fileName) {
  if (!fileName) return false;
  vq::ProfileFiles& files = vq::ProfileFiles::Instance();
  std::lock_guard<std::mutex> lock(files.Lock());
  const std::optional<vq::ProfileContent> content = files.Read(vq::PathToBytes(fileName));
  return content && content->document->Converted();
}

ProfileWriteBatch::ProfileWriteBatch(LPCWSTR fileName) {
  // A joining batch keeps state_ null, so its destructor and Commit do nothing. Writes go to the
  // open batch only for its own path; those to other files are written at once.
  if (tOpenBatch || !fileName || !*fileName) return;  // joins the open one
  state_ = std::make_unique<ProfileBatchState>();
  state_->path = vq::PathToBytes(fileName);
  tOpenBatch = state_.get();
}

// The result of the commit is discarded here.
ProfileWriteBatch::~ProfileWriteBatch() { Commit(); }

BOOL ProfileWriteBatch::Commit() {
  if (!state_) return TRUE;
  // The state is taken and the pointer cleared first, so later writes are direct even when this
  // commit fails; the collected edits are then lost.
  std::unique_ptr<ProfileBatchState> batch = std::move(state_);
  tOpenBatch = nullptr;
  if (batch->edits.empty()) return TRUE;
  vq::ProfileFiles& files = vq::ProfileFiles::Instance();
  std::lock_guard<std::mutex> lock(files.Lock());
  std::optional<vq::ProfileContent> content = CurrentContent(batch->path);
  if (!content) return FALSE;
  vq::IniDocument doc;
  // The cache keeps the same shared document while the file's bytes are unchanged, so an equal
  // pointer means no other write since the view was made; otherwise the edits are replayed on the
  // current lines, keeping the other writes.
  if (content->document == batch->base) {
    doc = std::move(*batch->view);  // nobody changed the file meanwhile
  } else {
    doc = *content->document;
    for (const auto& edit : batch->edits) edit(doc);
  }
  if (!files.Replace(batch->path, content->bytes.get(), std::move(doc))) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace vqplatform
