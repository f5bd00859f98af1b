// Latin runs among Chinese text read with the product model: letters set
// in a Chinese face's own proportional glyphs, as a scanner gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/DocOCR.h"
#include "tests/ocr/PrintedText.h"

using namespace ocrtest;

namespace {

class MixedLines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VQ_RECOGNITION_MODEL).empty()) GTEST_SKIP() << "this build tree makes no recognition model";
    if (!vqscene::FontInstalled(vqscene::SungtiFont())) GTEST_SKIP() << "no Sungti face";
    ASSERT_TRUE(ocr_.Initialize(VQ_RECOGNITION_MODEL));
  }
  // The line printed at `em` pixels in the face, scanned (grey paper and
  // ink, a blur, the scanner's noise) and read; UTF-8.
  std::string ReadScanned(const std::string& line, const vqscene::CjkFont& font, int em) {
    vqscene::CjkTextRenderer renderer(font);
    cv::Mat print(3 * em, 40 * em, CV_8U, cv::Scalar::all(255));
    renderer.DrawProportional(print, Codes(line), {em, 2 * em}, em);
    cv::Mat grey, noise(print.size(), CV_32F), page;
    print.convertTo(grey, CV_32F, 200.0 / 255.0, 35.0);
    cv::GaussianBlur(grey, grey, cv::Size(), 0.9);
    cv::RNG(3).fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
    cv::Mat(grey + noise).convertTo(page, CV_8U);
    std::string text;
    EXPECT_TRUE(ocr_.Recognize(page, &text, nullptr, false));
    return Utf8(text);
  }
  CDocOCR ocr_;
};

}  // namespace

// Serif w's that touch make one run as wide as a Chinese glyph, read as
// one poorly; lying where small letters lie, it is parted and read as
// letters.
TEST_F(MixedLines, TouchingSmallLettersAreNotTakenForAChineseGlyph) {
  const std::string text = ReadScanned("登录www.battery.net查看请访问www.storage.com网址www.cloud.org和www.module.cn",
                                       vqscene::SungtiFont(), 26);
  EXPECT_NE(std::string::npos, text.find("www.module")) << text;
}

// Two half-width glyphs of a bold face that touch at their bars ("44",
// "TT") leave no thin column between them; among letters or digits (past a
// decimal point too) their run is still parted rather than dropped.
TEST_F(MixedLines, TouchingPairsAmongLettersAndDigitsAreRead) {
  struct Case {
    const char* line;
    vqscene::CjkFont font;
    int em;
    const char* expected;
  };
  const Case cases[] = {
      {"金额1,459.44万元电话", vqscene::SongFont(), 26, "1,459.44"},
      {"电话0-83224409联系", vqscene::SongFont(), 26, "83224409"},
      {"型号HTML与HTTP协议", vqscene::HeiFont(), 26, "HTTP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = ReadScanned(c.line, c.font, c.em);
    EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
  }
}

// A serif "w" whose halves are runs apart reads closer piecewise ("\" and
// "v") than whole; the slanted stroke, as high as the "w", gives way to the
// whole letter.
TEST_F(MixedLines, SerifLetterIsNotReadAsItsStrokes) {
  for (const int em : {25, 30}) {
    SCOPED_TRACE(em);
    const std::string text = ReadScanned("下载window软件和www.wow.com网站", vqscene::SungtiFont(), em);
    EXPECT_EQ(std::string::npos, text.find('\\')) << text;
  }
}

// In a bold serif face the "T" after a slash reads closest as an "f"; its
// bar at the top tells it.
TEST_F(MixedLines, TAfterASlashIsNotReadAsF) {
  const vqscene::CjkFont bold{"Noto Serif CJK SC Bold", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2};
  if (!vqscene::FontInstalled(bold)) GTEST_SKIP() << "no bold Song face";
  const std::string text = ReadScanned("标准GB/T9053-2和GB/T6902型号", bold, 26);
  EXPECT_NE(std::string::npos, text.find("GB/T9053")) << text;
  EXPECT_NE(std::string::npos, text.find("GB/T6902")) << text;
}

// In a sans face an "L"'s foot runs under the hyphen after it: their
// columns overlap, so they make one run without touching. Each is read by
// its own ink rather than the run cut into strokes ("E|2862V").
TEST_F(MixedLines, GlyphsSharingColumnsWithoutTouchingAreReadApart) {
  const vqscene::CjkFont zenHei{"WenQuanYi Zen Hei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0};
  if (!vqscene::FontInstalled(zenHei)) GTEST_SKIP() << "no WenQuanYi Zen Hei face";
  struct Case {
    const char* line;
    int em;
    const char* expected;
  };
  const Case cases[] = {
      {"汛EL-2862V浙殿", 34, "EL-2862V"},
      {"电话RL-169号码", 34, "RL-169"},
      {"型号XL-857T墟壤", 32, "XL-857T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = ReadScanned(c.line, zenHei, c.em);
    EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
  }
}

// A bar or ring that letters and digits share ("1" and "l", "0" and "O")
// takes the kind its own word tells: digits that end a word after letters
// stay digits ("contract1@"), a bar among capitals before a hyphen is an
// "I" ("BI-7318M"), one before a small letter an "l" ("Plus"), and a lone
// one between decimal points a digit ("V1.0.9").
TEST_F(MixedLines, LookalikesTakeTheKindTheirWordTells) {
  const vqscene::CjkFont zenHei{"WenQuanYi Zen Hei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0};
  struct Case {
    const char* line;
    vqscene::CjkFont font;
    int em;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"登录contract1@network.com和printer10@support.cn查看", vqscene::SongFont(), 30, {"contract1@", "printer10@"}},
      {"时间04:01和server11@cloud.com网站", vqscene::HeiFont(), 24, {"04:01", "server11@"}},
      {"型号BI-7318M与FI-5189和CDI-9746T", vqscene::SansFont(), 30, {"BI-7318M", "CDI-9746T"}},
      {"编号SNNI94278和SNPI10955", vqscene::SansFont(), 30, {"SNNI94278", "SNPI10955"}},
      {"访问www.Plus.cn和Plus71@manual.com", zenHei, 24, {"www.Plus.cn", "Plus71@"}},
      {"见Standard/17和V1.0.9版本与V7.5.3", zenHei, 30, {"Standard/17", "V1.0.9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (!vqscene::FontInstalled(c.font)) continue;
    const std::string text = ReadScanned(c.line, c.font, c.em);
    for (const char* expected : c.expected) EXPECT_NE(std::string::npos, text.find(expected)) << text;
  }
}

// A small "c" of a Ming face reads as its capital, the model's places of
// the two cases barely apart; among the line's own letters its top lies
// where the small letters' do.
TEST_F(MixedLines, SmallLettersOfSharedShapesAreNotReadAsCapitals) {
  const vqscene::CjkFont ming{"AR PL UMing CN", "/usr/share/fonts/truetype/arphic/uming.ttc", 0};
  if (!vqscene::FontInstalled(ming)) GTEST_SKIP() << "no AR PL UMing face";
  const std::string text = ReadScanned("访问https://sensor.cn和Excel与www.zoom.com及service查看cloud", ming, 28);
  EXPECT_NE(std::string::npos, text.find("service")) << text;
  EXPECT_NE(std::string::npos, text.find("Excel")) << text;
}

// A "V" and a "7" of a bold sans face touch at the top and read as one "W";
// the "7"'s bar tells them apart and the run is parted.
TEST_F(MixedLines, VAndSevenThatTouchAreNotReadAsW) {
  const vqscene::CjkFont bold{"Noto Sans CJK SC Bold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2};
  if (!vqscene::FontInstalled(bold)) GTEST_SKIP() << "no bold sans face";
  const std::string text = ReadScanned("婴蜂V7.5.12丹芜和V7.0.17灸", bold, 28);
  EXPECT_NE(std::string::npos, text.find("V7.0.17")) << text;
  EXPECT_EQ(std::string::npos, text.find('W')) << text;
}
