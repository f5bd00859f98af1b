/*
 * Answers questions about a document camera from its USB vendor and product ids: its model index,
 * the size and resolution a model starts with, and the sizes the settings offer for it.
 * OfferedResolutions merges the sizes the attached camera reports through CCameraFormatProbe with
 * its model's extra sizes, and uses HoldsResolution to keep out duplicates.
 */
#include "app/CameraModels.h"

#include "capture/CameraFormatProbe.h"
#include "capture/KnownCameras.h"

namespace {

struct DefaultDpiRow {
  int width;
  int height;
  int dpi;
};

// The resolution a first run takes with the largest size of a model.
constexpr DefaultDpiRow kDefaultDpiRows[] = {
    {2592, 1944, 215}, {3742, 2806, 310}, {3840, 2748, 310}, {3264, 2448, 270}, {4000, 3000, 330},
};

const vq::CameraModel* ModelOf(const CString& vendorId, const CString& productId) {
  return vq::FindCameraModel(vendorId.GetString(), productId.GetString(), true);
}

}  // namespace

int IdentifyCameraModel(const CString& vendorId, const CString& productId) {
  const vq::CameraPairIds* known = vq::FindKnownCamera(vendorId.GetString(), productId.GetString(), true);
  return known ? known->settingsModel : -1;
}

// Defaults exist only when the model's largest size is listed in kDefaultDpiRows. A largest size
// of 4000x3000 yields {4000, 3000, 330}. An unlisted largest size returns false, the same as an
// unknown camera.
bool LookUpModelDefaults(const CString& vendorId, const CString& productId, CameraModelDefaults* out) {
  const vq::CameraModel* model = ModelOf(vendorId, productId);
  if (!model) return false;
  const vq::CameraSize largest = model->largest;
  for (const DefaultDpiRow& row : kDefaultDpiRows) {
    if (row.width == largest.width && row.height == largest.height) {
      *out = {largest.width, largest.height, row.dpi};
      return true;
    }
  }
  return false;
}

std::vector<CaptureSize> ExtraCaptureSizes(const CString& vendorId, const CString& productId) {
  std::vector<CaptureSize> sizes;
  if (const vq::CameraModel* model = ModelOf(vendorId, productId))
    for (const vq::CameraSize& size : model->extra) sizes.push_back({size.width, size.height});
  return sizes;
}

// Format indexes are kept as the probe numbers them, so a size reported twice keeps its first
// index. Formats whose size cannot be read are skipped. Extra sizes are added only after at least
// one reported size, and they carry -1 because no camera format produces them.
std::vector<ResolutionEntry> OfferedResolutions(const CString& vendorId, const CString& productId) {
  std::vector<ResolutionEntry> list;
  CCameraFormatProbe probe;
  const int count = probe.GetFormatCount(vendorId, productId, 0);
  for (int i = 0; i < count; ++i) {
    int width = 0, height = 0;
    if (probe.GetFormatSize(i, &width, &height) != 0) continue;
    if (!HoldsResolution(list, width, height)) list.push_back({i, width, height});
  }
  if (list.empty()) return list;
  for (const CaptureSize& size : ExtraCaptureSizes(vendorId, productId))
    if (!HoldsResolution(list, size.width, size.height)) list.push_back({-1, size.width, size.height});
  return list;
}

bool HoldsResolution(const std::vector<ResolutionEntry>& list, int width, int height) {
  for (const ResolutionEntry& entry : list)
    if (entry.width == width && entry.height == height) return true;
  return false;
}

// Element [3] is passed as the vendor id and element [2] as the product id.
bool IsSpecialCameraModel(const std::vector<CString>& selectedCameraIds) {
  if (selectedCameraIds.size() < 4) return false;
  return IdentifyCameraModel(selectedCameraIds[3], selectedCameraIds[2]) == kSpecialCameraModel;
}
