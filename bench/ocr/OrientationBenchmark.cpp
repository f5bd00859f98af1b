// Page orientation on A4 pages at 200 dpi, 10 in each turn (0, 90, 180, 270
// by the detector's convention): the share of pages given their true angle
// and the time per page on one core, of the orientation detector with the
// product model and, where its orientation data is installed, of Tesseract's
// orientation detection on the same pages. Run with OMP_THREAD_LIMIT=1 to
// hold Tesseract to one core.
#include <benchmark/benchmark.h>

#include <tesseract/baseapi.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ocr/CameraPages.h"
#include "bench/ocr/HeldOutPages.h"
#include "bench/ocr/RenderedPages.h"
#include "bench/ocr/TesseractTurn.h"
#include "imaging/AutoCrop.h"
#include "ocr/TextOrientationDetector.h"
#include "scene/PrintedPage.h"
#include "scene/Renderer.h"

namespace {

const char kTessdata[] = "/usr/share/tesseract-ocr/5/tessdata";
constexpr int kPagesPerTurn = 10;

struct TurnedPage {
  cv::Mat image;
  int angle;  // the counter-clockwise turn that brings it upright
};

// A page lying turned clockwise by `angle` is brought upright counter-clockwise.
cv::Mat TurnedBy(const cv::Mat& upright, int angle) {
  return angle == 90    ? RotateImage90Clockwise(upright)
         : angle == 180 ? RotateImage180(upright)
         : angle == 270 ? RotateImage90CounterClockwise(upright)
                        : upright;
}

// Held out from tuning, with seeds and sizes used nowhere else: 3 Chinese
// print of 10 pixels (a sheet at about 75 dpi), 4 English sheets
// photographed on the desk and cut as the orientation thread cuts them.
cv::Mat HeldOutPage(int64_t kind, int i) {
  cv::RNG rng(static_cast<uint64_t>(9100 + 37 * i + kind));
  if (kind == 3) {
    vqscene::CjkTextRenderer renderer(i % 2 ? vqscene::HeiFont() : vqscene::SongFont());
    return vqscene::SetChineseParagraphs(renderer, cv::Size(620, 877), 10, ocrbench::Level1Characters(), rng).print;
  }
  vqscene::CjkTextRenderer renderer(vqscene::SongFont());
  const cv::Size frame(ocrbench::kFrameWidth, ocrbench::kFrameHeight);
  return vqscene::SetEnglishParagraphs(renderer, vqscene::SheetPixels(frame, false), 24 + 4 * (i % 6), rng);
}

// Held out from all tuning of the detector, with seeds used nowhere else:
// Chinese sheets of the print sizes in the held-out faces (from the
// `firstFont`th) photographed on the desk and cut as the orientation thread
// cuts them, each in the four turns.
std::vector<TurnedPage> FreshPages(uint64_t seed, const std::vector<int>& ems, size_t firstFont) {
  const std::vector<vqscene::CjkFont> fonts = ocrbench::HeldOutChineseFonts();
  std::vector<TurnedPage> pages;
  cv::RNG rng(seed);
  const cv::Size frame(ocrbench::kFrameWidth, ocrbench::kFrameHeight);
  for (size_t i = 0; i < ems.size(); ++i) {
    vqscene::CjkTextRenderer renderer(fonts[(i + firstFont) % fonts.size()]);
    const cv::Mat print =
        vqscene::SetChineseParagraphs(renderer, vqscene::SheetPixels(frame, false), ems[i], ocrbench::Level1Characters(), rng)
            .print;
    for (int angle = 0; angle < 360; angle += 90) {
      vqscene::DeskLight light;
      light.blur = rng.uniform(0.7, 1.2);
      const cv::Mat photo = vqscene::RenderScene(vqscene::PhotographedSheet(
          TurnedBy(print, angle), frame, static_cast<float>(rng.uniform(-4.0, 4.0)), light, rng.next()));
      pages.push_back({ocrbench::CropForOrientation(photo), angle});
    }
  }
  return pages;
}

// The first fresh set (14-30 px) and the held-out lines of Chinese with
// addresses and numbers (HeldOutPages.h) in the four turns, looked at once
// (a lone vote decided one page wrongly); the second, 13-32 px in other
// seeds and faces, only reported.
std::vector<TurnedPage> FreshPages(bool second) {
  if (second) return FreshPages(62809, {15, 17, 21, 23, 25, 27, 29, 13, 20, 32}, 2);
  std::vector<TurnedPage> pages = FreshPages(61703, {16, 18, 20, 24, 28, 14, 22, 26, 19, 30}, 0);
  for (const ocrbench::ReadPage& page : ocrbench::MixedLinePages())
    for (int angle = 0; angle < 360; angle += 90) pages.push_back({TurnedBy(page.image, angle), angle});
  return pages;
}

// Arguments: 0 Chinese clean, 1 Chinese scanned, 2 English; held out: 3
// Chinese 10 px print, 4 English on the desk, 5 the camera benchmark's
// pages of every kind (10 and 12 px print photographed among them), 6 and 7
// the fresh pages (FreshPages), each in the four turns.
const std::vector<TurnedPage>& Pages(int64_t kind) {
  static std::vector<TurnedPage> cache[8];
  std::vector<TurnedPage>& pages = cache[kind];
  if (!pages.empty()) return pages;
  if (kind >= 6) return pages = FreshPages(kind == 7);
  if (kind == 5) {
    // The dim photos to tune recognition on are left out.
    for (int set = 0; set < static_cast<int>(ocrbench::ReadSet::kDimTuning); ++set)
      for (const ocrbench::ReadPage& page : ocrbench::Pages(static_cast<ocrbench::ReadSet>(set)))
        for (int angle = 0; angle < 360; angle += 90) pages.push_back({TurnedBy(page.image, angle), angle});
    return pages;
  }
  for (int i = 0; i < 4 * kPagesPerTurn; ++i) {
    const uint64_t seed = 100 + static_cast<uint64_t>(i);
    const int angle = 90 * (i % 4);
    if (kind >= 3) {
      const cv::Mat turned = TurnedBy(HeldOutPage(kind, i), angle);
      if (kind == 3) {
        pages.push_back({turned, angle});
        continue;
      }
      vqscene::DeskLight light;
      const cv::Size frame(ocrbench::kFrameWidth, ocrbench::kFrameHeight);
      const cv::Mat photo = vqscene::RenderScene(
          vqscene::PhotographedSheet(turned, frame, static_cast<float>(i % 7) - 3.0f, light, 9300 + seed));
      pages.push_back({ocrbench::CropForOrientation(photo), angle});
      continue;
    }
    const cv::Mat upright =
        kind == 2 ? ocrbench::MakeEnglishPage(seed)
                  : ocrbench::MakeChinesePage(i % 2 ? vqscene::HeiFont() : vqscene::SongFont(), kind == 1, seed).image;
    pages.push_back({TurnedBy(upright, angle), angle});
  }
  return pages;
}

const char* KindLabel(int64_t kind) {
  static const char* const kLabels[] = {"Chinese, clean", "Chinese, scanned", "English",
                                        "held out: Chinese 10 px print", "held out: English on the desk",
                                        "held out: camera pages of every kind",
                                        "held out, fresh: photographed 14-30 px, mixed lines",
                                        "held out, second fresh: photographed 13-32 px"};
  return kLabels[kind];
}

double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Runs `detect` over the pages once per iteration; counts right, undecided
// and the mean time per page, on the clock and in processor time (the
// machine may be shared).
void Measure(benchmark::State& state, const std::function<bool(const cv::Mat&, int*)>& detect) {
  const std::vector<TurnedPage>& pages = Pages(state.range(0));
  int right = 0, undecided = 0, wrong = 0, runs = 0;
  double seconds = 0.0, cpuSeconds = 0.0;
  for (auto _ : state) {
    for (const TurnedPage& page : pages) {
      int angle = -1;
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = ProcessSeconds();
      const bool decided = detect(page.image, &angle);
      cpuSeconds += ProcessSeconds() - cpuStart;
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      right += decided && angle == page.angle;
      undecided += !decided;
      wrong += decided && angle != page.angle;
      ++runs;
    }
  }
  state.counters["accuracy"] = static_cast<double>(right) / runs;
  state.counters["undecided"] = static_cast<double>(undecided) / runs;
  state.counters["wrong"] = wrong;
  state.counters["ms_per_page"] = 1000.0 * seconds / runs;
  state.counters["cpu_ms_per_page"] = 1000.0 * cpuSeconds / runs;
}

void BM_OrientationDetector(benchmark::State& state) {
  cv::setNumThreads(1);
  CTextOrientationDetector detector;
  if (std::string(VQ_RECOGNITION_MODEL).empty() || !std::filesystem::exists(VQ_RECOGNITION_MODEL) ||
      !vqscene::FontInstalled(vqscene::SongFont()) || !detector.Initialize(VQ_RECOGNITION_MODEL)) {
    state.SkipWithError("no recognition model or font: build the recognition_model target, run scripts/setup");
    return;
  }
  Measure(state, [&](const cv::Mat& page, int* angle) { return detector.Detect(page, angle, false); });
  state.SetLabel(KindLabel(state.range(0)));
}

void BM_TesseractOrientation(benchmark::State& state) {
  if (!std::filesystem::exists(std::string(kTessdata) + "/osd.traineddata")) {
    state.SkipWithError("tesseract-ocr-osd is not installed: comparison skipped");
    return;
  }
  tesseract::TessBaseAPI api;
  if (api.Init(kTessdata, "osd") != 0) {
    state.SkipWithError("Tesseract did not start with osd: comparison skipped");
    return;
  }
  api.SetPageSegMode(tesseract::PSM_OSD_ONLY);
  Measure(state, [&](const cv::Mat& page, int* angle) {
    return ocrbench::TesseractTurn(api, page, 200, angle);
  });
  api.End();
  const char* threads = std::getenv("OMP_THREAD_LIMIT");
  state.SetLabel(std::string(KindLabel(state.range(0))) +
                 (threads && std::string(threads) == "1" ? "" : ", all cores"));
}

// A 2592 x 1944 camera frame of a finely hatched picture (dark lines two
// pixels wide crossing every `period` pixels, and a diagonal hatch over
// them): every cell is a glyph-sized mark that reads as no glyph clearly.
// Taken as the orientation thread takes a frame: the page cut out where one
// is found, then detected. Processor time per detection and the marks read.
void BM_HatchedFrame(benchmark::State& state) {
  cv::setNumThreads(1);
  CTextOrientationDetector detector;
  if (std::string(VQ_RECOGNITION_MODEL).empty() || !detector.Initialize(VQ_RECOGNITION_MODEL)) {
    state.SkipWithError("no recognition model: build the recognition_model target");
    return;
  }
  const int period = static_cast<int>(state.range(0));
  cv::Mat frame(1944, 2592, CV_8UC3, cv::Scalar::all(235));
  for (int x = 0; x < frame.cols; x += period) cv::line(frame, {x, 0}, {x, frame.rows}, cv::Scalar::all(40), 2);
  for (int y = 0; y < frame.rows; y += period) cv::line(frame, {0, y}, {frame.cols, y}, cv::Scalar::all(40), 2);
  for (int d = 0; d < frame.cols + frame.rows; d += 3 * period)
    cv::line(frame, {d, 0}, {d - frame.rows, frame.rows}, cv::Scalar::all(90), 1);
  double cpuSeconds = 0.0;
  int runs = 0, decided = 0, marks = 0;
  for (auto _ : state) {
    const double start = ProcessSeconds();
    cv::Mat page;
    if (!AutoCropDocument(frame, 0.01f, 20, 0.2f, 3, 9, 8.0, &page) || page.empty()) page = frame;
    int angle = -1;
    decided += detector.Detect(page, &angle, false);
    cpuSeconds += ProcessSeconds() - start;
    marks = std::max(marks, detector.MarksRead());
    ++runs;
  }
  state.counters["cpu_s_per_detection"] = cpuSeconds / runs;
  state.counters["decided"] = decided;
  state.counters["marks_read"] = marks;
  state.SetLabel("hatched 2592x1944, period " + std::to_string(period) + " px");
}

}  // namespace

BENCHMARK(BM_HatchedFrame)->Arg(12)->Arg(24)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OrientationDetector)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TesseractOrientation)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1);
