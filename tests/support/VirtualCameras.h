#pragma once
// Virtual cameras the tests plug in again and again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/dshow/VirtualCamera.h"

namespace vqtest {

// The document camera with the ids 5651:d0c0 that the branding data file
// names, at the sizes and pace the test asks for.
inline vq::dshow::VirtualCameraConfig BrandedDocumentCamera(std::vector<cv::Size> sizes,
                                                            double framesPerSecond = 15) {
  vq::dshow::VirtualCameraConfig config;
  config.vendorId = L"5651";
  config.productId = L"d0c0";
  config.sizes = std::move(sizes);
  config.framesPerSecond = framesPerSecond;
  return config;
}

// The virtual document camera, at one size, showing `page`, which is
// written as page.png into `folder` (made when missing).
inline std::shared_ptr<vq::dshow::VirtualCamera> PlugDocumentCameraShowing(const cv::Mat& page,
                                                                           const std::filesystem::path& folder,
                                                                           cv::Size size) {
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(cv::imwrite((folder / "page.png").string(), page)) << folder;
  auto config = vq::dshow::VirtualCameraConfig::Document();
  config.sizes = {size};
  config.content.kind = vq::dshow::VirtualContent::Kind::Folder;
  config.content.folder = folder;
  return vq::dshow::PlugInVirtualCamera(config);
}

}  // namespace vqtest
