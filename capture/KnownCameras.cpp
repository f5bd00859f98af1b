/*
 * Looks up a document camera's ids in the known pair list, maps the pair's model letter to one of
 * five models built once, and reads a model's resolution for a capture size from its table.
 * FindCameraModel goes through FindKnownCamera, so a model is found only for a known pair, and
 * ModelDpi works on any model the caller holds.
 */
#include "capture/KnownCameras.h"

#include <cmath>

#include "base/TextEncoding.h"
#include "platform/win/Encoding.h"
#include "platform/win/Singletons.h"

namespace vq {
namespace {

// The resolutions of the small 5-megapixel models and of the larger ones.
std::vector<SizeDpi> FirstDpiTable() {
  return {{{2592, 1944}, 213.9f}, {{2048, 1536}, 168.85461f}, {{1600, 1200}, 132.06238f},
          {{1280, 960}, 109.22f}, {{1280, 1024}, 109.22f}};
}

std::vector<SizeDpi> SecondDpiTable() {
  return {{{4000, 3000}, static_cast<float>(270.651642 * std::sqrt(1.5))},
          {{3742, 2806}, static_cast<float>(270.651642 * std::sqrt(1.25))},
          {{3264, 2448}, 270.65164f},
          {{2592, 1944}, 215.68915f},
          {{2048, 1536}, 169.19637f},
          {{1600, 1200}, 133.68289f},
          {{1280, 960}, 106.96349f},
          {{1280, 1024}, 106.96349f},
          {{1024, 768}, 85.401535f},
          {{800, 600}, 66.885384f}};
}

const std::vector<CameraModel>& Models() {
  // Built on first call and never freed, so the returned references and the model pointers
  // FindCameraModel gives out stay valid for the program's run. Model D has an empty resolution
  // table, so ModelDpi gives 0 for each of its sizes.
  static const auto* models = vqplatform::MakeSingleton<std::vector<CameraModel>>(std::vector<CameraModel>{
      {'A', {2592, 1944}, FirstDpiTable(), {}},
      {'B', {3742, 2806}, SecondDpiTable(), {{3742, 2806}}},
      {'C', {4000, 3000}, SecondDpiTable(), {{3742, 2806}, {4000, 3000}}},
      {'D', {3840, 2748}, {}, {}},
      {'E', {3264, 2448}, SecondDpiTable(), {{3742, 2806}, {3264, 2448}}},
  });
  return *models;
}

// Exactly: as a device path spells it, in upper case.
bool SameId(std::wstring_view id, const char* known, bool anyCase) {
  // The known id is kept as UTF-8; it is widened so it can be compared with the wide id taken from
  // the device path.
  std::wstring wide = Utf8ToWide(known);
  if (anyCase) return EqualNoCase(id, wide);
  // Without anyCase only the known id is upper-cased, not the given one: a lower-case 2e1a then
  // fails, while anyCase matching accepts it.
  for (wchar_t& ch : wide) ch = ToUpperChar(ch);
  return id == wide;
}

}  // namespace

const CameraPairIds* FindKnownCamera(std::wstring_view vendor, std::wstring_view product, bool anyCase) {
  // Pairs are tried in table order and the first match wins; only the document ids are compared,
  // because many pairs share the same portrait ids.
  for (const CameraPairIds& pair : kKnownCameraPairs)
    if (SameId(vendor, pair.documentVendor, anyCase) && SameId(product, pair.documentProduct, anyCase)) return &pair;
  return nullptr;
}

const CameraModel* FindCameraModel(std::wstring_view vendor, std::wstring_view product, bool anyCase) {
  const CameraPairIds* pair = FindKnownCamera(vendor, product, anyCase);
  if (!pair) return nullptr;
  // A pair whose letter names no model gives null, like an unknown id.
  for (const CameraModel& model : Models())
    if (model.letter == pair->model) return &model;
  return nullptr;
}

float ModelDpi(const CameraModel& model, int width, int height) {
  // The first row that matches in either orientation wins: for model A, a width of 1944 and a
  // height of 2592 match the 2592x1944 row through the swapped test.
  for (const SizeDpi& row : model.dpi)
    if ((row.size.width == width && row.size.height == height) ||
        (row.size.width == height && row.size.height == width))
      return row.dpi;
  return 0.0f;
}

}  // namespace vq
