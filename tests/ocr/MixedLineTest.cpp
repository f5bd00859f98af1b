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

// A line printed in a face at a size, what its reading must hold and, where
// a misread shows as a character of its own, what it must not.
struct MixedLine {
  const char* name;
  vqscene::CjkFont font;
  int em;
  const char* line;
  std::vector<const char*> expected;
  char absent = 0;
  double blur = 0.9;  // the scan's blur, in pixels
  int ink = 35;       // the print's grey
};

const vqscene::CjkFont kZenHei{"WenQuanYi Zen Hei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0};
const vqscene::CjkFont kSerifBold{"Noto Serif CJK SC Bold", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2};
const vqscene::CjkFont kSansBold{"Noto Sans CJK SC Bold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2};
const vqscene::CjkFont kMing{"AR PL UMing CN", "/usr/share/fonts/truetype/arphic/uming.ttc", 0};
const vqscene::CjkFont kMingTW{"AR PL UMing TW", "/usr/share/fonts/truetype/arphic/uming.ttc", 2};
const vqscene::CjkFont kZenHeiSharp{"WenQuanYi Zen Hei Sharp", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 2};

class MixedLines : public ::testing::TestWithParam<MixedLine> {
 protected:
  void SetUp() override {
    if (std::string(VQ_RECOGNITION_MODEL).empty()) GTEST_SKIP() << "this build tree makes no recognition model";
    if (!vqscene::FontInstalled(vqscene::SungtiFont())) GTEST_SKIP() << "no Sungti face";
    ASSERT_TRUE(ocr_.Initialize(VQ_RECOGNITION_MODEL));
  }
  // The line printed at `em` pixels in the face, scanned (grey paper, ink of
  // grey `ink`, a blur of `blur` pixels, the scanner's noise) and read; UTF-8.
  std::string ReadScanned(const std::string& line, const vqscene::CjkFont& font, int em, double blur, int ink) {
    vqscene::CjkTextRenderer renderer(font);
    cv::Mat print(3 * em, 40 * em, CV_8U, cv::Scalar::all(255));
    renderer.DrawProportional(print, Codes(line), {em, 2 * em}, em);
    cv::Mat grey, noise(print.size(), CV_32F), page;
    print.convertTo(grey, CV_32F, (235.0 - ink) / 255.0, ink);
    cv::GaussianBlur(grey, grey, cv::Size(), blur);
    cv::RNG(3).fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
    cv::Mat(grey + noise).convertTo(page, CV_8U);
    std::string text;
    EXPECT_TRUE(ocr_.Recognize(page, &text, nullptr, false));
    return Utf8(text);
  }
  CDocOCR ocr_;
};

}  // namespace

TEST_P(MixedLines, ReadAsPrinted) {
  const MixedLine& c = GetParam();
  if (!vqscene::FontInstalled(c.font)) GTEST_SKIP() << "no " << c.font.name << " face";
  const std::string text = ReadScanned(c.line, c.font, c.em, c.blur, c.ink);
  for (const char* expected : c.expected) EXPECT_NE(std::string::npos, text.find(expected)) << text;
  if (c.absent) {
    EXPECT_EQ(std::string::npos, text.find(c.absent)) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MixedLines,
    ::testing::Values(
        // Serif w's that touch make one run as wide as a Chinese glyph, read
        // as one poorly; lying where small letters lie, it is parted.
        MixedLine{"TouchingSmallLettersAreNotAChineseGlyph", vqscene::SungtiFont(), 26,
                  "登录www.battery.net查看请访问www.storage.com网址www.cloud.org和www.module.cn", {"www.module"}},
        // Half-width glyphs of a bold face that touch at their bars ("44",
        // "TT") leave no thin column; among letters or digits (past a
        // decimal point too) their run is still parted.
        MixedLine{"TouchingDigitsPastADecimalPoint", vqscene::SongFont(), 26, "金额1,459.44万元电话", {"1,459.44"}},
        MixedLine{"TouchingDigitsAfterAHyphen", vqscene::SongFont(), 26, "电话0-83224409联系", {"83224409"}},
        MixedLine{"TouchingCapitals", vqscene::HeiFont(), 26, "型号HTML与HTTP协议", {"HTTP"}},
        // A serif "w" whose halves are runs apart reads closer piecewise
        // ("\" and "v"); the slanted stroke, as high as the "w", gives way.
        MixedLine{"SerifLetterNotItsStrokes25", vqscene::SungtiFont(), 25, "下载window软件和www.wow.com网站", {}, '\\'},
        MixedLine{"SerifLetterNotItsStrokes30", vqscene::SungtiFont(), 30, "下载window软件和www.wow.com网站", {}, '\\'},
        // In a bold serif face a "T" after a slash reads closest as "f"; its
        // bar at the top tells it.
        MixedLine{"TAfterASlashIsNotF", kSerifBold, 26, "标准GB/T9053-2和GB/T6902型号", {"GB/T9053", "GB/T6902"}},
        // In a sans face an "L"'s foot runs under the hyphen after it: one
        // run without touching, each read by its own ink ("E|2862V" before).
        MixedLine{"FootUnderAHyphenE", kZenHei, 34, "汛EL-2862V浙殿", {"EL-2862V"}},
        MixedLine{"FootUnderAHyphenR", kZenHei, 34, "电话RL-169号码", {"RL-169"}},
        MixedLine{"FootUnderAHyphenX", kZenHei, 32, "型号XL-857T墟壤", {"XL-857T"}},
        // A bar or ring that letters and digits share ("1" and "l", "0" and
        // "O") takes the kind its own word tells: digits ending a word after
        // letters stay digits, a bar among capitals before a hyphen is an
        // "I", one before a small letter an "l", a lone one between decimal
        // points a digit.
        MixedLine{"DigitsEndingAWord", vqscene::SongFont(), 30, "登录contract1@network.com和printer10@support.cn查看",
                  {"contract1@", "printer10@"}},
        MixedLine{"DigitsEndingAWordAfterATime", vqscene::HeiFont(), 24, "时间04:01和server11@cloud.com网站",
                  {"04:01", "server11@"}},
        MixedLine{"BarAmongCapitals", vqscene::SansFont(), 30, "型号BI-7318M与FI-5189和CDI-9746T", {"BI-7318M", "CDI-9746T"}},
        MixedLine{"BarBetweenCapitalsAndDigits", vqscene::SansFont(), 30, "编号SNNI94278和SNPI10955",
                  {"SNNI94278", "SNPI10955"}},
        MixedLine{"BarBeforeASmallLetter", kZenHei, 24, "访问www.Plus.cn和Plus71@manual.com", {"www.Plus.cn", "Plus71@"}},
        MixedLine{"LoneBarBetweenDecimalPoints", kZenHei, 30, "见Standard/17和V1.0.9版本与V7.5.3", {"Standard/17", "V1.0.9"}},
        // A small "c" of a Ming face reads as its capital; among the line's
        // own letters its top lies where the small letters' do.
        MixedLine{"SmallLettersOfSharedShapes", kMing, 28, "访问https://sensor.cn和Excel与www.zoom.com及service查看cloud",
                  {"service", "Excel"}},
        // Softly printed, a Ming "w"'s thin right arm is a run of its own
        // that touches the next "w"'s serif: that run opens with both
        // serifs and parts between them.
        MixedLine{"TouchingSerifsOpeningARun", kMing, 26, "访问www.Plus.com和www.printer.com及www.cloud.org网站",
                  {"www.Plus", "www.printer", "www.cloud"}, 0, 1.1},
        // Bold serif "tt" touch at their crossbars: the first with its bar's
        // right half reads closer as an "L"; the bar across its stem tells.
        MixedLine{"CrossedBarNotL", kSerifBold, 26, "访问https://printer.cn/delivery和https://battery.cn网站",
                  {"https://printer", "https://battery"}},
        // An "r"'s arm touches the "y" after it; the y's tail, under the arm,
        // is no part of the "r" read over those columns.
        MixedLine{"TailUnderALetterBeside", kZenHei, 30, "访问battery.cn和delivery.com及battery82@Mini.com网站",
                  {"battery.cn", "delivery.com", "battery82"}},
        // "ul" of a sans face touch and read as one character, not closely;
        // between letters on both sides it gives way to the letters.
        MixedLine{"LettersThatTouchAmidLetters", kZenHei, 32,
                  "访问Pro45@display.com和https://module.cn/display/7及www.module.com网站", {"module.cn", "www.module"}},
        // A "V" and a bold "7" touch at the top and read as one "W"; the
        // seven's bar tells them apart.
        MixedLine{"VAndSevenNotW", kSansBold, 28, "婴蜂V7.5.12丹芜和V7.0.17灸", {"V7.0.17"}, 'W'},
        // In a line of digits a Chinese glyph is wider than the digits are
        // high: its two parts are read as one cell.
        MixedLine{"ChineseGlyphWiderThanDigits", kMingTW, 23, "电话：0512-1300-8047", {"电话"}},
        // Thin digits of a Ming face part at their thin strokes: a "4" reads
        // as a mark and a bar, each a little closer than the whole.
        MixedLine{"ThinDigits", kMingTW, 23, "电话：0949-4649-4979单号：432714", {"432714"}, 0, 1.3},
        // Thin digits of grey print that touch ("36") make one run read
        // poorly as a Chinese glyph; as high as the digits beside, it is parted.
        MixedLine{"TouchingThinDigitsOfGreyPrint", kMingTW, 28, "9436-3321-6633-2136", {"9436"}, 0, 1.8, 90},
        // The left part of one glyph touches the right part of the one before.
        MixedLine{"GlyphPartsThatTouchTheGlyphBeside", kZenHeiSharp, 21, "地址：擅谤他沃仟牌送放服碑现", {"地址"}},
        // A hyphen of this face is too thick for a thin stroke and touches
        // the digit before it.
        MixedLine{"HyphenTouchingTheDigitBefore", kZenHeiSharp, 24, "电话：0209-8493-5792日期：2019-07-22",
                  {"0209-8493", "2019-07-22"}}),
    [](const ::testing::TestParamInfo<MixedLine>& info) { return std::string(info.param.name); });
