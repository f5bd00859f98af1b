// Recognition judged on pages drawn afresh at every run (bench/ocr/FreshPages.h),
// beside Tesseract 5 on the same pixels. Each run draws its pages from a new
// seed, printed first; the same seed draws the same pages again.
//
//   build/bench/bench_ocr_fresh                       all families, 20 pages each, 4 workers
//   build/bench/bench_ocr_fresh --seed 12345          replays a run
//   build/bench/bench_ocr_fresh --seed 12345 --family receipts --page 7 --verbose 2
//                                                     one page again, with what was read
//   VQ_BENCH_SEED=12345 build/bench/bench_ocr_fresh --pages 40 --workers 6
//
// Options: --seed N, --pages N (a family), --workers N, --family a,b
// (newspaper-zh, newspaper-en, receipts, small-print-720p, dim-photos,
// forms, cameras, orientation, dim-photos-harsh), --page I (that page alone), --verbose [2],
// --dump DIR (pages, truth and readings). VQ_BENCH_RECOGNITION_MODEL names
// another model.
//
// Chinese pages are read by the program's engine (CDocOCR, as the
// recognition dialog reads them); English ones by the dialog's English path
// (ui/OCRProgressDlg.cpp, EnglishOcrThreadProc: ReadByLayout, the rules the
// layout analysis finds taken out, Tesseract's own layout). Tesseract reads the same pixels
// with its own layout (PSM_AUTO) and chi_sim or eng data. Photographed
// pages are cut by CropForRecognition (bench/ocr/CameraPages.h), the
// recognition command's cut. Readers::Ours and that cut follow the
// program's own paths by hand: change them with those. Per family: the
// mean and the worst page of accuracy in reading order (1 - edit distance /
// characters, blanks ignored), processor time a page (the reading thread's,
// Tesseract held to one thread), the share of characters read beyond the
// truth's length, pages with a separator row read as text, the worst
// distance of a crop's corners (its trim added back) from the
// sheet's drawn corners, and for orientation wrong and undecided turns.
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/video/tracking.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ocr/FreshPages.h"
#include "bench/ocr/RenderedPages.h"
#include "bench/ocr/TesseractTurn.h"
#include "ocr/DocOCR.h"
#include "ocr/LayoutReading.h"
#include "ocr/PageFocus.h"
#include "ocr/TextOrientationDetector.h"
#include "platform/win/Encoding.h"
#include "scene/PrintedPage.h"

namespace {

const char kTessdata[] = "/usr/share/tesseract-ocr/5/tessdata";

struct Family {
  const char* name;
  std::function<ocrbench::FreshPage(uint64_t)> make;  // empty: orientation
};

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"newspaper-zh", [](uint64_t seed) { return ocrbench::NewspaperPage(seed, true); }},
      {"newspaper-en", [](uint64_t seed) { return ocrbench::NewspaperPage(seed, false); }},
      {"receipts", ocrbench::Receipt},
      {"small-print-720p", ocrbench::SmallCameraPrint},
      {"dim-photos", ocrbench::DimPhoto},
      {"forms", ocrbench::FormPage},
      {"cameras", ocrbench::CameraPage},
      {"orientation", {}},
      {"dim-photos-harsh", ocrbench::HarshDimPhoto},  // last: the others keep their pages' seeds
  };
  return families;
}

struct Options {
  uint64_t seed = 0;
  int pages = 20, workers = 4, page = -1, verbose = 0;
  std::vector<size_t> families;
  std::string dump;
};

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A page's own seed: the run's, the family's place and the page's number.
uint64_t PageSeed(uint64_t run, size_t family, int page) {
  return SplitMix(run ^ SplitMix(family * 1000003u + static_cast<uint64_t>(page)));
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

cv::Mat Grey(const cv::Mat& image) {
  if (image.channels() == 1) return image;
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

std::string Utf8(const std::u32string& text) { return vq::WideToUtf8(std::wstring(text.begin(), text.end())); }

std::u32string TesseractText(tesseract::TessBaseAPI& api) {
  std::unique_ptr<char[]> utf8(api.GetUTF8Text());
  return ocrbench::WithoutSpaces(vq::Utf8ToWide(utf8 ? utf8.get() : ""));
}

// The engines of one worker, each made when first needed.
class Readers {
 public:
  explicit Readers(std::string model) : model_(std::move(model)) {}
  ~Readers() {
    for (auto& api : apis_)
      if (api) api->End();
  }

  // The program's reading: its engine, or the dialog's English path.
  bool Ours(const ocrbench::FreshPage& page, std::u32string* text) {
    if (page.english) {
      tesseract::TessBaseAPI* api = Api(kDialogEnglish);
      if (!api) return false;
      std::string utf8;
      if (!ReadByLayout(*api, Grey(page.image), nullptr, &utf8)) return false;
      *text = ocrbench::WithoutSpaces(vq::Utf8ToWide(utf8));
      return true;
    }
    if (!ocrReady_) {
      ocrReady_ = std::filesystem::exists(model_) && ocr_.Initialize(model_.c_str());
      if (!ocrReady_) return false;
    }
    std::string gbk;
    ocr_.SetFrameBlockiness(page.frame.empty() ? 0.0 : MeasureBlockiness(page.frame));
    if (!ocr_.Recognize(page.image, &gbk, nullptr, false)) gbk.clear();
    *text = ocrbench::WithoutSpaces(vq::GbkToWide(gbk));
    return true;
  }

  // Tesseract with its own layout and the page's language.
  bool Tesseract(const ocrbench::FreshPage& page, std::u32string* text) {
    tesseract::TessBaseAPI* api = Api(page.english ? kEnglish : kChinese);
    if (!api) return false;
    const cv::Mat grey = Grey(page.image);
    api->SetImage(grey.data, grey.cols, grey.rows, 1, static_cast<int>(grey.step));
    api->SetSourceResolution(page.dpi > 0 ? page.dpi : static_cast<int>(grey.rows / 11.7));
    *text = TesseractText(*api);
    return true;
  }

  // The orientation thread's detector; false when undecided.
  bool Turn(const cv::Mat& page, int* angle, bool* ready) {
    if (!detectorReady_) detectorReady_ = std::filesystem::exists(model_) && detector_.Initialize(model_.c_str());
    *ready = detectorReady_;
    return detectorReady_ && detector_.Detect(page, angle, false);
  }

  bool TesseractTurn(const cv::Mat& page, int* angle, bool* ready) {
    tesseract::TessBaseAPI* api = Api(kOrientation);
    *ready = api != nullptr;
    if (!api) return false;
    const cv::Mat grey = Grey(page);
    return ocrbench::TesseractTurn(*api, grey, static_cast<int>(std::max(grey.rows, grey.cols) / 11.7), angle);
  }

 private:
  enum Kind { kChinese, kEnglish, kDialogEnglish, kOrientation, kKinds };
  tesseract::TessBaseAPI* Api(Kind kind) {
    auto& api = apis_[kind];
    if (api || tried_[kind]) return api.get();
    tried_[kind] = true;
    static const char* const kLanguages[] = {"chi_sim", "eng", "eng", "osd"};
    auto made = std::make_unique<tesseract::TessBaseAPI>();
    if (made->Init(kTessdata, kLanguages[kind]) != 0) return nullptr;
    made->SetVariable("debug_file", "/dev/null");  // a warning about the resolution on every page
    if (kind == kOrientation) {
      made->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    } else if (kind != kDialogEnglish) {
      made->SetPageSegMode(tesseract::PSM_AUTO);
    }
    api = std::move(made);
    return api.get();
  }

  std::string model_;
  CDocOCR ocr_;
  bool ocrReady_ = false;
  CTextOrientationDetector detector_;
  bool detectorReady_ = false;
  std::unique_ptr<tesseract::TessBaseAPI> apis_[kKinds];
  bool tried_[kKinds] = {};
};

// What one reader made of a page.
struct Reading {
  bool done = false;
  double accuracy = 0, extra = 0, seconds = 0;
  bool separatorText = false;
  int wrong = 0, undecided = 0;
  int wrongAt[4] = {};  // wrong turns of the pages lying turned 0, 90, 180 and 270 degrees
};

struct Result {
  size_t family = 0;
  int page = 0;
  std::string label, variant;
  Reading ours, tesseract;
  double corner = -1;  // px; -1 where nothing was cut or no match found
  int turns = 0;
};

// Dashes, dots and rules a separator row is read as.
bool SeparatorLike(char32_t c) {
  static const std::u32string kMarks = U"-_=.·•:;~*一＿－—–‐‑―﹣＝．。、…‥～・ˉ¯";
  return kMarks.find(c) != std::u32string::npos;
}

// True when the reading holds three separator marks in a row that the truth does not.
bool SeparatorReadAsText(const std::u32string& truth, const std::u32string& read) {
  auto longestRun = [](const std::u32string& text) {
    int run = 0, longest = 0;
    for (char32_t c : text) longest = std::max(longest, run = SeparatorLike(c) ? run + 1 : 0);
    return longest;
  };
  return longestRun(read) >= 3 && longestRun(truth) < 3;
}

Reading Score(const std::u32string& truth, const std::u32string& read, double seconds, bool separators) {
  Reading r;
  r.done = true;
  const double length = std::max<double>(1.0, static_cast<double>(truth.size()));
  r.accuracy = std::max(0.0, 1.0 - vqscene::EditDistance(truth, read) / length);
  r.extra = std::max(0.0, (static_cast<double>(read.size()) - static_cast<double>(truth.size())) / length);
  r.separatorText = separators && SeparatorReadAsText(truth, read);
  r.seconds = seconds;
  return r;
}

// The crop's mapping into the frame, refined from `toFrame` by ECC over the
// smoothed pictures, coarse to fine (the crop was lit, the frame was not:
// ECC compares them by correlation). False when it does not settle.
bool RefineMapping(const cv::Mat& crop, const cv::Mat& frame, cv::Mat* toFrame) {
  cv::Mat cropGrey, frameGrey;
  cv::GaussianBlur(Grey(crop), cropGrey, cv::Size(), 1.5);
  cv::GaussianBlur(Grey(frame), frameGrey, cv::Size(), 1.5);
  cv::Mat mapping;
  toFrame->convertTo(mapping, CV_64F);
  for (double scale : {0.125, 0.25, 0.5}) {
    cv::Mat small, smallFrame;
    cv::resize(cropGrey, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::resize(frameGrey, smallFrame, cv::Size(), scale, scale, cv::INTER_AREA);
    const cv::Matx33d s(scale, 0, 0, 0, scale, 0, 0, 0, 1), back = s.inv();
    cv::Mat warp;
    cv::Mat(s * cv::Matx33d(mapping) * back).convertTo(warp, CV_32F);
    try {
      const double fit = cv::findTransformECC(small, smallFrame, warp, cv::MOTION_HOMOGRAPHY,
                                              {cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-6}, cv::noArray(), 5);
      if (scale == 0.5 && fit < 0.3) return false;
    } catch (const cv::Exception&) {
      return false;
    }
    cv::Mat refined;
    warp.convertTo(refined, CV_64F);
    mapping = cv::Mat(back * cv::Matx33d(refined) * s);
  }
  *toFrame = mapping;
  return true;
}

// Where the crop's corners lie in the frame: the crop (with what was trimmed
// from each side added back) matched back onto the frame it was cut from,
// starting from the sheet's drawn corners; the largest distance from a drawn
// corner to the nearest of the cut's. -1 when the match does not settle.
double WorstCornerDistance(const cv::Mat& crop, const cv::Mat& frame, const std::vector<cv::Point2f>& drawn,
                           const cv::Vec4i& trimmed) {
  if (crop.empty() || frame.empty() || drawn.size() != 4) return -1;
  const float w = static_cast<float>(crop.cols), h = static_cast<float>(crop.rows);
  const float l = float(trimmed[0]), t = float(trimmed[1]), r = float(trimmed[2]), b = float(trimmed[3]);
  const std::vector<cv::Point2f> cut = {{-l, -t}, {w + r, -t}, {w + r, h + b}, {-l, h + b}};
  cv::Mat toFrame;
  if (crop.size() == frame.size()) {
    toFrame = cv::Mat::eye(3, 3, CV_64F);  // nothing was cut
  } else {
    // The drawn corners in the order of the cut's: clockwise on the
    // screen, the top left (of a sheet turned less than 45 degrees) first.
    std::vector<cv::Point2f> sheet = drawn;
    if ((sheet[1] - sheet[0]).cross(sheet[2] - sheet[1]) < 0) std::reverse(sheet.begin(), sheet.end());
    auto topLeftness = [](const cv::Point2f& p) { return p.x + p.y; };
    const auto first = std::min_element(sheet.begin(), sheet.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
      return topLeftness(a) < topLeftness(b);
    });
    std::rotate(sheet.begin(), first, sheet.end());
    toFrame = cv::getPerspectiveTransform(cut, sheet);
    if (!RefineMapping(crop, frame, &toFrame)) return -1;
  }
  std::vector<cv::Point2f> inFrame;
  cv::perspectiveTransform(cut, inFrame, toFrame);
  double worst = 0;
  for (const cv::Point2f& corner : drawn) {
    double nearest = 1e9;
    for (const cv::Point2f& p : inFrame) nearest = std::min(nearest, cv::norm(corner - p));
    worst = std::max(worst, nearest);
  }
  return worst;
}

void Dump(const std::string& folder, const Result& result, const ocrbench::FreshPage& page, const std::u32string& ours,
          const std::u32string& tesseract) {
  const std::string path = folder + "/" + Families()[result.family].name + "-" + std::to_string(result.page);
  cv::imwrite(path + ".png", page.image);
  if (!page.frame.empty()) cv::imwrite(path + " frame.jpg", page.frame);
  std::ofstream(path + ".txt", std::ios::binary) << page.label << "\nTRUTH " << Utf8(page.text) << "\nOURS  " << Utf8(ours)
                                                 << "\nTESS  " << Utf8(tesseract) << "\n";
}

Result ReadPage(Readers& readers, size_t family, int index, const Options& options) {
  Result result;
  result.family = family;
  result.page = index;
  const uint64_t seed = PageSeed(options.seed, family, index);
  const Family& f = Families()[family];
  if (!f.make) {
    const std::vector<ocrbench::TurnedPage> turned = ocrbench::TurnedCameraPages(seed, &result.label);
    result.turns = static_cast<int>(turned.size());
    for (const ocrbench::TurnedPage& page : turned) {
      if (!options.dump.empty())
        cv::imwrite(options.dump + "/orientation-" + std::to_string(index) + " " + std::to_string(page.angle) + ".png",
                    page.image);
      for (Reading* reading : {&result.ours, &result.tesseract}) {
        int angle = -1;
        bool ready = false;
        const double start = ThreadSeconds();
        const bool decided = reading == &result.ours ? readers.Turn(page.image, &angle, &ready)
                                                     : readers.TesseractTurn(page.image, &angle, &ready);
        reading->seconds += ThreadSeconds() - start;
        reading->done = ready;
        reading->wrong += decided && angle != page.angle;
        reading->wrongAt[page.angle / 90 % 4] += decided && angle != page.angle;
        reading->undecided += !decided;
      }
    }
    return result;
  }
  const ocrbench::FreshPage page = f.make(seed);
  result.label = page.label;
  result.variant = page.variant;
  if (page.image.empty()) return result;
  std::u32string ours, tesseract;
  double start = ThreadSeconds();
  if (readers.Ours(page, &ours)) result.ours = Score(page.text, ours, ThreadSeconds() - start, page.separators);
  start = ThreadSeconds();
  if (readers.Tesseract(page, &tesseract)) result.tesseract = Score(page.text, tesseract, ThreadSeconds() - start, page.separators);
  if (!page.frame.empty()) result.corner = WorstCornerDistance(page.image, page.frame, page.sheetCorners, page.trimmed);
  if (!options.dump.empty()) Dump(options.dump, result, page, ours, tesseract);
  if (options.verbose >= 2)
    std::fprintf(stderr, "%s %d: %s\nTRUTH %s\nOURS  %s\nTESS  %s\n", f.name, index, page.label.c_str(),
                 Utf8(page.text).c_str(), Utf8(ours).c_str(), Utf8(tesseract).c_str());
  return result;
}

std::string Percent(double value, bool done) {
  if (!done) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 100.0 * value);
  return text;
}

void PrintPage(const Result& r) {
  const char* name = Families()[r.family].name;
  if (r.turns > 0) {
    std::printf("  %-16s %3d  wrong %d undecided %d | tess wrong %d undecided %d  %s\n", name, r.page, r.ours.wrong,
                r.ours.undecided, r.tesseract.wrong, r.tesseract.undecided, r.label.c_str());
    return;
  }
  std::printf("  %-16s %3d  ours %5s%%  tess %5s%%  extra %4s%%%s%s  %s\n", name, r.page,
              Percent(r.ours.accuracy, r.ours.done).c_str(), Percent(r.tesseract.accuracy, r.tesseract.done).c_str(),
              Percent(r.ours.extra, r.ours.done).c_str(), r.ours.separatorText ? "  separator read" : "",
              r.corner >= 0 ? (" corner " + std::to_string(static_cast<int>(std::lround(r.corner))) + " px").c_str() : "",
              r.label.c_str());
}

// The figures of a family, or of one kind of page in it.
struct Tally {
  int pages = 0, oursDone = 0, tessDone = 0, overFive = 0, separatorOurs = 0, separatorTess = 0, corners = 0;
  int wrong = 0, undecided = 0, tessWrong = 0, tessUndecided = 0, turns = 0, wrongAt[4] = {};
  double ours = 0, tess = 0, oursWorst = 2, tessWorst = 2, oursSeconds = 0, tessSeconds = 0, extra = 0, extraMost = 0;
  double cornerWorst = -1;
  const Result* oursWorstPage = nullptr;
  const Result* tessWorstPage = nullptr;

  void Add(const Result& r) {
    ++pages;
    turns += r.turns;
    if (r.ours.done) {
      ++oursDone;
      ours += r.ours.accuracy;
      oursSeconds += r.ours.seconds;
      extra += r.ours.extra;
      extraMost = std::max(extraMost, r.ours.extra);
      overFive += r.ours.extra > 0.05;
      separatorOurs += r.ours.separatorText;
      wrong += r.ours.wrong;
      for (int i = 0; i < 4; ++i) wrongAt[i] += r.ours.wrongAt[i];
      undecided += r.ours.undecided;
      if (r.ours.accuracy < oursWorst) oursWorst = r.ours.accuracy, oursWorstPage = &r;
    }
    if (r.tesseract.done) {
      ++tessDone;
      tess += r.tesseract.accuracy;
      tessSeconds += r.tesseract.seconds;
      separatorTess += r.tesseract.separatorText;
      tessWrong += r.tesseract.wrong;
      tessUndecided += r.tesseract.undecided;
      if (r.tesseract.accuracy < tessWorst) tessWorst = r.tesseract.accuracy, tessWorstPage = &r;
    }
    if (r.corner >= 0) ++corners, cornerWorst = std::max(cornerWorst, r.corner);
  }

  void Print(const std::string& name) const {
    if (turns > 0) {
      std::printf("%-24s %5d | turns %d: wrong %d (lying at 0/90/180/270: %d/%d/%d/%d), undecided %d | "
                  "Tesseract wrong %d, undecided %d | %.0f and %.0f ms a turn\n",
                  name.c_str(), pages, turns, wrong, wrongAt[0], wrongAt[1], wrongAt[2], wrongAt[3], undecided, tessWrong,
                  tessUndecided,
                  1000 * oursSeconds / std::max(1, turns), 1000 * tessSeconds / std::max(1, turns));
      return;
    }
    const double o = std::max(1, oursDone), t = std::max(1, tessDone);
    auto page = [](const Result* r) { return r ? r->page : -1; };
    std::printf("%-24s %5d | %6s %6s %4d | %6s %6s %4d | %7.0f %7.0f | %6s %6s %3d | %4d/%-4d | %6s\n", name.c_str(), pages,
                Percent(ours / o, oursDone > 0).c_str(), Percent(oursWorst, oursDone > 0).c_str(), page(oursWorstPage),
                Percent(tess / t, tessDone > 0).c_str(), Percent(tessWorst, tessDone > 0).c_str(), page(tessWorstPage),
                1000 * oursSeconds / o, 1000 * tessSeconds / t, Percent(extra / o, oursDone > 0).c_str(),
                Percent(extraMost, oursDone > 0).c_str(), overFive, separatorOurs, separatorTess,
                corners ? std::to_string(static_cast<int>(std::lround(cornerWorst))).c_str() : "-");
  }
};

// The families' figures, one line each, and beneath a family of several
// kinds of page the figures of each kind.
void PrintSummary(const std::vector<Result>& results, const Options& options) {
  std::printf("\n%-24s %5s | %6s %6s %4s | %6s %6s %4s | %7s %7s | %6s %6s %3s | %9s | %6s\n", "family", "pages", "mean%",
              "worst%", "page", "tess%", "worst%", "page", "ours ms", "tess ms", "extra%", "max%", ">5%", "sep ours/t",
              "corner");
  std::vector<std::string> worst;
  for (size_t f : options.families) {
    Tally family;
    std::map<std::string, Tally> kinds;
    for (const Result& r : results)
      if (r.family == f) {
        family.Add(r);
        if (!r.variant.empty()) kinds[r.variant].Add(r);
      }
    const char* name = Families()[f].name;
    family.Print(name);
    if (kinds.size() > 1)
      for (const auto& [kind, tally] : kinds) tally.Print("  " + kind);
    if (family.oursWorstPage && family.turns == 0)
      worst.push_back(std::string(name) + " " + std::to_string(family.oursWorstPage->page) + ": " +
                      Percent(family.oursWorst, true) + " %, " + family.oursWorstPage->label);
  }
  std::printf("\nworst pages (ours):\n");
  for (const std::string& line : worst) std::printf("  %s\n", line.c_str());
  std::printf("\nseed %llu: replay with --seed %llu (a page: --family NAME --page N --verbose 2)\n",
              static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(options.seed));
}

bool ParseOptions(int argc, char** argv, Options* options) {
  const char* env = std::getenv("VQ_BENCH_SEED");
  bool seeded = env && *env;
  if (seeded) options->seed = std::strtoull(env, nullptr, 10);
  std::string families;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--seed" && (v = value())) {
      options->seed = std::strtoull(v, nullptr, 10);
      seeded = true;
    } else if (arg == "--pages" && (v = value())) {
      options->pages = std::atoi(v);
    } else if (arg == "--workers" && (v = value())) {
      options->workers = std::atoi(v);
    } else if (arg == "--family" && (v = value())) {
      families = v;
    } else if (arg == "--page" && (v = value())) {
      options->page = std::atoi(v);
    } else if (arg == "--dump" && (v = value())) {
      options->dump = v;
    } else if (arg == "--verbose") {
      options->verbose = i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0])) ? std::atoi(argv[++i]) : 1;
    } else {
      std::fprintf(stderr, "unknown or incomplete option: %s\n", arg.c_str());
      return false;
    }
  }
  if (options->pages < 1 || options->workers < 1 || (options->page >= 0 && options->page >= options->pages)) {
    std::fprintf(stderr, "--pages and --workers take 1 or more, --page one of the pages\n");
    return false;
  }
  if (!seeded) {
    std::random_device device;
    options->seed = (static_cast<uint64_t>(device()) << 32 ^ device()) ^
                    static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    options->seed %= 10000000000ull;  // short enough to type
  }
  for (size_t f = 0; f < Families().size(); ++f)
    if (families.empty() || ("," + families + ",").find(std::string(",") + Families()[f].name + ",") != std::string::npos)
      options->families.push_back(f);
  if (options->families.empty()) {
    std::fprintf(stderr, "no such family: %s\n", families.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Tesseract's OpenMP reads its thread limit when loaded: run again with it.
  if (!std::getenv("OMP_THREAD_LIMIT")) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
  }
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  cv::setNumThreads(1);
  const char* other = std::getenv("VQ_BENCH_RECOGNITION_MODEL");
  const std::string model = other && *other ? other : VQ_RECOGNITION_MODEL;
  if (!std::filesystem::exists(model)) std::fprintf(stderr, "no recognition model at %s: the program's columns stay empty\n", model.c_str());
  std::printf("seed %llu, %d pages a family, %d workers\n", static_cast<unsigned long long>(options.seed), options.pages,
              options.workers);
  std::fflush(stdout);
  if (!options.dump.empty()) std::filesystem::create_directories(options.dump);

  std::vector<std::pair<size_t, int>> jobs;
  for (size_t f : options.families)
    for (int p = 0; p < options.pages; ++p)
      if (options.page < 0 || p == options.page) jobs.emplace_back(f, p);
  std::vector<Result> results(jobs.size());
  std::atomic<size_t> next{0};
  std::mutex printing;
  size_t finished = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < std::min<int>(options.workers, static_cast<int>(jobs.size())); ++w)
    workers.emplace_back([&] {
      Readers readers(model);
      for (size_t j; (j = next++) < jobs.size();) {
        results[j] = ReadPage(readers, jobs[j].first, jobs[j].second, options);
        const std::lock_guard<std::mutex> lock(printing);
        ++finished;
        if (options.verbose) PrintPage(results[j]);
        else std::fprintf(stderr, "\r%zu of %zu pages read", finished, jobs.size());
        std::fflush(stdout);
      }
    });
  for (std::thread& worker : workers) worker.join();
  std::fprintf(stderr, "\n");
  PrintSummary(results, options);
  return 0;
}
