/*
 * Builds the localised messages shown when pictures cannot be saved under a base path, after
 * deciding whether the name is too long or the folder cannot be written. NameTooLong compares the
 * base name plus the longest page-file tail with pathconf's name limit for the containing folder,
 * and compares the whole path with PATH_MAX. UnsavedFilesMessage picks its text from that result.
 */
#include "app/SaveFailure.h"

#include <limits.h>
#include <unistd.h>

#include <string>

#include "base/PathEncoding.h"
#include "platform/win/Encoding.h"
#include "ui/LanguageTexts.h"

namespace {

// The longest tail a page file adds to its base: "_99" and ".jpg".
constexpr size_t kLongestTail = 8;
// A name in a message is cut to this many characters.
constexpr int kShownName = 80;

const LanguageText kFolderNotWritable{L"图像文件夹无法写入，图像没有保存：\n%s", L"圖像資料夾無法寫入，圖像沒有儲存：\n%s",
                                      L"The image folder cannot be written; the picture was not saved:\n%s"};
const LanguageText kFolderRefused{L"图像文件夹无法写入：\n%s\n图像保存在：\n%s", L"圖像資料夾無法寫入：\n%s\n圖像儲存在：\n%s",
                                  L"The image folder cannot be written:\n%s\nPictures are saved in:\n%s"};
const LanguageText kNameTooLong{L"文件名太长，图像没有保存：\n%s", L"檔名太長，圖像沒有儲存：\n%s",
                                L"The file name is too long; the picture was not saved:\n%s"};

int SlashIn(const CString& path) { return path.ReverseFind(L'/'); }

// The longest name the folder's file system takes (255 when it cannot tell).
size_t NameLimit(const CString& folder) {
  // pathconf gives -1 when the limit cannot be read or has none, which falls back to NAME_MAX.
  const long limit = pathconf(vq::PathToBytes(folder.str()).c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

}  // namespace

bool NameTooLong(const CString& basePath) {
  const int slash = SlashIn(basePath);
  // The folder keeps its trailing '/', so the base "/x" asks the root "/". A base with no '/' asks
  // the current folder.
  const CString folder = slash < 0 ? CString(L".") : basePath.Left(slash + 1);
  const std::string name = vq::WideToUtf8(basePath.Mid(slash + 1).str());
  const size_t whole = vq::PathToBytes(basePath.str()).size();
  // Both lengths are counted in bytes. With a 255-byte limit, a 248-byte name is too long because
  // 248 + 8 > 255. The path test uses >= because PATH_MAX counts the terminating zero.
  return name.size() + kLongestTail > NameLimit(folder) || whole + kLongestTail >= PATH_MAX;
}

CString UnsavedFilesMessage(const CString& basePath, int language) {
  CString text;
  const int slash = SlashIn(basePath);
  if (NameTooLong(basePath)) {
    CString name = basePath.Mid(slash + 1);
    // A 100-character name is shown as its first 80 characters and an ellipsis.
    if (name.GetLength() > kShownName) name = name.Left(kShownName) + L"…";
    text.Format(kNameTooLong.In(language), name.GetString());
  } else {
    text.Format(kFolderNotWritable.In(language), (slash < 0 ? basePath : basePath.Left(slash)).GetString());
  }
  return text;
}

CString RefusedFolderMessage(const CString& setting, const CString& used, int language) {
  CString text;
  text.Format(kFolderRefused.In(language), setting.GetString(), used.GetString());
  return text;
}
