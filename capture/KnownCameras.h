#pragma once
// The cameras both programs know: each pair of document and portrait camera
// in the order the pairs are tried (the default data.dat lists them; the
// data source takes the first whose document camera is attached), and the
// model of each document camera, which both programs read: its largest
// size, the sizes it is offered beyond its own and the data source's
// resolution of its sizes. A pair's model letter and Vorquell's model index
// name the same largest size. Ids are the 4 hexadecimal digits of device
// paths.
#include <string_view>
#include <vector>

#include "platform/win/VirtualCameraIds.h"

namespace vq {

struct CameraPairIds {
  const char* documentVendor;
  const char* documentProduct;
  const char* portraitVendor;
  const char* portraitProduct;
  char model;         // the document camera's model, 'A'..'E' (CameraModel)
  int settingsModel;  // Vorquell's model index 0..6 (A 0/1, B 3/6, C 4, D 5, E 2), 5 the special model
};

inline constexpr const char* kPortraitCameraVendorId = "2E1A";
inline constexpr const char* kPortraitCameraProductId = "0110";

#define VQ_KNOWN_MODEL(vendor, product, model, index) \
  {vendor, product, kPortraitCameraVendorId, kPortraitCameraProductId, model, index}
inline constexpr CameraPairIds kKnownCameraPairs[] = {
    VQ_KNOWN_MODEL("2E1A", "0101", 'A', 0), VQ_KNOWN_MODEL("2E1A", "0102", 'A', 0),
    VQ_KNOWN_MODEL("2E1A", "0103", 'A', 0), VQ_KNOWN_MODEL("2E1A", "0104", 'A', 0),
    VQ_KNOWN_MODEL("2E1A", "0105", 'B', 3), VQ_KNOWN_MODEL("2E1A", "0106", 'C', 4),
    VQ_KNOWN_MODEL("2E1A", "0107", 'E', 2), VQ_KNOWN_MODEL("2E1A", "0108", 'C', 4),
    VQ_KNOWN_MODEL("2E1B", "0201", 'B', 6), VQ_KNOWN_MODEL("2E1B", "0202", 'D', 5),
    VQ_KNOWN_MODEL("2E1C", "0301", 'D', 5),
    {kVirtualCameraVendorId, kVirtualDocumentCameraProductId, kVirtualCameraVendorId,
     kVirtualPortraitCameraProductId, 'A', 1},
};
#undef VQ_KNOWN_MODEL

struct CameraSize {
  int width;
  int height;
};

struct SizeDpi {
  CameraSize size;
  float dpi;  // the same in x and y
};

struct CameraModel {
  char letter;
  CameraSize largest;            // the capture size a first run takes
  std::vector<SizeDpi> dpi;       // the data source's, tried in order, either orientation
  std::vector<CameraSize> extra;  // offered beyond the sizes the camera reports
};

// The known pair of a document camera; null for other ids. The ids match
// as device paths spell them (upper case), or in any case with `anyCase`.
const CameraPairIds* FindKnownCamera(std::wstring_view vendor, std::wstring_view product, bool anyCase);

// The model of a known document camera; null for other ids.
const CameraModel* FindCameraModel(std::wstring_view vendor, std::wstring_view product, bool anyCase);

// The resolution of a size of the model (either orientation); 0 when the
// model lists none for it.
float ModelDpi(const CameraModel& model, int width, int height);

}  // namespace vq
