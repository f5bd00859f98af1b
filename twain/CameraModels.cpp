/*
 * Answers questions about the main camera's model from the known-camera tables, keyed by the
 * process-wide vendor and product id strings. SelectAttachedModel may replace those ids. Every
 * other function looks the model up again through MainModel on each call, so each sees whatever
 * ids were last chosen.
 */
#include "twain/CameraModels.h"

#include "capture/KnownCameras.h"
#include "platform/win/Singletons.h"

namespace {

// The model of the main camera; its ids compare as device paths spell them.
const vq::CameraModel* MainModel() {
  const CameraIdStrings& ids = CameraIdStrings::Get();
  return vq::FindCameraModel(ids.mainVendor.GetString(), ids.mainProduct.GetString(), false);
}

}  // namespace

CameraIdStrings& CameraIdStrings::Get() {
  // Made once per process, holding the default ids. SelectAttachedModel later overwrites this same
  // object.
  static auto* ids = vqplatform::MakeSingleton<CameraIdStrings>(CameraIdStrings{L"2E1A", L"0101", L"2E1A", L"0110"});
  return *ids;
}

bool SelectAttachedModel(const std::function<int(const wchar_t*, const wchar_t*)>& count) {
  CameraIdStrings& ids = CameraIdStrings::Get();
  // If any camera with the current main ids is attached, those ids are kept and nothing changes.
  if (count(ids.mainVendor, ids.mainProduct) >= 1) return true;
  // The pairs Vorquell's default data file lists, the virtual pair included.
  for (const vq::CameraPairIds& pair : vq::kKnownCameraPairs) {
    CString vendor(pair.documentVendor), product(pair.documentProduct);
    if (count(vendor, product) < 1) continue;
    // All four ids are replaced together and upper-cased, as device paths spell them and as
    // MainModel compares them.
    ids = {vendor, product, CString(pair.portraitVendor), CString(pair.portraitProduct)};
    ids.mainVendor.MakeUpper();
    ids.mainProduct.MakeUpper();
    ids.secondaryVendor.MakeUpper();
    ids.secondaryProduct.MakeUpper();
    return true;
  }
  return false;
}

bool GetModelMaxResolution(int* width, int* height) {
  const vq::CameraModel* model = MainModel();
  if (!model) return false;
  *width = model->largest.width;
  *height = model->largest.height;
  return true;
}

bool GetModelResolutionDpi(int width, int height, float* xDpi, float* yDpi) {
  const vq::CameraModel* model = MainModel();
  // A non-positive dpi counts as none, so the outputs stay unchanged.
  const float dpi = model ? vq::ModelDpi(*model, width, height) : 0.0f;
  if (dpi <= 0.0f) return false;
  *xDpi = *yDpi = dpi;
  return true;
}

bool ModelHasExposureControls() {
  const vq::CameraModel* model = MainModel();
  // A model missing from the tables is taken to have exposure controls.
  return !model || model->letter != 'D';
}

std::vector<SIZE> GetModelExtraSizes() {
  std::vector<SIZE> sizes;
  if (const vq::CameraModel* model = MainModel())
    for (const vq::CameraSize& size : model->extra) sizes.push_back({size.width, size.height});
  return sizes;
}
