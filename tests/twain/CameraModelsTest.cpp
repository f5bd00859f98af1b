// Largest frame sizes and scan resolutions of the known camera models.
#include <gtest/gtest.h>

#include <cmath>

#include "app/CameraModels.h"
#include "base/TextEncoding.h"
#include "capture/KnownCameras.h"
#include "twain/CameraModels.h"

namespace {

// Each test changes the process-wide camera id strings; SetUp saves them and TearDown restores
// them, so no test sees another's choice.
class CameraModels : public ::testing::Test {
 protected:
  void SetUp() override { saved = CameraIdStrings::Get(); }
  void TearDown() override { CameraIdStrings::Get() = saved; }
  // Sets only the main vendor and product; other fields keep whatever an earlier lookup or
  // selection left in them.
  void Use(const wchar_t* vendor, const wchar_t* product) {
    CameraIdStrings::Get().mainVendor = vendor;
    CameraIdStrings::Get().mainProduct = product;
  }
  CameraIdStrings saved;
};

// Every pair either program accepts is one camera to both: the size a first
// run takes, the extra sizes and a model index of that size; each program
// keeps its own resolution of it (none in the data source for model D).
TEST_F(CameraModels, EveryKnownPairIsTheSameCameraInBothPrograms) {
  struct Row {
    const wchar_t* vendor;
    const wchar_t* product;
    int width;
    int height;
    int index;
    int vorquellDpi;
    double dpi;  // the data source's, 0 for none
  };
  // index is what IdentifyCameraModel must return, and vorquellDpi is the other program's stored
  // resolution, compared exactly rather than with a tolerance.
  const Row rows[] = {
      {L"2E1A", L"0101", 2592, 1944, 0, 215, 213.9},      {L"2E1A", L"0102", 2592, 1944, 0, 215, 213.9},
      {L"2E1A", L"0103", 2592, 1944, 0, 215, 213.9},      {L"2E1A", L"0104", 2592, 1944, 0, 215, 213.9},
      {L"2E1A", L"0105", 3742, 2806, 3, 310, 302.59775},  {L"2E1A", L"0106", 4000, 3000, 4, 330, 331.47922},
      {L"2E1A", L"0107", 3264, 2448, 2, 270, 270.65164},  {L"2E1A", L"0108", 4000, 3000, 4, 330, 331.47922},
      {L"2E1B", L"0201", 3742, 2806, 6, 310, 302.59775},  {L"2E1B", L"0202", 3840, 2748, 5, 310, 0},
      {L"2E1C", L"0301", 3840, 2748, 5, 310, 0},          {L"1D6B", L"0102", 2592, 1944, 1, 215, 213.9},
  };
  // The row count must match the known-pairs list, so a pair added there without a row here fails.
  ASSERT_EQ(std::size(rows), std::size(vq::kKnownCameraPairs));
  for (const Row& row : rows) {
    SCOPED_TRACE(vq::WideToUtf8(std::wstring(row.vendor) + L":" + row.product));
    Use(row.vendor, row.product);
    int width = 0, height = 0;
    ASSERT_TRUE(GetModelMaxResolution(&width, &height));
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
    float x = 0, y = 0;
    // The dpi lookup must succeed exactly when the row has a data-source dpi; for rows with 0 the
    // output stays at its initial 0 and still matches.
    EXPECT_EQ(GetModelResolutionDpi(width, height, &x, &y), row.dpi > 0);
    EXPECT_NEAR(x, row.dpi, 1e-4);
    CameraModelDefaults vorquell{};
    ASSERT_TRUE(LookUpModelDefaults(row.vendor, row.product, &vorquell));
    EXPECT_EQ(vorquell.width, width);
    EXPECT_EQ(vorquell.height, height);
    EXPECT_EQ(vorquell.dpi, row.vorquellDpi);
    // The two programs give extra sizes in different types, so both are turned into width-height
    // pairs before comparing, order included.
    std::vector<std::pair<int, int>> extraHere, extraThere;
    for (const SIZE& size : GetModelExtraSizes()) extraHere.emplace_back(size.cx, size.cy);
    for (const CaptureSize& size : ExtraCaptureSizes(row.vendor, row.product)) extraThere.emplace_back(size.width, size.height);
    EXPECT_EQ(extraHere, extraThere);
    EXPECT_EQ(IdentifyCameraModel(row.vendor, row.product), row.index);
  }
  // 2E1A with a product outside the table is no model: the lookup fails and leaves its outputs,
  // here -1, untouched.
  Use(L"2E1A", L"0201");
  int width = -1, height = -1;
  EXPECT_FALSE(GetModelMaxResolution(&width, &height));
  EXPECT_EQ(width, -1);
  // Lower-case ids do not match, so the comparison is case-sensitive.
  Use(L"2e1a", L"0101");
  EXPECT_FALSE(GetModelMaxResolution(&width, &height)) << "ids compare as device paths spell them";
}

TEST_F(CameraModels, ResolutionPerSizeInEitherOrientation) {
  float x = 0, y = 0;
  Use(L"2E1A", L"0102");
  // The lookup ignores orientation: 1944 x 2592 matches the 2592 x 1944 entry.
  ASSERT_TRUE(GetModelResolutionDpi(1944, 2592, &x, &y));
  EXPECT_FLOAT_EQ(x, 213.9f);
  EXPECT_FLOAT_EQ(y, 213.9f);
  ASSERT_TRUE(GetModelResolutionDpi(1280, 1024, &x, &y));
  EXPECT_FLOAT_EQ(x, 109.22f);
  // The outputs are set to -1 to show that a failed lookup leaves them untouched.
  x = y = -1;
  EXPECT_FALSE(GetModelResolutionDpi(1024, 768, &x, &y));
  EXPECT_EQ(x, -1);

  // The three products share one table: each size below gives the same dpi for every one of them.
  for (const wchar_t* product : {L"0105", L"0106", L"0107"}) {
    Use(L"2E1A", product);
    ASSERT_TRUE(GetModelResolutionDpi(1024, 768, &x, &y));
    EXPECT_FLOAT_EQ(x, 85.401535f);
    ASSERT_TRUE(GetModelResolutionDpi(3000, 4000, &x, &y));
    // For 3000 x 4000 the expected dpi is 270.651642 times sqrt 1.5, about 331.4792, the same
    // value the table row gives 4000 x 3000.
    EXPECT_FLOAT_EQ(x, static_cast<float>(270.651642 * std::sqrt(1.5)));
    EXPECT_NEAR(x, 331.47922, 1e-4);
    ASSERT_TRUE(GetModelResolutionDpi(3742, 2806, &x, &y));
    EXPECT_NEAR(x, 302.59775, 1e-4);
    ASSERT_TRUE(GetModelResolutionDpi(800, 600, &x, &y));
    EXPECT_FLOAT_EQ(y, 66.885384f);
    EXPECT_FALSE(GetModelResolutionDpi(640, 480, &x, &y));
  }

  // Checked on the last product used, 0107; 2E1C/0301 reports none, while an unknown pair still
  // reports them.
  EXPECT_TRUE(ModelHasExposureControls());
  Use(L"2E1C", L"0301");
  EXPECT_FALSE(GetModelResolutionDpi(3840, 2748, &x, &y)) << "model D has no dpi";
  EXPECT_FALSE(ModelHasExposureControls());
  Use(L"FFFF", L"FFFF");
  EXPECT_FALSE(GetModelResolutionDpi(2592, 1944, &x, &y));
  EXPECT_TRUE(ModelHasExposureControls());
}

TEST_F(CameraModels, AnAttachedModelIsChosenWhenTheConfiguredOneIsAbsent) {
  std::wstring attached = L"2E1A/0107";
  // Reports one attached device for the pair held in attached and none for any other.
  auto count = [&](const wchar_t* vendor, const wchar_t* product) {
    return attached == std::wstring(vendor) + L"/" + product ? 1 : 0;
  };
  EXPECT_TRUE(SelectAttachedModel(count));
  EXPECT_EQ(CameraIdStrings::Get().mainProduct, L"0107");
  int width = 0, height = 0;
  ASSERT_TRUE(GetModelMaxResolution(&width, &height));
  EXPECT_EQ(width, 3264) << "model E";
  // The virtual pair, spelt as Vorquell's data file lists it (device paths
  // match without regard to case), with its portrait camera.
  attached = L"1d6b/0102";
  // The lower-case spelling still selects the pair, stored upper case, together with its secondary
  // product.
  EXPECT_TRUE(SelectAttachedModel(count));
  EXPECT_EQ(CameraIdStrings::Get().mainVendor, L"1D6B") << "upper case, as in device paths";
  EXPECT_EQ(CameraIdStrings::Get().secondaryProduct, L"0103");
  ASSERT_TRUE(GetModelMaxResolution(&width, &height));
  EXPECT_EQ(width, 2592) << "a model of its own";
  // An unknown attached pair makes the selection fail and leaves the previous choice in place.
  attached = L"1234/5678";
  EXPECT_FALSE(SelectAttachedModel(count));
  EXPECT_EQ(CameraIdStrings::Get().mainProduct, L"0102") << "kept when nothing known is attached";
}

}  // namespace
