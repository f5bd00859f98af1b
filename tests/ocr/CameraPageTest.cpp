// Pages as a document camera sees them: soft desk photographs, pages turned
// a few degrees, and Latin pages the orientation detector turns upright.
// The cheap cases use no model; the pages are read with the product model.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/AutoCrop.h"
#include "imaging/ImageEnhancement.h"
#include "ocr/DocOCR.h"
#include "ocr/PageFocus.h"
#include "ocr/TextOrientationDetector.h"
#include "scene/PrintedPage.h"
#include "scene/Renderer.h"
#include "tests/ocr/PrintedText.h"
#include "tests/support/TestEnv.h"

using namespace ocrtest;

namespace {

const char kCommonCharacters[] =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方"
    "后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它"
    "合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条";

double Accuracy(const std::u32string& truth, const std::u32string& read) {
  return 1.0 - static_cast<double>(vqscene::EditDistance(truth, read)) / static_cast<double>(truth.size());
}

std::u32string Characters(const std::string& gbk) {
  std::u32string kept;
  for (char32_t c : Codes(Utf8(gbk)))
    if (c != U' ' && c != U'\r' && c != U'\n') kept.push_back(c);
  return kept;
}

// A horizontal bar of ink (255) `length` long, turned `degrees` about its
// left end, in a block just large enough.
cv::Mat TurnedBar(int length, int thickness, double degrees) {
  const double a = degrees * CV_PI / 180.0;
  const int rise = static_cast<int>(std::ceil(std::fabs(length * std::sin(a))));
  cv::Mat block = cv::Mat::zeros(rise + 2 * thickness + 2, length + 2, CV_8U);
  const cv::Point from(1, degrees > 0 ? thickness : rise + thickness);
  const cv::Point to(from.x + static_cast<int>(length * std::cos(a)), from.y + static_cast<int>(length * std::sin(a)));
  cv::line(block, from, to, cv::Scalar::all(255), thickness);
  return block;
}

OCRTextBlock Block(const std::string& text, cv::Rect r) {
  OCRTextBlock block;
  block.text = text;
  block.x = r.x;
  block.y = r.y;
  block.width = r.width;
  block.height = r.height;
  return block;
}

}  // namespace

TEST(PageFocus, CrispPrintIsLeftAloneAndBlurredPrintSharpened) {
  const cv::Mat crisp = PrintedLines({500, 220}, {"文字识别的结果应当", "正确显示在窗口里"}, {30, 30});
  const PageFocus sharp = MeasurePageFocus(crisp);
  EXPECT_GT(sharp.edgeSharpness, kSoftEdgeSharpness);
  EXPECT_LT(sharp.noise, 0.5);
  cv::Mat out(1, 1, CV_8U, cv::Scalar::all(7));
  EXPECT_FALSE(SharpenSoftPage(crisp, &out));
  EXPECT_EQ(7, out.at<uint8_t>(0, 0));  // untouched
  EXPECT_FALSE(SharpenSoftPage(cv::Mat(200, 200, CV_8U, cv::Scalar::all(240)), &out));  // blank

  // A camera's grey paper, blur and noise: soft, and the noise is measured.
  cv::Mat soft;
  crisp.convertTo(soft, CV_8U, 0.75, 30.0);
  cv::GaussianBlur(soft, soft, cv::Size(), 1.0);
  cv::Mat noise(soft.size(), CV_16S);
  cv::RNG(7).fill(noise, cv::RNG::NORMAL, 0, 4);
  soft.convertTo(soft, CV_16S);
  soft += noise;
  soft.convertTo(soft, CV_8U);
  const PageFocus blurred = MeasurePageFocus(soft);
  EXPECT_LT(blurred.edgeSharpness, kSoftEdgeSharpness);
  EXPECT_NEAR(4.0, blurred.noise, 1.0);
  ASSERT_TRUE(SharpenSoftPage(soft, &out));
  EXPECT_GT(MeasurePageFocus(out).edgeSharpness, blurred.edgeSharpness);

  // Noise wider than a pixel (a dim frame, resampled) spreads the paper
  // further than its single pixels' noise tells; white noise does not.
  EXPECT_LT(blurred.paperNoise, 1.5 * blurred.noise);
  cv::Mat grain(crisp.size(), CV_32F), grainy;
  cv::RNG(8).fill(grain, cv::RNG::NORMAL, 0, 12);
  cv::GaussianBlur(grain, grain, cv::Size(), 1.2);
  crisp.convertTo(grainy, CV_32F, 0.75, 30.0);
  cv::GaussianBlur(grainy, grainy, cv::Size(), 1.0);
  cv::Mat(grainy + grain).convertTo(grainy, CV_8U);
  const PageFocus grained = MeasurePageFocus(grainy);
  EXPECT_GT(grained.paperNoise, 1.5 * grained.noise);
  EXPECT_EQ(MeasurePaperSpread(grainy), grained.paperNoise);
  // Near the grain test's bound a soft page is read both ways: read as
  // grainy, its single pixels' noise is no more than half its paper's spread.
  // So is a grainy page read at its own size whose print is near faint.
  struct Near {
    double noise, paper, contrast;
    bool near, grain, nearFaint;
  };
  for (const Near& n : {Near{8.9, 12.97, 150, true, false, false}, Near{8.0, 13.0, 300, true, true, false},
                        Near{8.0, 8.5, 150, false, false, false}, Near{4.0, 16.0, 169, false, true, true}}) {
    PageFocus focus = blurred;
    focus.noise = n.noise;
    focus.paperNoise = n.paper;
    focus.printContrast = n.contrast;
    EXPECT_EQ(n.near, NearGrainBound(focus)) << n.paper;
    EXPECT_EQ(n.grain, HasGrain(focus)) << n.paper;
    EXPECT_EQ(n.nearFaint, NearFaintBound(focus, 1.0)) << n.contrast;
    EXPECT_FALSE(NearFaintBound(focus, 1.5)) << "enlarged print is filtered alike either way";
    PageFocus settled = focus;
    settled.faint = FaintPrint(focus) ? 0 : 1;
    EXPECT_NE(FaintPrint(focus), FaintPrint(settled));
    EXPECT_FALSE(NearFaintBound(settled, 1.0)) << "settled";
    const PageFocus grainy = GrainyReading(focus);
    EXPECT_TRUE(HasGrain(grainy));
    EXPECT_FALSE(NearGrainBound(grainy)) << "settled";
    EXPECT_LE(grainy.noise, n.paper / 2);
  }
  PageFocus crispFocus = sharp;
  crispFocus.paperNoise = 1.5 * crispFocus.noise;
  EXPECT_FALSE(NearGrainBound(crispFocus)) << "a crisp page is not sharpened: its grain matters not";
  // A hard JPEG compression shows its 8 x 8 blocks.
  std::vector<uchar> bytes;
  cv::Mat clean;
  crisp.convertTo(clean, CV_8U, 0.75, 30.0);
  cv::GaussianBlur(clean, clean, cv::Size(), 1.0);
  ASSERT_TRUE(cv::imencode(".jpg", clean, bytes, {cv::IMWRITE_JPEG_QUALITY, 30}));
  EXPECT_GT(MeasurePageFocus(cv::imdecode(bytes, cv::IMREAD_GRAYSCALE)).blockiness, 1.15);
  EXPECT_LT(MeasurePageFocus(clean).blockiness, 1.1);
  // The same of a camera frame, in colour.
  cv::Mat colour;
  cv::cvtColor(clean, colour, cv::COLOR_GRAY2BGR);
  EXPECT_LT(MeasureBlockiness(colour), 1.1);
  ASSERT_TRUE(cv::imencode(".jpg", colour, bytes, {cv::IMWRITE_JPEG_QUALITY, 30}));
  EXPECT_GT(MeasureBlockiness(cv::imdecode(bytes, cv::IMREAD_COLOR)), 1.15);
}

namespace {

// A soft page of dark three-pixel rules and, between them, faint one-pixel
// rules (40 grey levels under the paper) on a dark frame's paper: blurred a
// pixel, noise of single pixels (`noise`) and grain about two pixels wide
// (`grain`), both standard deviations.
cv::Mat FaintRulesInGrain(double noise, double grain) {
  cv::Mat page(400, 400, CV_32F, cv::Scalar::all(200));
  for (int y = 20; y + 24 < page.rows; y += 24) {
    page.rowRange(y, y + 3).colRange(20, page.cols - 20).setTo(cv::Scalar::all(40));
    page.row(y + 12).colRange(20, page.cols - 20).setTo(cv::Scalar::all(160));
  }
  cv::GaussianBlur(page, page, cv::Size(), 1.0);
  cv::Mat single(page.size(), CV_32F), wide(page.size(), CV_32F);
  cv::RNG rng(5);
  rng.fill(single, cv::RNG::NORMAL, 0, noise);
  rng.fill(wide, cv::RNG::NORMAL, 0, grain);
  cv::GaussianBlur(wide, wide, cv::Size(), 1.0);
  cv::Mat out;
  cv::Mat(page + single + wide).convertTo(out, CV_8U);
  return out;
}

// The faint rules' darkness under the paper beside them, grey levels.
double FaintRuleDepth(const cv::Mat& page) {
  double rules = 0.0, paper = 0.0;
  int count = 0;
  for (int y = 20; y + 24 < page.rows; y += 24, ++count) {
    rules += cv::mean(page.row(y + 12).colRange(40, page.cols - 40))[0];
    paper += cv::mean(page.row(y + 18).colRange(40, page.cols - 40))[0];
  }
  return (paper - rules) / count;
}

}  // namespace

// The grain filter is set for the grain left once the page is smoothed,
// measured on the page's own pixels: set for the grain before, it takes the
// faint strokes with it.
TEST(PageFocus, GrainIsMeasuredAsTheGrainFilterMeetsItAndFaintStrokesSurvive) {
  const cv::Mat grainy = FaintRulesInGrain(6.0, 50.0);
  const PageFocus focus = MeasurePageFocus(grainy);
  ASSERT_LT(focus.edgeSharpness, kSoftEdgeSharpness);
  ASSERT_TRUE(HasGrain(focus));
  PageFocus atOwnSize = focus;
  MeasureGrainSpread(grainy, 1.0, &atOwnSize);
  EXPECT_GT(atOwnSize.grainSpread, 0.0);
  EXPECT_LT(atOwnSize.grainSpread, 0.8 * focus.paperNoise);
  // Enlarged, the page is smoothed less in its own pixels: more grain is left.
  PageFocus enlarged = focus;
  MeasureGrainSpread(grainy, 2.0, &enlarged);
  EXPECT_GT(enlarged.grainSpread, atOwnSize.grainSpread);
  EXPECT_LE(enlarged.grainSpread, focus.paperNoise);

  cv::Mat asMeasured, asBefore;
  ASSERT_TRUE(SharpenSoftPage(grainy, atOwnSize, 1.0, &asMeasured));
  ASSERT_TRUE(SharpenSoftPage(grainy, focus, 1.0, &asBefore));
  EXPECT_GT(FaintRuleDepth(asMeasured), 1.3 * FaintRuleDepth(asBefore));

  // Pages without grain, and crisp ones, are left as they are.
  for (const cv::Mat& page : {FaintRulesInGrain(4.0, 0.0), PrintedLines({500, 220}, {"文字识别的结果"}, {30, 30})}) {
    PageFocus plain = MeasurePageFocus(page);
    MeasureGrainSpread(page, 1.0, &plain);
    EXPECT_EQ(0.0, plain.grainSpread);
  }
}

// A glyph's stroke read thinned loses a pixel of its width; no pixel of it
// drops below half its ink, so a stroke a pixel wide stays.
TEST(PageFocus, ThinnedInkNarrowsStrokesByAPixelAndKeepsHalfTheirInk) {
  cv::Mat glyph = cv::Mat::zeros(12, 12, CV_8U);
  glyph.colRange(2, 6).setTo(200);
  glyph.col(9).setTo(120);
  const cv::Mat thinned = ThinnedInk(glyph);
  EXPECT_EQ(3 * 12, cv::countNonZero(thinned.colRange(0, 7) == 200));
  EXPECT_EQ(cv::countNonZero(glyph == 120), cv::countNonZero(thinned == 60));
  EXPECT_EQ(0, cv::countNonZero(thinned > glyph));
  EXPECT_EQ(0, cv::countNonZero(thinned < glyph / 2));
}

TEST(LineSkew, LongBlocksTellTheTurnAndShortOrLevelOnesDoNot) {
  EXPECT_NEAR(3.0, EstimateLineSkew({TurnedBar(600, 20, 3.0), TurnedBar(500, 20, 3.0)}), 0.3);
  EXPECT_NEAR(-4.0, EstimateLineSkew({TurnedBar(600, 20, -4.0)}), 0.3);
  // Within half a degree the page is level; squat blocks say nothing.
  EXPECT_EQ(0.0, EstimateLineSkew({TurnedBar(600, 20, 0.3)}));
  EXPECT_EQ(0.0, EstimateLineSkew({TurnedBar(60, 20, 10.0)}));
  EXPECT_EQ(0.0, EstimateLineSkew({}));
  // The wider blocks outweigh a fragment turned otherwise.
  EXPECT_NEAR(2.0, EstimateLineSkew({TurnedBar(800, 20, 2.0), TurnedBar(150, 10, -8.0)}), 0.3);
}

TEST(LineSkew, BlocksOfATurnedPageAreOrderedAndJoinedAsIfLevel) {
  // Two lines of three fragments each, 50 pixels apart, falling 4 degrees
  // to the right: the right end of the first line lies below the left end
  // of the second.
  const double slope = std::tan(4.0 * CV_PI / 180.0);
  std::vector<OCRTextBlock> blocks;
  const char* names[2][3] = {{"a", "b", "c"}, {"d", "e", "f"}};
  for (int line = 1; line >= 0; --line)
    for (int part = 2; part >= 0; --part) {
      const int x = 100 + 420 * part, y = 100 + 50 * line + static_cast<int>(slope * (x - 100));
      blocks.push_back(Block(names[line][part], {x, y, 400, 33 + static_cast<int>(slope * 400)}));
    }
  std::string text;
  ASSERT_TRUE(JoinTextBlocks(blocks, &text, 4.0));
  EXPECT_EQ("a      b      c\r\nd      e      f", text);
  ASSERT_TRUE(JoinTextBlocks(blocks, &text));
  EXPECT_NE("a      b      c\r\nd      e      f", text);  // taken as level, they mix

  // Turned level, a band keeps its length and thickness.
  const OCRTextBlock level = LevelTextBlock(Block("", {0, 0, 400 + 2, 33 + 28}), 4.0);
  EXPECT_NEAR(400, level.width, 4);
  EXPECT_NEAR(33, level.height, 4);
}

namespace {

const vqscene::CjkFont kBold{"Noto Sans CJK SC Bold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2};

// The product model made from the fonts at build time.
class CameraPages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VQ_RECOGNITION_MODEL).empty()) GTEST_SKIP() << "this build tree makes no recognition model";
    ASSERT_TRUE(ocr_.Initialize(VQ_RECOGNITION_MODEL));
  }
  // Paragraphs in a bold face the model was not made from, `em` pixels, set
  // with `textSeed` on a sheet photographed on a desk in a 1280 x 960 frame,
  // turned `degrees`, JPEG-compressed at `quality` (0: not), cut and lit as
  // the recognition command does, then read: the share read right. `ink`
  // greys the print (0: black).
  double ReadPhotographedSheet(int em, const vqscene::DeskLight& light, float degrees, uint64_t textSeed,
                               uint64_t sceneSeed, int quality, const vqscene::CjkFont& font = kBold, int ink = 0) {
    if (!vqscene::FontInstalled(font)) return -1.0;
    vqscene::CjkTextRenderer renderer(font);
    const cv::Size frameSize(1280, 960);
    cv::RNG rng(textSeed);
    const vqscene::PrintedText printed = vqscene::SetChineseParagraphs(
        renderer, vqscene::SheetPixels(frameSize, false), em, Codes(kCommonCharacters), rng);
    cv::Mat print;
    printed.print.convertTo(print, CV_8U, (255.0 - ink) / 255.0, ink);
    cv::Mat frame = vqscene::RenderScene(vqscene::PhotographedSheet(print, frameSize, degrees, light, sceneSeed));
    if (quality > 0) {
      std::vector<uchar> bytes;
      cv::imencode(".jpg", frame, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
      frame = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    ocr_.SetFrameBlockiness(MeasureBlockiness(frame));
    cv::Mat page, lit;
    std::string text;
    if (!AutoCropDocument(frame, 0.01f, 20, 0.2f, 3, 9, 8.0, &page) ||
        !CImageProcess().NormalizeBrightness(page, lit, 240) || !ocr_.Recognize(lit, &text, nullptr, false))
      return -1.0;
    return Accuracy(printed.text, Characters(text));
  }
  CDocOCR ocr_;
};

}  // namespace

// 22 pixels, photographed on a desk: blurred, noisy, darker in the corners,
// a shadow over one corner.
TEST_F(CameraPages, BlurredDeskPhotoIsReadAboveNinetyFivePercent) {
  vqscene::DeskLight light;
  light.blur = 1.1;
  EXPECT_GT(ReadPhotographedSheet(22, light, 3.0f, 40, 9, 0), 0.95);
}

namespace {

// A sheet photographed in a dim room and read: its face, size and light.
struct DimPhoto {
  const char* what;
  vqscene::CjkFont font;
  int em;
  double exposure, noise;
  float degrees;
  uint64_t textSeed, sceneSeed;
  int quality;
  double least;  // the share that must be read right
  int ink = 0;    // the print's grey (0: black)
};

class DimPhotos : public CameraPages, public ::testing::WithParamInterface<DimPhoto> {};

const vqscene::CjkFont kMing{"AR PL UMing TW", "/usr/share/fonts/truetype/arphic/uming.ttc", 2};
const vqscene::CjkFont kSerifBold{"Noto Serif CJK SC Bold", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2};

}  // namespace

TEST_P(DimPhotos, AreRead) {
  const DimPhoto& photo = GetParam();
  vqscene::DeskLight light;
  light.exposure = photo.exposure;
  light.noise = photo.noise;
  EXPECT_GT(ReadPhotographedSheet(photo.em, light, photo.degrees, photo.textSeed, photo.sceneSeed, photo.quality,
                                  photo.font, photo.ink),
            photo.least);
}

// - Small print (16 px), its grain as wide as the strokes, JPEG-compressed
//   as a camera sends it: enlarged to be read.
// - A thin Ming face read at its own size: the grain its filters leave,
//   sharpened, must not become specks in its lines.
// - A bold serif face, its single pixels' noise as strong as its grain: the
//   Gaussian takes much of the grain, and the grain filter set for what it
//   left keeps the faint horizontals.
// - A thin Ming face at 15 px, enlarged: hardly a glyph reads closely, yet
//   its lines' boxes are found and its glyphs read poorly are kept (about
//   0.13 read right without them; 0.28, and 0.59 at 16 px turned 3
//   degrees, when its blur was unsharp-masked, not undone); at 16 px, its
//   glyphs stray from their places by the page's own pixels, not the
//   enlarged page's (0.30 read right when they strayed by the enlarged
//   page's); turned 3 degrees, the few glyphs read closely do not tilt its
//   lines' boxes (0.53 read right when two or three of them did).
// - A sheet turned 2 degrees in a frame JPEG-compressed hard: the cut's own
//   8 x 8 grid misses the blocks, the frame's tells they are there and they
//   are smoothed away (0.55 read right when the cut's grid told).
// - A thin Ming face at 31 px in a dark room, its print's contrast near the
//   bound that takes it for faint against its grain: read both ways, the
//   engine keeps the way it reads closer (0.16 read right taken for faint).
// - A thin Ming face printed grey, as a thermal slip fades: its strokes
//   fall apart in the page's binarisation, its lines are read again from
//   fainter ink (0.32 read right when they were not).
// - A thin Ming face at 18 px, enlarged: its lines are read again from
//   slightly fainter ink and its glyphs again thinned (0.85 read right
//   when neither was).
// - A thin Ming face at 17 px, enlarged: the binarisation leaves its dense
//   glyphs hollow, and its cells are read from their whole grey ink (0.75
//   read right from the binary's ink alone).
// - Print faded to a light grey, with a third to two fifths of black print's
//   contrast: binarised only a fixed offset below the paper, its strokes
//   were lost (nothing read at 20 px; at 18 px, no line found).
INSTANTIATE_TEST_SUITE_P(
    CameraPages, DimPhotos,
    ::testing::Values(DimPhoto{"SmallPrint", kBold, 16, 0.3, 6.0, 2.0f, 7, 11, 90, 0.955},
                      DimPhoto{"ThinFaceWithoutItsGrain", kMing, 26, 0.2, 7.0, 2.0f, 4, 14, 88, 0.92},
                      DimPhoto{"SerifKeepsFaintStrokes", kSerifBold, 26, 0.2, 7.5, 2.0f, 5, 21, 88, 0.95},
                      DimPhoto{"SerifTurnedTheOtherWay", kSerifBold, 26, 0.2, 7.5, -1.0f, 6, 22, 90, 0.95},
                      DimPhoto{"ThinSmallPrintFindsItsLines", kMing, 15, 0.22, 6.5, 2.0f, 31, 41, 88, 0.35},
                      DimPhoto{"ThinSmallPrintStraysByItsOwnPixels", kMing, 16, 0.22, 6.5, 1.0f, 33, 43, 88, 0.31},
                      DimPhoto{"FewCloseReadingsDoNotTiltItsLines", kMing, 16, 0.25, 6.0, 3.0f, 36, 46, 90, 0.62},
                      DimPhoto{"HardCompressionOffItsGrid", kBold, 22, 0.25, 6.0, 2.0f, 8, 12, 25, 0.9},
                      DimPhoto{"ThinFaceNearlyFaintInHeavyGrain", kMing, 31, 0.16, 9.5, 1.5f, 57, 67, 60, 0.7},
                      DimPhoto{"FaintThinFace", kMing, 22, 0.8, 2.0, 2.0f, 7, 11, 90, 0.95, 130},
                      DimPhoto{"ThinSmallPrintReadThinnedToo", kMing, 18, 0.28, 7.5, 2.0f, 71, 81, 84, 0.864},
                      DimPhoto{"ThinSmallPrintReadFromItsWholeInk", kMing, 17, 0.22, 5.5, -1.0f, 128, 244, 88, 0.76},
                      DimPhoto{"FadedPrint", kMing, 20, 0.6, 2.5, 2.0f, 15, 19, 80, 0.95, 150},
                      DimPhoto{"FadedSmallPrint", kMing, 18, 0.85, 2.5, 2.0f, 13, 17, 80, 0.8, 170}),
    [](const ::testing::TestParamInfo<DimPhoto>& info) { return std::string(info.param.what); });

namespace {

// What can lie where the model of grainy pages belongs, in place of it.
enum class Damaged { kBytes, kFifo, kLinkLoop, kDevice, kHuge };

class DamagedGrainyModel : public CameraPages, public ::testing::WithParamInterface<Damaged> {};

}  // namespace

// A grainy page loads the model of grainy pages beside the model once, when
// it first needs it; a crisp page never does. A damaged one is told of, and
// the main model reads the grainy pages.
TEST_P(DamagedGrainyModel, IsToldOfAndTheMainModelReads) {
  if (!vqscene::FontInstalled(kBold)) GTEST_SKIP() << "no " << kBold.name;
  namespace fs = std::filesystem;
  const std::string model = vqtest::TempPath("识别模型/OCR_RLDA_LN_Gra.tpl"), grainy = GrainyModelPath(model);
  EXPECT_EQ(vqtest::TempPath("识别模型/OCR_RLDA_LN_Gra_Dim.tpl"), grainy);
  fs::create_directories(fs::path(model).parent_path());
  fs::create_symlink(VQ_RECOGNITION_MODEL, model);
  switch (GetParam()) {
    case Damaged::kBytes: std::ofstream(grainy, std::ios::binary) << "not a model"; break;
    case Damaged::kFifo: ASSERT_EQ(0, mkfifo(grainy.c_str(), 0600)); break;
    case Damaged::kLinkLoop: fs::create_symlink(fs::path(grainy).filename(), grainy); break;
    case Damaged::kDevice: fs::create_symlink("/dev/zero", grainy); break;
    case Damaged::kHuge:
      std::ofstream(grainy, std::ios::binary) << "NEW";
      fs::resize_file(grainy, 2ull << 30);  // sparse
      break;
  }
  ASSERT_TRUE(ocr_.Initialize(model.c_str()));
  vqscene::DeskLight soft, dim;
  soft.blur = 1.1;
  dim.exposure = 0.3;
  dim.noise = 6.0;

  testing::internal::CaptureStderr();
  EXPECT_GT(ReadPhotographedSheet(22, soft, 3.0f, 40, 9, 0), 0.95);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  testing::internal::CaptureStderr();
  const double first = ReadPhotographedSheet(16, dim, 2.0f, 7, 11, 90);
  const double second = ReadPhotographedSheet(16, dim, 2.0f, 7, 11, 90);
  EXPECT_EQ("Grainy pages are read by the main recognition model: the model \"" + grainy + "\" is damaged.\n",
            testing::internal::GetCapturedStderr());
  EXPECT_GT(first, 0.95);
  EXPECT_EQ(first, second);
}

std::string DamageName(const ::testing::TestParamInfo<Damaged>& info) {
  static const char* const kNames[] = {"Bytes", "Fifo", "LinkLoop", "Device", "Huge"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(CameraPages, DamagedGrainyModel,
                         ::testing::Values(Damaged::kBytes, Damaged::kFifo, Damaged::kLinkLoop, Damaged::kDevice,
                                           Damaged::kHuge),
                         DamageName);

// A thin face at 20 px photographed in a dim room reads better by the model
// of grainy pages the build makes than by the main model alone.
TEST_F(CameraPages, GrainyModelReadsDimSmallPrintBetter) {
  if (!vqscene::FontInstalled(kMing)) GTEST_SKIP() << "no " << kMing.name;
  if (!std::filesystem::exists(GrainyModelPath(VQ_RECOGNITION_MODEL)))
    GTEST_SKIP() << "this build tree has no model of grainy pages";
  vqscene::DeskLight dim;
  dim.exposure = 0.2;
  dim.noise = 7.0;
  const double withGrainyModel = ReadPhotographedSheet(20, dim, 2.0f, 4, 14, 88, kMing);
  const std::string alone = vqtest::TempPath("主模型/OCR_RLDA_LN_Gra.tpl");
  std::filesystem::create_directories(std::filesystem::path(alone).parent_path());
  std::filesystem::create_symlink(VQ_RECOGNITION_MODEL, alone);
  ASSERT_TRUE(ocr_.Initialize(alone.c_str()));
  EXPECT_GT(withGrainyModel, ReadPhotographedSheet(20, dim, 2.0f, 4, 14, 88, kMing) + 0.03);
}

// Twelve-point lines at 200 dpi, as set on A4: over a line's length the turn
// drops more than the line spacing.
TEST_F(CameraPages, PageTurnedFourDegreesIsReadLineByLineInOrder) {
  const std::vector<std::string> lines = {"我们今天学习中文大家都很高兴见面这本书非常有意思明天上午",
                                          "去图书馆老师说话声音很大学生认真回答问题文字识别的结果应",
                                          "当正确显示页面方向检测线程每隔一段时间检查当前文档的方向",
                                          "并且旋转预览窗口使文字保持正立状态这是一个测试页面包含字"};
  std::vector<std::u32string> codes;
  for (const std::string& line : lines) codes.push_back(Codes(line));
  vqscene::CjkTextRenderer renderer(vqscene::SongFont());
  cv::Mat page = vqscene::RenderTextLines(renderer, {1100, 300}, codes, {40, 60}, 33, 34, 50);
  const cv::Mat turn = cv::getRotationMatrix2D({550.0f, 150.0f}, -4.0, 1.0);
  cv::warpAffine(page, page, turn, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  std::string text;
  ASSERT_TRUE(ocr_.Recognize(page, &text, nullptr, false));

  // One line of the page per line of text, in the page's order.
  std::vector<std::string> read;
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    read.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), read.size()) << Utf8(text);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_GT(Accuracy(Codes(lines[i]), Characters(read[i])), 0.9) << i << ": " << Utf8(read[i]);
}

// A ruled table from a soft scan (blur and noise), its print mostly digits
// lower than Chinese glyphs, so the page is enlarged before it is read: the
// sharpened noise must not become specks that join or fill its cells.
TEST_F(CameraPages, SoftScanOfARuledTableIsReadCellByCell) {
  const std::vector<std::vector<std::string>> rows = {{"名称", "数量", "单价", "日期"},
                                                      {"钢笔", "170", "888.26", "2021-03-05"},
                                                      {"纸张", "1364", "45.90", "2019.12.2"},
                                                      {"信封", "52", "7.05", "2022-08-13"},
                                                      {"胶水", "908", "16.47", "2020.7.31"}};
  const int em = 26, rowHeight = 2 * em, edges[] = {60, 400, 560, 760, 1040};
  cv::Mat print(80 + 5 * rowHeight, 1100, CV_8U, cv::Scalar::all(255));
  vqscene::CjkTextRenderer renderer(vqscene::HeiFont());
  std::u32string truth;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::u32string cell = Codes(rows[r][c]);
      renderer.DrawProportional(print, cell, {edges[c] + em / 2, 40 + static_cast<int>(r) * rowHeight + 35}, em);
      truth += cell;
    }
  for (int r = 0; r <= 5; ++r) cv::line(print, {edges[0], 40 + r * rowHeight}, {edges[4], 40 + r * rowHeight}, 0, 3);
  for (int edge : edges) cv::line(print, {edge, 40}, {edge, 40 + 5 * rowHeight}, 0, 3);
  // Scanned: grey paper and ink, a blur, the scanner's noise.
  cv::Mat grey, noise(print.size(), CV_32F);
  print.convertTo(grey, CV_32F, 200.0 / 255.0, 35.0);
  cv::GaussianBlur(grey, grey, cv::Size(), 0.9);
  cv::RNG(3).fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
  cv::Mat page;
  cv::Mat(grey + noise).convertTo(page, CV_8U);
  std::string text;
  ASSERT_TRUE(ocr_.Recognize(page, &text, nullptr, false));
  EXPECT_TRUE(truth == Characters(text)) << Utf8(text);
}

// English in a large serif face, photographed and cut as the orientation
// thread does, in each quarter turn: the letters tell the way it lies.
TEST(CameraPageOrientation, EnglishPageIsTurnedUprightInEveryTurn) {
  if (std::string(VQ_RECOGNITION_MODEL).empty()) GTEST_SKIP() << "this build tree makes no recognition model";
  CTextOrientationDetector detector;
  ASSERT_TRUE(detector.Initialize(VQ_RECOGNITION_MODEL));
  const vqscene::CjkFont serif{"Liberation Serif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", 0};
  ASSERT_TRUE(vqscene::FontInstalled(serif));
  vqscene::CjkTextRenderer renderer(serif);
  const cv::Size frameSize(1280, 960);
  cv::RNG rng(5);
  const cv::Mat upright = vqscene::SetEnglishParagraphs(renderer, vqscene::SheetPixels(frameSize, false), 30, rng);
  const cv::Mat turns[4] = {upright, RotateImage90Clockwise(upright), RotateImage180(upright),
                            RotateImage90CounterClockwise(upright)};
  for (int k = 0; k < 4; ++k) {
    const cv::Mat frame =
        vqscene::RenderScene(vqscene::PhotographedSheet(turns[k], frameSize, 2.0f, vqscene::DeskLight(), 11 + k));
    cv::Mat page;
    ASSERT_TRUE(AutoCropDocument(frame, 0.01f, 20, 0.2f, 3, 9, 8.0, &page)) << k;
    int angle = -1;
    EXPECT_TRUE(detector.Detect(page, &angle, false)) << "turned " << 90 * k;
    EXPECT_EQ(90 * k, angle);
  }
}
