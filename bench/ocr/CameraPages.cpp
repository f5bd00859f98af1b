/*
 * Builds the benchmark's page sets. MakeReadSet and MakeTurnedPages send each ReadSet or TurnSet
 * value to a maker that sets Chinese, mixed or English text in the installed faces, then
 * photographs or scans it and cuts it the way the recognition or orientation path does.
 * Photographed read sets share one path: a PhotoKind gives the sizes, tilt, supersampling, light
 * hook and faces, and MakePhotographs renders, lights, shoots and crops each page with
 * CropForRecognition. Each maker seeds its own cv::RNG, so a set comes out the same as long as the
 * order of draws is kept. Pages wraps the makers in CachedSet, which keeps a set in a static map
 * once a call has produced its pages.
 */
#include "bench/ocr/CameraPages.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "bench/ocr/HeldOutPages.h"
#include "bench/ocr/RenderedPages.h"
#include "imaging/AutoCrop.h"
#include "imaging/ImageEnhancement.h"
#include "ocr/TextOrientationDetector.h"
#include "scene/PrintedPage.h"
#include "scene/Renderer.h"

namespace ocrbench {

namespace {

// The 5 MP frame that desk photographs here are taken in, unless a PhotoKind sets another.
const cv::Size kFrame(kFrameWidth, kFrameHeight);

// Keeps, in the given order, the faces FontInstalled accepts; callers return no pages when this
// comes back empty.
std::vector<vqscene::CjkFont> Installed(const std::vector<vqscene::CjkFont>& fonts) {
  std::vector<vqscene::CjkFont> found;
  for (const auto& font : fonts)
    if (vqscene::FontInstalled(font)) found.push_back(font);
  return found;
}

// Latin faces for the English orientation sets; with none installed, MakeTurnedPages returns no
// English pages.
std::vector<vqscene::CjkFont> LatinFonts() {
  return Installed({{"Liberation Serif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", 0},
                    {"Liberation Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0},
                    {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
                    {"DejaVu Serif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0},
                    {"Liberation Serif Bold", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf", 0}});
}

// The unseen faces of regular weight.
std::vector<vqscene::CjkFont> RegularUnseenFonts() {
  std::vector<vqscene::CjkFont> fonts;
  // A face counts as regular when "Bold" appears nowhere in its name.
  for (const vqscene::CjkFont& font : UnseenChineseFonts())
    if (font.name.find("Bold") == std::string::npos) fonts.push_back(font);
  return fonts;
}

// A page lying turned clockwise by `angle` is brought upright counter-clockwise.
cv::Mat TurnedBy(const cv::Mat& upright, int angle) {
  // Any angle other than 90, 180 or 270 returns the page unturned. A page turned 90 degrees
  // clockwise here needs 90 degrees counter-clockwise to come back, which is the angle TurnedPage
  // records.
  return angle == 90 ? RotateImage90Clockwise(upright)
         : angle == 180 ? RotateImage180(upright)
         : angle == 270 ? RotateImage90CounterClockwise(upright)
                        : upright;
}

// Draws the blur first and the vignetting second; callers draw more from `rng` afterwards and
// depend on this order to get the same pages from a seed.
vqscene::DeskLight Light(cv::RNG& rng) {
  vqscene::DeskLight light;
  light.blur = rng.uniform(0.8, 1.2);
  light.noise = 3.0;
  light.vignetting = rng.uniform(0.25, 0.4);
  light.shadow = true;
  return light;
}

// Sheets of one kind photographed on a desk and cut as the recognition
// command does; `light` adjusts the desk light of each page.
struct PhotoKind {
  // One page for each entry: the print's em in frame pixels, before supersampling.
  std::vector<int> ems;
  cv::Size frame = kFrame;
  float tilt = 0.0f;  // the top lifted toward the camera, degrees
  // When set, digits and Latin are mixed among the Chinese through SetMixedParagraphs.
  bool mixed = false;
  int supersample = 1;  // the print this many times finer than the frame
  // Optional; it runs after Light, so it overrides what Light drew and may draw more from the
  // generator.
  std::function<void(vqscene::DeskLight&, cv::RNG&)> light;
  // Every PhotoKind looks up the installed faces again when it is built.
  std::vector<vqscene::CjkFont> fonts = UnseenChineseFonts();
};

std::vector<ReadPage> MakePhotographs(const PhotoKind& kind, uint64_t seed) {
  const std::vector<vqscene::CjkFont>& fonts = kind.fonts;
  std::vector<ReadPage> pages;
  // With no faces there are no pages, and the modulo below never divides by zero.
  if (fonts.empty()) return pages;
  cv::RNG rng(seed);
  for (size_t i = 0; i < kind.ems.size(); ++i) {
    const vqscene::CjkFont& font = fonts[i % fonts.size()];
    vqscene::CjkTextRenderer renderer(font);
    // Sheet and em are scaled by the same factor and the factor is passed to PhotographedSheet.
    // With supersample 3 and em 12, the print is set at 36 px on a sheet three times the frame's
    // sheet size.
    const cv::Size sheet = vqscene::SheetPixels(kind.frame, false) * kind.supersample;
    const int em = kind.ems[i] * kind.supersample;
    const vqscene::PrintedText printed =
        kind.mixed ? vqscene::SetMixedParagraphs(renderer, sheet, em, Level1Characters(), rng)
                   : vqscene::SetChineseParagraphs(renderer, sheet, em, Level1Characters(), rng);
    // Draws per page come in a fixed order: text, angle, light, hook, scene seed. Adding a draw
    // shifts every later page of the set.
    const float angle = static_cast<float>(rng.uniform(-4.0, 4.0));
    vqscene::DeskLight light = Light(rng);
    if (kind.light) kind.light(light, rng);
    const cv::Mat frame = vqscene::RenderScene(
        vqscene::PhotographedSheet(printed.print, kind.frame, angle, light, rng.next(), kind.tilt, kind.supersample));
    // The label gives the em before supersampling, so small print reads as 12 px.
    pages.push_back({CropForRecognition(frame), printed.text,
                     std::to_string(i + 1) + " " + font.name + " " + std::to_string(kind.ems[i]) + " px"});
  }
  return pages;
}

std::vector<ReadPage> MakeTurnedScans() {
  const std::vector<vqscene::CjkFont> fonts = UnseenChineseFonts();
  // Degrees each scan is turned; page i uses seed 500 + i and the faces cycle by index.
  static const double kTurns[] = {0.0, 1.2, -2.1, 3.3, -4.0, 5.0};
  std::vector<ReadPage> pages;
  if (fonts.empty()) return pages;
  for (size_t i = 0; i < std::size(kTurns); ++i) {
    const vqscene::CjkFont& font = fonts[i % fonts.size()];
    Page page = MakeChinesePage(font, true, 500 + i, kTurns[i]);
    // to_string gives six decimals and substr keeps four characters: 1.2 shows as "1.20", -2.1 as
    // "-2.1", 0.0 as "0.00".
    pages.push_back({page.image, page.text, font.name + " turned " + std::to_string(kTurns[i]).substr(0, 4)});
  }
  return pages;
}

std::vector<ReadPage> MakeCleanPages() {
  std::vector<vqscene::CjkFont> fonts = UnseenChineseFonts();
  // At most two unseen faces, followed by the Song and Hei faces where installed; each page is
  // flat and seeded 700 + i.
  fonts.resize(std::min<size_t>(fonts.size(), 2));
  for (const auto& font : Installed({vqscene::SongFont(), vqscene::HeiFont()})) fonts.push_back(font);
  std::vector<ReadPage> pages;
  for (size_t i = 0; i < fonts.size(); ++i) {
    Page page = MakeChinesePage(fonts[i], false, 700 + i);
    pages.push_back({page.image, page.text, fonts[i].name});
  }
  return pages;
}

// Small print scanned rather than photographed: a whole sheet at 75 dpi,
// one blur and the scanner's noise.
std::vector<ReadPage> MakeSmallScans() {
  std::vector<ReadPage> pages;
  cv::RNG rng(8282);
  const std::vector<vqscene::CjkFont> fonts = RegularUnseenFonts();
  // Two pages for each regular face; with no such face the bound is zero and no page is made.
  for (size_t i = 0; i < 2 * fonts.size(); ++i) {
    const vqscene::CjkFont& font = fonts[i % fonts.size()];
    vqscene::CjkTextRenderer renderer(font);
    const vqscene::PrintedText printed =
        vqscene::SetChineseParagraphs(renderer, cv::Size(620, 877), 12, Level1Characters(), rng);
    cv::Mat grey;
    // Maps white paper 255 to 235 and full ink 0 to 35, so the page starts as grey paper with grey
    // black print.
    printed.print.convertTo(grey, CV_32F, 200.0 / 255.0, 35.0);
    cv::GaussianBlur(grey, grey, cv::Size(), 0.6);
    cv::Mat noise(grey.size(), CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    grey += noise;
    cv::Mat page;
    // The conversion to 8 bits saturates noisy values into 0 to 255.
    grey.convertTo(page, CV_8U);
    pages.push_back({page, printed.text, std::to_string(i + 1) + " " + font.name + " 12 px scanned"});
  }
  return pages;
}

// Dim photos to tune on: the held-out generator with seeds of its own, in
// the tuned sets' faces and in the held-out ones.
std::vector<ReadPage> MakeDimTuning(bool smallPrint) {
  // Seeds 0 to 3 go with the tuned sets' faces and 4 to 7 with the held-out faces; body and small
  // print have separate seeds.
  static const uint64_t kBodySeeds[] = {91301, 91417, 91523, 91629, 92101, 92203, 92307, 92409};
  static const uint64_t kSmallSeeds[] = {91631, 91743, 91857, 91969, 92108, 92210, 92314, 92416};
  const std::vector<vqscene::CjkFont> tunedFaces = UnseenChineseFonts(), heldOutFaces = HeldOutChineseFonts();
  std::vector<ReadPage> pages;
  for (size_t i = 0; i < std::size(kBodySeeds); ++i) {
    std::vector<vqscene::CjkFont> fonts = i < 4 ? tunedFaces : heldOutFaces;
    // A seed whose faces are not installed is skipped, so the set can have fewer pages.
    if (fonts.empty()) continue;
    // Each seed sets the sizes in other faces; body text alternates the two sets of sizes.
    std::rotate(fonts.begin(), fonts.begin() + static_cast<std::ptrdiff_t>(i % 4 % fonts.size()), fonts.end());
    // Body pages alternate, kBody for even i and kOtherBody for odd i; small print always uses
    // kSmall.
    const DimPrint print = smallPrint ? DimPrint::kSmall : i % 2 ? DimPrint::kOtherBody : DimPrint::kBody;
    for (ReadPage& page : DimPhotos(smallPrint ? kSmallSeeds[i] : kBodySeeds[i], print, fonts))
      pages.push_back(std::move(page));
  }
  return pages;
}

std::vector<ReadPage> MakeReadSet(ReadSet set) {
  // A fresh PhotoKind for each call, so no set inherits another set's faces or hooks.
  PhotoKind kind;
  switch (set) {
    case ReadSet::kMixed:
      kind.ems = {26, 34, 30, 38, 24, 32};
      kind.mixed = true;
      return MakePhotographs(kind, 5050);
    case ReadSet::kTilted:
      kind.ems = {30, 36, 26, 40};
      kind.tilt = 25.0f;
      return MakePhotographs(kind, 6060);
    case ReadSet::kHeadline:
      kind.ems = {80, 80, 80, 80};
      return MakePhotographs(kind, 7070);
    case ReadSet::kSmallPrint:
    case ReadSet::kTinyPrint:
      // A whole sheet in the frame of the 5 MP camera, focused sharply on
      // it; the print is set finer than the frame, as paper is, and each
      // pixel takes in its area. Small print is set in regular weights.
      kind.ems = std::vector<int>(4, set == ReadSet::kSmallPrint ? 12 : 10);
      kind.supersample = 3;
      kind.fonts = RegularUnseenFonts();
      // Replaces Light's blur with a sharper 0.5 to 0.7.
      kind.light = [](vqscene::DeskLight& light, cv::RNG& rng) { light.blur = rng.uniform(0.5, 0.7); };
      return MakePhotographs(kind, set == ReadSet::kSmallPrint ? 8080 : 8181);
    case ReadSet::kDark:
      // A dim room: a quarter of the light, the sensor's gain turned up.
      kind.ems = {28, 36, 24, 32, 40, 30};
      kind.light = [](vqscene::DeskLight& light, cv::RNG& rng) {
        // Exposure of 0.2 to 0.3 and noise of 6 to 8 replace Light's values, drawn after it in
        // that order.
        light.exposure = rng.uniform(0.2, 0.3);
        light.noise = rng.uniform(6.0, 8.0);
      };
      return MakePhotographs(kind, 9090);
    case ReadSet::kCamera:
      kind.ems = {22, 40, 26, 34, 30, 38, 24, 32};
      return MakePhotographs(kind, 4040);
    case ReadSet::kTurnedScans: return MakeTurnedScans();
    case ReadSet::kSmallScans: return MakeSmallScans();
    case ReadSet::kClean: return MakeCleanPages();
    case ReadSet::kDimTuning: return MakeDimTuning(false);
    case ReadSet::kDimSmallTuning: return MakeDimTuning(true);
  }
  // Reached only for a value outside the enumerators, which gets an empty set.
  return {};
}

std::vector<TurnedPage> MakeTurnedPages(TurnSet set) {
  // Both English sets use Latin faces; both desk sets are photographed.
  const bool english = set == TurnSet::kEnglishFlat || set == TurnSet::kEnglishDesk;
  const bool desk = set == TurnSet::kEnglishDesk || set == TurnSet::kChineseDesk;
  const std::vector<vqscene::CjkFont> fonts = english ? LatinFonts() : UnseenChineseFonts();
  static const int kEnglishEms[] = {30, 44, 36, 56, 26};
  static const int kChineseEms[] = {26, 34, 40, 30};
  // Matches the em tables: five English texts or four Chinese, each in four turns, so 20 or 16
  // pages.
  const int kinds = english ? 5 : 4;
  cv::RNG rng(english ? 31 : 37);
  std::vector<TurnedPage> pages;
  if (fonts.empty()) return pages;
  for (int i = 0; i < kinds; ++i) {
    const int em = english ? kEnglishEms[i] : kChineseEms[i];
    vqscene::CjkTextRenderer renderer(fonts[static_cast<size_t>(i) % fonts.size()]);
    // Desk pages are set on the sheet size for the 5 MP frame, flat ones on the full page size.
    const cv::Size size = desk ? vqscene::SheetPixels(kFrame, false) : cv::Size(kWidth, kHeight);
    const cv::Mat upright = english ? vqscene::SetEnglishParagraphs(renderer, size, em, rng)
                                    : vqscene::SetChineseParagraphs(renderer, size, em, Level1Characters(), rng).print;
    // Each text is turned all four ways, so its four pages differ only in angle and, on the desk,
    // in jitter and light.
    for (int angle = 0; angle < 360; angle += 90) {
      const cv::Mat turned = TurnedBy(upright, angle);
      if (desk) {
        const float jitter = static_cast<float>(rng.uniform(-5.0, 5.0));
        // Each turn gets its own jitter of up to 5 degrees either way and a newly drawn light.
        const cv::Mat frame = vqscene::RenderScene(vqscene::PhotographedSheet(turned, kFrame, jitter, Light(rng), rng.next()));
        pages.push_back({CropForOrientation(frame), angle});
      } else {
        // Flat pages keep the turned print as it is, uncut.
        pages.push_back({turned, angle});
      }
    }
  }
  return pages;
}

}  // namespace

// Checked in this order, and callers cycle through the result by page index.
std::vector<vqscene::CjkFont> UnseenChineseFonts() {
  std::vector<vqscene::CjkFont> fonts =
      Installed({{"Noto Serif CJK SC Bold", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2},
                 {"WenQuanYi Zen Hei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0},
                 {"Noto Sans CJK SC Bold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2},
                 {"AR PL UMing CN", "/usr/share/fonts/truetype/arphic/uming.ttc", 0}});
  // Without them, the model's own faces.
  if (fonts.empty()) fonts = Installed({vqscene::SongFont(), vqscene::HeiFont()});
  return fonts;
}

cv::Mat CropForRecognition(const cv::Mat& frame, cv::Vec4i* trimmed) {
  cv::Mat page;
  // Zeroed first, so a frame where no page is found reports nothing trimmed.
  if (trimmed) *trimmed = cv::Vec4i();
  // Without a page the whole frame is returned, neither cut nor lit.
  if (!AutoCropDocument(frame, 0.01f, 20, 0.2f, 3, 9, 8.0, &page, trimmed)) return frame;
  cv::Mat lit;
  // Brightness is normalised toward 240; if that fails, the page is kept as it was cut.
  if (CImageProcess().NormalizeBrightness(page, lit, 240)) page = lit;
  return page;
}

cv::Mat CropForOrientation(const cv::Mat& frame) {
  cv::Mat page;
  // Uses the same crop settings as CropForRecognition but has no lighting step; an empty cut also
  // falls back to the frame.
  if (AutoCropDocument(frame, 0.01f, 20, 0.2f, 3, 9, 8.0, &page) && !page.empty()) return page;
  return frame;
}

// CachedSet rebuilds a set whose maker returned no pages, so a set without installed faces is
// tried again at each call.
const std::vector<ReadPage>& Pages(ReadSet set) { return CachedSet(set, MakeReadSet); }

const std::vector<TurnedPage>& Pages(TurnSet set) { return CachedSet(set, MakeTurnedPages); }

const char* SetName(ReadSet set) {
  switch (set) {
    case ReadSet::kCamera: return "camera pages";
    case ReadSet::kTurnedScans: return "scans turned 0-5 deg";
    case ReadSet::kClean: return "clean pages";
    case ReadSet::kMixed: return "digits and Latin among Chinese";
    case ReadSet::kTilted: return "sheets tilted 25 deg";
    case ReadSet::kHeadline: return "headlines 80 px";
    case ReadSet::kSmallPrint: return "small print 12 px";
    case ReadSet::kTinyPrint: return "small print 10 px";
    case ReadSet::kDark: return "dark, noisy frames";
    case ReadSet::kSmallScans: return "small print 12 px, scanned";
    case ReadSet::kDimTuning: return "dim photos, tuning seeds";
    case ReadSet::kDimSmallTuning: return "dim photos, 15-20 px, tuning seeds";
  }
  // Returns an empty name for a value outside the enumerators.
  return "";
}

const char* SetName(TurnSet set) {
  switch (set) {
    case TurnSet::kEnglishFlat: return "English pages";
    case TurnSet::kEnglishDesk: return "English on the desk";
    case TurnSet::kChineseFlat: return "Chinese pages";
    case TurnSet::kChineseDesk: return "Chinese on the desk";
  }
  return "";
}

}  // namespace ocrbench
