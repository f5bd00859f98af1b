/*
 * Decides where Sys.ini is read and written, and words the notice about that choice.
 * FindSettingsPlace looks in the folder from ConfigFolder first, then beside the program,
 * classifying each path with WhatIsAt. It records in a SettingsPlace which file to use, which file
 * to carry values from, and which path was unusable and why. Once the caller knows whether the
 * file could be bound, SettingsPlaceNotice and WhyUnusable turn that record into text in the
 * chosen language.
 */
#include "app/SettingsLocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/IniFile.h"
#include "base/PathEncoding.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/ProfileFiles.h"
#include "ui/LanguageTexts.h"

namespace {

constexpr const wchar_t* kSettingsName = L"Sys.ini";

CString FromEnvironment(const char* name) {
  return CString(vq::PathFromEnvironment(name).c_str());
}

const LanguageText kNotKept{
    L"无法保存设置：%s 无法写入。现在所做的更改在程序结束时将丢失。",
    L"無法儲存設定：%s 無法寫入。現在所做的變更在程式結束時將遺失。",
    L"The settings cannot be kept: %s cannot be written. Changes made now are lost when the program ends."};
const LanguageText kCarried{L"无法在 %s 中保存设置。设置已复制到 %s，今后保存在那里。",
                            L"無法在 %s 中儲存設定。設定已複製到 %s，今後儲存在那裡。",
                            L"The settings cannot be kept in %s. They were copied to %s and are kept there from now on."};
const LanguageText kNotAFile{L"%s 不能用作设置文件（%s），无法在其中保存设置。设置保存在 %s。",
                             L"%s 不能用作設定檔（%s），無法在其中儲存設定。設定儲存在 %s。",
                             L"%s cannot be used as the settings file (%s), so the settings cannot be kept there. "
                             L"They are kept in %s."};
const LanguageText kConverted{L"%s 不是 UTF-8 文本，已按 GB18030 编码读取。设置今后以 UTF-8 保存。",
                              L"%s 不是 UTF-8 文字，已按 GB18030 編碼讀取。設定今後以 UTF-8 儲存。",
                              L"%s was not UTF-8 text and was read as GB18030. The settings are kept as UTF-8 from now on."};
const LanguageText kNotRegular{L"不是普通文件", L"不是一般檔案", L"not a regular file"};
const LanguageText kTooLarge{L"大于 4 MB", L"大於 4 MB", L"larger than 4 MB"};
const LanguageText kLinkLoop{L"符号链接循环", L"符號連結迴圈", L"a loop of symbolic links"};

enum class Found { kNothing, kFile, kOther };

// What is at a path, links followed; for anything but nothing or a usable
// file, *why and *error say what is wrong (a link loop is there, not absent).
Found WhatIsAt(const CString& path, vq::FileRefusal* why = nullptr, int* error = nullptr) {
  // stat follows symbolic links. A dangling link therefore reports ENOENT and counts as nothing,
  // while a link loop fails with ELOOP and becomes kOther with kFailed.
  struct stat st {};
  vq::FileRefusal refusal = vq::FileRefusal::kFailed;
  int failure = 0;
  if (stat(vq::PathToBytes(path.GetString()).c_str(), &st) != 0) {
    if (errno == ENOENT) return Found::kNothing;
    failure = errno;
  } else if (!S_ISREG(st.st_mode)) {
    refusal = vq::FileRefusal::kNotAFile;
  } else if (static_cast<std::uint64_t>(st.st_size) > vq::kMaxProfileFileBytes) {
    refusal = vq::FileRefusal::kTooLarge;
  } else {
    return Found::kFile;
  }
  // The out-parameters are written only on the kOther path; for kNothing and kFile the caller's
  // values stay as they were.
  if (why) *why = refusal;
  if (error) *error = failure;
  return Found::kOther;
}

}  // namespace

CString ConfigFolder() {
  CString base = FromEnvironment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, and the home folder is used instead.
  if (!base.IsEmpty() && base[0] == L'/') return vq::JoinPath(base, L"Vorquell");
  bool fromEnvironment = false;
  const CString home = vq::UserHomeFolder(&fromEnvironment).c_str();
  if (!fromEnvironment) {
    // Told once: the settings go where the user may not look for them.
    static bool told = false;
    if (!told)
      std::fprintf(stderr, "Vorquell: HOME is not set to an absolute folder; the settings folder is %s\n",
                   home.IsEmpty() ? "none (no home folder in the password database)"
                                  : vq::PathToBytes(vq::JoinPath(home.GetString(), L".config/Vorquell")).c_str());
    told = true;
  }
  if (home.IsEmpty()) return CString();
  return vq::JoinPath(vq::JoinPath(home, L".config"), L"Vorquell");
}

bool CanWriteFile(const CString& path) {
  const std::string file = vq::PathToBytes(path.GetString());
  if (access(file.c_str(), F_OK) == 0) return access(file.c_str(), W_OK) == 0;
  const size_t slash = file.find_last_of('/');
  // A slash at index 0 means the root: "/Sys.ini" checks "/", while a bare "Sys.ini" checks ".".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
  return access(folder.c_str(), W_OK) == 0;
}

SettingsPlace FindSettingsPlace(const CString& programFolder, bool (*canWrite)(const CString&)) {
  SettingsPlace place;
  const CString configFolder = ConfigFolder();
  const CString configured = configFolder.IsEmpty() ? CString() : vq::JoinPath(configFolder, kSettingsName);
  vq::FileRefusal configWhy = vq::FileRefusal::kNone;
  int configError = 0;
  // Without a configuration folder there is nothing to find there.
  const Found inConfig = configured.IsEmpty() ? Found::kNothing : WhatIsAt(configured, &configWhy, &configError);
  if (inConfig == Found::kFile) {
    place.file = configured;
    return place;
  }
  const CString beside = vq::JoinPath(programFolder, kSettingsName);
  // The refusal for the file beside the program goes straight into place.why and place.error.
  // These are replaced below when the configured path is the one reported.
  const Found besideProgram = WhatIsAt(beside, &place.why, &place.error);
  const bool installed = WhatIsAt(vq::JoinPath(programFolder, kInstalledMarkerName)) == Found::kFile;
  // A build folder, which has no installed marker, keeps the settings beside the program when
  // nothing unusable is there and the path can be written. An installed program never keeps them
  // beside the program.
  if (!installed && besideProgram != Found::kOther && canWrite(beside)) {
    place.file = beside;
    return place;
  }
  // Reaching this line means the file beside the program is not used. An existing one becomes the
  // source to carry values from, and an unusable one is reported.
  if (besideProgram == Found::kFile) place.carriedFrom = beside;
  if (besideProgram == Found::kOther) place.notAFile = beside;
  // An unusable configured path outranks the one beside the program as the reported path. It
  // leaves file empty, so the settings cannot be kept.
  if (inConfig == Found::kOther) {
    place.notAFile = configured;
    place.why = configWhy;
    place.error = configError;
    return place;
  }
  if (configured.IsEmpty()) return place;
  // The result of making the folder tree is not checked here.
  CreateFolderTree(configFolder);
  place.file = configured;
  return place;
}

CString SettingsFilePath(const CString& programFolder, bool (*canWrite)(const CString&)) {
  return FindSettingsPlace(programFolder, canWrite).file;
}

CString WhyUnusable(const SettingsPlace& place, int language) {
  if (place.why == vq::FileRefusal::kNotAFile) return kNotRegular.In(language);
  if (place.why == vq::FileRefusal::kTooLarge) return kTooLarge.In(language);
  // ELOOP is tested after the two refusals because a loop arrives from stat as a kFailed failure
  // carrying its errno.
  if (place.error == ELOOP) return kLinkLoop.In(language);
  return CString(vq::PathFromBytes(vq::RefusalText(place.why, 0, place.error)).c_str());
}

CString SettingsPlaceNotice(const SettingsPlace& place, bool kept, int language, const CString& convertedFrom) {
  CString text;
  // Only one place notice is chosen, in this order: not kept, carried, unusable. When the settings
  // were not kept and no file was found, the unusable path is named instead.
  if (!kept)
    text.Format(kNotKept.In(language), (place.file.IsEmpty() ? place.notAFile : place.file).GetString());
  else if (!place.carriedFrom.IsEmpty())
    text.Format(kCarried.In(language), place.carriedFrom.GetString(), place.file.GetString());
  else if (!place.notAFile.IsEmpty())
    text.Format(kNotAFile.In(language), place.notAFile.GetString(), WhyUnusable(place, language).GetString(),
                place.file.GetString());
  if (convertedFrom.IsEmpty()) return text;
  CString converted;
  converted.Format(kConverted.In(language), convertedFrom.GetString());
  // The conversion notice comes first, separated from any place notice by a blank line.
  return text.IsEmpty() ? converted : converted + L"\n\n" + text;
}
