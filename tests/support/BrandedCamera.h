#pragma once
// The virtual document camera most tests plug in: the ids 5651:d0c0 that
// the branding data file names, at the sizes and pace the test asks for.
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/dshow/VirtualCamera.h"

namespace vqtest {

inline vq::dshow::VirtualCameraConfig BrandedDocumentCamera(std::vector<cv::Size> sizes,
                                                            double framesPerSecond = 15) {
  vq::dshow::VirtualCameraConfig config;
  config.vendorId = L"5651";
  config.productId = L"d0c0";
  config.sizes = std::move(sizes);
  config.framesPerSecond = framesPerSecond;
  return config;
}

}  // namespace vqtest
