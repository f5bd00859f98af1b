// Each known camera pair opened for the first time by both programs, the
// built Vorquell and libStrenvik.so under a host, on a virtual camera with
// the pair's ids that offers its model's largest size: both take that size
// into their settings, each with its own resolution of it, and the data
// source tells its host its resolution.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <sstream>
#include <string>

#include "base/TextEncoding.h"
#include "capture/KnownCameras.h"
#include "platform/win/KnownFolders.h"
#include "tests/support/Processes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"
#include "tests/twain/TestManager.h"
// Xlib's macros come last (through XServer.h): they clash with the names above.
#include "tests/e2e/VorquellProgramTest.h"

namespace {

struct PairCase {
  size_t pair;  // in kKnownCameraPairs
  int width;
  int height;
  int dpi;         // Vorquell's
  int strenvikDpi;  // the data source's, cut to whole dots per inch; 0 for none
};

// The value of a key of a settings text; empty when it has none.
std::string ValueOf(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

class BothPrograms : public vqtest::VorquellProgramTest, public ::testing::WithParamInterface<PairCase> {
 protected:
  // ICAP_XRESOLUTION as the source answers it now.
  float CurrentXResolution(twaintest::TestManager& manager, twaintest::TestHost& host) {
    TW_CAPABILITY capability{ICAP_XRESOLUTION, 0, nullptr};
    if (manager.Send(host, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &capability) != TWRC_SUCCESS) return -1;
    TW_ENTRYPOINT memory = twaintest::TestManager::EntryPoints();
    const auto* p = static_cast<const char*>(memory.DSM_MemLock(capability.hContainer));
    TW_FIX32 value{};
    std::memcpy(&value, p + 2, sizeof value);
    memory.DSM_MemUnlock(capability.hContainer);
    memory.DSM_MemFree(capability.hContainer);
    return static_cast<float>(value.Whole) + static_cast<float>(value.Frac) / 65536.0f;
  }
};

TEST_P(BothPrograms, TakeTheSameSizeAndResolutionOfTheCamera) {
  const PairCase& c = GetParam();
  const vq::CameraPairIds& ids = vq::kKnownCameraPairs[c.pair];
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  // Few frames: pictures this large take long to make on a busy machine.
  const std::string cameras = "vid=" + std::string(ids.documentVendor) + ",pid=" + ids.documentProduct +
                              ",fps=2,sizes=640x480+" + size + ";vid=" + ids.portraitVendor + ",pid=" +
                              ids.portraitProduct + ",fps=2,sizes=640x480";
  vqtest::XServer server;

  // Vorquell, without a Sys.ini yet, up and then ended as a logout ends it.
  vqtest::SpawnOptions options;
  options.set["VQ_VIRTUAL_CAMERA"] = cameras;
  options.set["VQ_PROGRAM_DIR"] = program_.string();
  const pid_t program = vqtest::Spawn({VQ_PROGRAM_PATH}, options);
  ASSERT_GT(program, 0);
  EXPECT_TRUE(vqtest::WaitFor([&] { return server.ShownTitled("Vorquell V71.0") || vqtest::HasEnded(program); }));
  kill(program, SIGTERM);
  EXPECT_EQ(vqtest::ExitCode(vqtest::WaitForEnd(program)), 0);
  const std::string vorquell = Settings();
  EXPECT_EQ(ValueOf(vorquell, "DocCamWidth") + "x" + ValueOf(vorquell, "DocCamHeight"), size);
  EXPECT_EQ(ValueOf(vorquell, "XDPI"), std::to_string(c.dpi));

  // The data source, without its settings file yet, its window shown.
  setenv("VQ_VIRTUAL_CAMERA", cameras.c_str(), 1);
  twaintest::TestManager manager{std::string(STRENVIK_LIBRARY_PATH)};
  twaintest::TestHost host{21};
  ASSERT_EQ(manager.OpenDS(host), TWRC_SUCCESS);
  TW_USERINTERFACE ui{1, 0, nullptr};
  ASSERT_EQ(manager.Send(host, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  std::optional<vqtest::ShownX> window;
  EXPECT_TRUE(vqtest::WaitFor([&] { return (window = server.ShownTitled("Tirrowan Twain")).has_value(); }));
  // Kept for looking at once the window has drawn itself a few times.
  if (window && vqtest::WaitFor([&] {
        const std::vector<long> presents = server.ReadProperty(window->window, "_VQ_PRESENTS").items;
        return !presents.empty() && presents.front() >= 5;
      }))
    server.Grab(window->place).SavePng(vqtest::ScreenshotPath("strenvik-first-open-" + size + ".png"));
  // Without a resolution of the model the host keeps 220.05 and the file 200.
  EXPECT_EQ(static_cast<int>(CurrentXResolution(manager, host)), c.strenvikDpi ? c.strenvikDpi : 220);
  EXPECT_EQ(manager.Send(host, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  EXPECT_EQ(manager.CloseDS(host), TWRC_SUCCESS);
  unsetenv("VQ_VIRTUAL_CAMERA");
  const std::string strenvik = vqtest::ReadFile(
      vq::WideToUtf8(vq::MachineDataFolder()) + "/TwainPara" + ids.documentProduct + ".ini");
  EXPECT_EQ(ValueOf(strenvik, "ResolutionWidth") + "x" + ValueOf(strenvik, "ResolutionHeight"), size);
  EXPECT_EQ(ValueOf(strenvik, "XDPI"), std::to_string(c.strenvikDpi ? c.strenvikDpi : 200));
}

INSTANTIATE_TEST_SUITE_P(
    KnownPairs, BothPrograms,
    ::testing::Values(PairCase{0, 2592, 1944, 215, 213}, PairCase{1, 2592, 1944, 215, 213},
                      PairCase{2, 2592, 1944, 215, 213}, PairCase{3, 2592, 1944, 215, 213},
                      PairCase{4, 3742, 2806, 310, 302}, PairCase{5, 4000, 3000, 330, 331},
                      PairCase{6, 3264, 2448, 270, 270}, PairCase{7, 4000, 3000, 330, 331},
                      PairCase{8, 3742, 2806, 310, 302}, PairCase{9, 3840, 2748, 310, 0},
                      PairCase{10, 3840, 2748, 310, 0}, PairCase{11, 2592, 1944, 215, 213}),
    [](const ::testing::TestParamInfo<PairCase>& info) {
      const vq::CameraPairIds& ids = vq::kKnownCameraPairs[info.param.pair];
      return std::string(ids.documentVendor) + "_" + ids.documentProduct;
    });

}  // namespace
