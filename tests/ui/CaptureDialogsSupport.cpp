/*
 * Helpers shared by the capture-dialog tests. WriteCapture paints a picture of the given colour
 * with an optional black block and writes it to a temp path: as G4 TIFF through CImageOutput when
 * the name ends in ".tif", otherwise as quality-95 JPEG. OwnerWindow is a hidden popup that
 * records merge results, closing notices and the WM_MERGE_FINISHED and WM_MULTIPAGE_CLOSED
 * messages; on WM_APP it redraws the merge dialog it holds. MenuAndBoxAnswers answers popup menus
 * for its lifetime, and SkinBitmaps sets VQ_BITMAP_DIR for its lifetime when the build defines a
 * skin directory.
 */
#include "tests/ui/CaptureDialogsSupport.h"

#include <cstdlib>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/ImageOutput.h"
#include "platform/win/Encoding.h"
#include "platform/win/MessageBox.h"
#include "platform/win/TestInput.h"
#include "tests/support/TestEnv.h"
#include "ui/PageStripDlg.h"
#include "tests/support/Windows.h"

namespace vqtest {

CString Wide(const std::string& path) { return CString(vq::Utf8ToWide(path).c_str()); }

std::string WriteCapture(const std::string& name, cv::Size size, cv::Scalar colour, cv::Rect2d block) {
  cv::Mat picture(size, CV_8UC3, colour);
  // A default (zero-area) block skips the fill. Otherwise the fractions scale to pixels and
  // truncate: for size 100x50, block {0.5, 0.2, 0.25, 0.4} becomes Rect(50, 10, 25, 20).
  if (block.area() > 0)
    picture(cv::Rect(static_cast<int>(block.x * size.width), static_cast<int>(block.y * size.height),
                     static_cast<int>(block.width * size.width), static_cast<int>(block.height * size.height)))
        .setTo(cv::Scalar::all(0));
  const std::string path = TempPath(name).string();
  // The length check keeps substr in range for names of four characters or fewer, which go to the
  // JPEG branch.
  if (path.size() > 4 && path.substr(path.size() - 4) == ".tif") {
    CImageOutput output(0);
    CString written;
    cv::Mat grey;
    // The picture goes to one channel before the bilevel G4 encoding; the returned file name in
    // written is not used.
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    // The path is passed with its ".tif" suffix removed, while the function still returns the full
    // path.
    output.SaveTiffG4(written, grey, Wide(path.substr(0, path.size() - 4)));
  } else {
    cv::imwrite(path, picture, {cv::IMWRITE_JPEG_QUALITY, 95});
  }
  return path;
}

OwnerWindow::OwnerWindow() {
  CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0);
}

OwnerWindow::~OwnerWindow() {
  // The handle is checked because CreateEx in the constructor may have failed and left no window.
  if (m_hWnd) DestroyWindow();
}

void OwnerWindow::SetMergedFilePath(const CString& path) { mergedPaths.push_back(path); }

void OwnerWindow::MergeDialogClosing(CShowImageDlg* dialog) {
  ++closingCalls;
  // closingCalls counts every notice, but the held pointer is cleared only when the closing dialog
  // is the one held.
  if (dialog == mergeDialog) mergeDialog = nullptr;
}

LRESULT OwnerWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MERGE_FINISHED || message == WM_MULTIPAGE_CLOSED)
    posted.push_back(MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}});
  if (message == WM_APP) {
    // A null entry is recorded too, so a test can see that a capture arrived while no merge dialog
    // was held.
    captureSaw.push_back(mergeDialog);
    if (mergeDialog) mergeDialog->RedrawAll();
  }
  // Every message, recorded or not, still reaches the default handling.
  return CWnd::WindowProc(message, wParam, lParam);
}

int OwnerWindow::Count(UINT message) const {
  int count = 0;
  for (const MSG& msg : posted) count += msg.message == message;
  return count;
}

void Pump(HWND dialog) {
  vqtest::DispatchQueued(dialog);
}

MenuAndBoxAnswers::MenuAndBoxAnswers() {
  // The lambda reads choice when a menu appears, so a test may change choice after construction.
  vqplatform::SetPopupMenuAnswer([this](const vqplatform::PopupMenuRecord& menu) {
    offered = menu.texts;
    return choice;
  });
}

MenuAndBoxAnswers::~MenuAndBoxAnswers() {
  // Clearing the answer here keeps the hook from calling into a destroyed object.
  vqplatform::SetPopupMenuAnswer(nullptr);
}

std::vector<std::wstring> MenuAndBoxAnswers::BoxTexts() const {
  std::vector<std::wstring> texts;
  for (const auto& box : vqplatform::MessageBoxLog()) texts.push_back(box.text);
  return texts;
}

void RightClickAt(HWND window, POINT point) {
  // Both button messages are posted before pumping, so the window handles the whole click before
  // RightClickAt returns.
  PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(point.x, point.y));
  PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(point.x, point.y));
  Pump(window);
}

SkinBitmaps::SkinBitmaps() {
#ifdef VQ_SKIN_BITMAP_DIR
  // The third argument 1 overwrites any value already set.
  setenv("VQ_BITMAP_DIR", VQ_SKIN_BITMAP_DIR, 1);
#endif
}

// The variable is removed even when the build defines no skin directory and the constructor set
// nothing.
SkinBitmaps::~SkinBitmaps() { unsetenv("VQ_BITMAP_DIR"); }

}  // namespace vqtest
