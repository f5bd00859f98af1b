/*
 * Generates single benchmark pages from seeds: newspaper pages, till receipts, small English
 * camera print, dim and general Chinese camera sheets, forms or ruled tables, and a Chinese sheet
 * photographed in four quarter turns. Each generator seeds its own cv::RNG and picks from the
 * held-out faces. Text is set on a white 8-bit print by helpers that darken it and return the
 * characters set, in reading order. The print is then either passed through Scanned (and sometimes
 * Jpeg) or photographed through Photograph, which fills in the frame, sheet corners, cut image and
 * trims. The order of random draws decides which page a seed gives, and with no held-out face
 * installed a generator returns its page before any text is set.
 */
#include "bench/ocr/FreshPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <opencv2/imgproc.hpp>

#include "bench/ocr/HeldOutPages.h"
#include "bench/ocr/RenderedPages.h"
#include "scene/PrintedPage.h"
#include "scene/Renderer.h"

namespace ocrbench {

namespace {

// About 7.874 pixels per millimetre: a 4 mm gutter is 31 px and 12 mm is 94 px.
constexpr double kPixelsPerMm = 200.0 / 25.4;  // the scans' 200 dpi
// ChineseText enlarges the print by these margins so the text itself lands inside the area it is
// given.
constexpr double kParagraphMargin = 0.08;      // SetChineseParagraphs' margins, of the size it is given

const vqscene::CjkFont& Pick(const std::vector<vqscene::CjkFont>& fonts, cv::RNG& rng) {
  // A uniform index in [0, size); the list must not be empty, and every caller checks that first.
  return fonts[static_cast<size_t>(rng.uniform(0, static_cast<int>(fonts.size())))];
}

// Darkens `page` by `print` laid with its top left at `at`, clipped to the page.
void Stamp(cv::Mat& page, const cv::Mat& print, cv::Point at) {
  // Example: a 100 by 50 print at (-10, 5) on a 200 by 200 page covers (0, 5, 90, 50), taken from
  // the print's (10, 0, 90, 50).
  const cv::Rect onPage = cv::Rect(at, print.size()) & cv::Rect(0, 0, page.cols, page.rows);
  if (onPage.empty()) return;
  cv::Mat target = page(onPage);
  // The pixelwise minimum lets the print's white leave earlier ink, photos and rules untouched.
  cv::min(target, print(onPage - at), target);
}

// Chinese paragraphs filling `area` of the page; their characters in order.
std::u32string ChineseText(vqscene::CjkTextRenderer& renderer, cv::Mat& page, cv::Rect area, int em, cv::RNG& rng) {
  // The print size is chosen so that what remains inside 8 % margins on each side equals the area:
  // an area 840 wide needs ceil(840 / 0.84) = 1000.
  const cv::Size size(static_cast<int>(std::ceil(area.width / (1 - 2 * kParagraphMargin))),
                      static_cast<int>(std::ceil(area.height / (1 - 2 * kParagraphMargin))));
  const vqscene::PrintedText printed = vqscene::SetChineseParagraphs(renderer, size, em, Level1Characters(), rng);
  const cv::Point margin(static_cast<int>(kParagraphMargin * size.width), static_cast<int>(kParagraphMargin * size.height));
  // Shifted up and left by the margin (80 px in that example) so the text starts at the area's
  // corner; anything outside the page is clipped by Stamp.
  Stamp(page, printed.print, area.tl() - margin);
  return printed.text;
}

// A Chinese line of as many characters as fit `width` (at most `most`) from `origin`.
std::u32string ChineseLine(vqscene::CjkTextRenderer& renderer, cv::Mat& page, cv::Point origin, int width, int em,
                           int most, cv::RNG& rng) {
  // Each character advances by the em plus a tenth of it, at least 1 px: em 30 gives 33, so a 500
  // px width holds 15 characters.
  const int pitch = em + std::max(1, em / 10);
  // At least one character even when none fits the width, and never more than `most`.
  const std::u32string line = RandomChinese(rng, std::max(1, std::min(most, width / pitch)));
  renderer.DrawLine(page, line, origin, em, pitch);
  return line;
}

// Text of either script in `area`: Chinese paragraphs, or English ones.
std::u32string Text(bool chinese, vqscene::CjkTextRenderer& renderer, cv::Mat& page, cv::Rect area, int em, cv::RNG& rng) {
  // An area less than two ems high takes no text and adds nothing to the page's text, as when a
  // photo starts near the top of its column.
  if (area.height < 2 * em) return {};
  return chinese ? ChineseText(renderer, page, area, em, rng) : SetEnglishText(renderer, page, area, em, rng);
}

// One line of a title in `area` (as high as the title's em and a third).
std::u32string TitleLine(bool chinese, vqscene::CjkTextRenderer& renderer, cv::Mat& page, cv::Rect area, int em,
                         cv::RNG& rng) {
  if (chinese) return ChineseLine(renderer, page, area.tl(), area.width, em, rng.uniform(5, 17), rng);
  return SetEnglishText(renderer, page, {area.x, area.y, area.width, em * 4 / 3}, em, rng);
}

// Every argument is a double, so ints given for %.0f are converted first; the result is cut to 159
// characters.
std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// A sheet photographed on the desk and cut as the recognition command cuts it.
void Photograph(FreshPage* page, const cv::Mat& print, cv::Size frameSize, int supersample,
                const vqscene::DeskLight& light, int quality, cv::RNG& rng) {
  // The angle and then the scene seed come from the caller's generator, in that order; the sheet
  // is never tilted.
  const float angle = static_cast<float>(rng.uniform(-5.0, 5.0));
  const vqscene::Scene scene = vqscene::PhotographedSheet(print, frameSize, angle, light, rng.next(), 0.0f, supersample);
  page->frame = Jpeg(vqscene::RenderScene(scene), quality);
  page->sheetCorners = vqscene::SheetOutline(scene.sheets[0]);
  // The trims go straight into the page; when no page is found they stay zero and the image is the
  // whole frame.
  page->image = CropForRecognition(page->frame, &page->trimmed);
}

// From 1280 by 720 up to the 5 MP frame; ChineseSheet picks one of them uniformly.
const cv::Size kCameras[] = {{1280, 720}, {1280, 960}, {1920, 1080}, {2048, 1536}, {2592, 1944}};

}  // namespace

// Sets a 200 dpi newspaper page of one to four columns, with an optional headline or column title
// and photos with captions, then scans it.
FreshPage NewspaperPage(uint64_t seed, bool chinese) {
  cv::RNG rng(seed);
  const std::vector<vqscene::CjkFont> fonts = chinese ? HeldOutChineseFonts() : HeldOutLatinFonts();
  FreshPage page;
  // Set before the font check, so even an empty page records its script.
  page.english = !chinese;
  if (fonts.empty()) return page;
  const vqscene::CjkFont& font = Pick(fonts, rng);
  // The body and the titles each draw a face, and the two may be the same.
  vqscene::CjkTextRenderer renderer(font), titles(Pick(fonts, rng));
  cv::Mat print(kHeight, kWidth, CV_8U, cv::Scalar::all(255));
  // Side margins are 5 to 9 % of the width and top and bottom 4 to 8 % of the height, equal on
  // opposite sides.
  const int left = static_cast<int>(rng.uniform(0.05, 0.09) * kWidth), top = static_cast<int>(rng.uniform(0.04, 0.08) * kHeight);
  const int width = kWidth - 2 * left, bottom = kHeight - top;
  // 1 to 4 columns, because the upper bound of the int rng.uniform is excluded.
  const int columns = rng.uniform(1, 5);
  const double gutterMm = rng.uniform(4.0, 12.0);
  const int gutter = static_cast<int>(gutterMm * kPixelsPerMm);
  // Example: width 1500, three columns and a 62 px gutter give (1500 - 124) / 3 = 458 px columns.
  // The Chinese em is then capped at 45, above its 24 to 34 range, while 180 px columns would cap
  // it at 18.
  const int columnWidth = (width - (columns - 1) * gutter) / columns;
  // Body print of 9 to 12 points, no more than a column holds ten of.
  const int em = std::min(rng.uniform(chinese ? 24 : 26, chinese ? 35 : 37), columnWidth / (chinese ? 10 : 8));
  // 0 no title, 1 a headline over all columns, 2 a title over one column.
  const int title = columns == 1 ? rng.uniform(0, 2) : rng.uniform(0, 3);
  // Staggered columns start 0 to 4 lines of 1.7 em below the shared top.
  const bool staggered = rng.uniform(0, 2) == 1;
  std::string what = (chinese ? "Chinese " : "English ") + Format("%.0f columns, gutter %.1f mm, ", columns, gutterMm);
  what += title == 0 ? "no title" : title == 1 ? "headline over all" : "title over one column";
  int y = top;
  if (title == 1) {
    // The headline em is 56 to 96; its line is 4/3 em high and the columns start two headline ems
    // lower.
    const int headline = rng.uniform(56, 97);
    page.text += TitleLine(chinese, titles, print, {left, y, width, headline * 4 / 3}, headline, rng);
    y += headline * 2;
  }
  // With title 2, one random column gets a title; -1 matches no column.
  const int titled = title == 2 ? rng.uniform(0, columns) : -1;
  int photos = 0;
  for (int c = 0; c < columns; ++c) {
    const int x = left + c * (columnWidth + gutter);
    int columnTop = y + (staggered ? rng.uniform(0, 5) * em * 17 / 10 : 0);
    if (c == titled) {
      // The column title em is 40 to 60, at most a fifth of the column width.
      const int titleEm = std::min(rng.uniform(40, 61), columnWidth / 5);
      page.text += TitleLine(chinese, titles, print, {x, columnTop, columnWidth, titleEm * 4 / 3}, titleEm, rng);
      columnTop += titleEm * 2;
    }
    // A photo and a caption below it, somewhere down the column, on some columns.
    if (rng.uniform(0, 3) == 0) {
      // About one column in three draws a photo, 45 to 80 % as high as the column is wide.
      const int photoHeight = static_cast<int>(columnWidth * rng.uniform(0.45, 0.8));
      // Caption em is four fifths of the body em but at least 18; there are one or two caption
      // lines.
      const int captionEm = std::max(18, em * 4 / 5), captionLines = rng.uniform(1, 3);
      // The photo starts somewhere in the upper half of what is left of the column.
      const int photoTop = columnTop + rng.uniform(0, std::max(1, (bottom - columnTop) / 2));
      const int captionTop = photoTop + photoHeight + captionEm / 2;
      // Caption lines are 1.7 caption em apart, the same line spacing used for staggering.
      const int photoBottom = captionTop + captionLines * captionEm * 17 / 10;
      // A photo that would run past the bottom margin is dropped. Its draws are already spent, so
      // the rest of the page still follows from the seed.
      if (photoBottom < bottom) {
        // Text above the photo stops an em short of it; less than two ems of room gives no text.
        page.text += Text(chinese, renderer, print, {x, columnTop, columnWidth, photoTop - em - columnTop}, em, rng);
        // The photo is copied over the print rather than stamped, so it replaces the white
        // underneath.
        DarkPhoto({columnWidth, photoHeight}, rng).copyTo(print(cv::Rect(x, photoTop, columnWidth, photoHeight)));
        for (int l = 0; l < captionLines; ++l) {
          // Every caption line except the last spans the column; the last spans 60 %.
          const cv::Rect line(x, captionTop + l * captionEm * 17 / 10, columnWidth * (l + 1 < captionLines ? 100 : 60) / 100,
                              captionEm * 4 / 3);
          page.text += chinese ? ChineseLine(renderer, print, line.tl(), line.width, captionEm, 99, rng)
                               : SetEnglishText(renderer, print, line, captionEm, rng);
        }
        // Body text resumes an em below the last caption line.
        columnTop = photoBottom + em;
        ++photos;
      }
    }
    // The rest of the column, down to the bottom margin, is body text; columns are filled left to
    // right, so page.text follows them in that order.
    page.text += Text(chinese, renderer, print, {x, columnTop, columnWidth, bottom - columnTop}, em, rng);
  }
  what += staggered ? ", staggered" : "";
  what += photos ? Format(", %.0f photos", photos) : "";
  page.label = what + ", " + font.name + " " + std::to_string(em) + " px";
  page.variant = Format("%.0f col, ", columns) + (title == 0 ? "no title" : title == 1 ? "headline" : "title over one");
  page.dpi = 200;
  // Scanned gets values drawn from 0.5 to 1.1 and 2 to 5; a third of the scans are then saved as
  // JPEG at quality 50 to 95.
  page.image = Scanned(print, rng, rng.uniform(0.5, 1.1), rng.uniform(2.0, 5.0));
  if (rng.uniform(0, 3) == 0) page.image = Jpeg(page.image, rng.uniform(50, 96));
  return page;
}

namespace {

// A row of evenly spaced equal dashes or dots across the slip: glyphs of the
// face ("-", ".", "=", "_", "*") or drawn marks.
void SeparatorRow(vqscene::CjkTextRenderer& renderer, cv::Mat& slip, int left, int right, int baseline, int em,
                  int ink, cv::RNG& rng) {
  // Indexed by styles 0 to 4, with '-' at two of them, so a dash glyph row is twice as likely as
  // any other glyph.
  static const char32_t kGlyphs[] = {U'-', U'.', U'=', U'_', U'-'};
  // Styles 0 to 4 repeat a glyph, 5 draws dashes and 6 draws dots.
  const int style = rng.uniform(0, 7);
  if (style < 5) {
    std::map<char32_t, int> advances;
    const std::u32string one(1, kGlyphs[style]);
    // The step is the glyph's advance (at least 2 px) plus up to a quarter em of space, the same
    // across the row.
    const int step = std::max(2, TextWidth(renderer, one, em, &advances)) + rng.uniform(0, em / 4 + 1);
    // Marks stop where the next one would pass `right`, so none crosses the right margin.
    for (int x = left; x + step <= right; x += step) renderer.DrawProportional(slip, one, {x, baseline}, em, ink);
    return;
  }
  // Drawn marks sit a third of an em above the baseline, about mid-height of the text; the step is
  // 30 to 69 % of an em and at least 4 px.
  const int y = baseline - em / 3, step = std::max(4, em * rng.uniform(30, 70) / 100);
  // Thickness is em/8 to em/13: em 26 gives 2 to 3 px.
  const int thickness = std::max(1, em / rng.uniform(8, 14));
  // Style 5 dashes take 60 % of each step; style 6 dots are filled circles whose radius is the
  // thickness.
  for (int x = left; x + step <= right; x += step)
    if (style == 5)
      cv::line(slip, {x, y}, {x + step * 6 / 10, y}, cv::Scalar::all(ink), thickness);
    else
      cv::circle(slip, {x + step / 2, y}, thickness, cv::Scalar::all(ink), cv::FILLED, cv::LINE_AA);
}

}  // namespace

// Builds a Chinese till receipt as rows of left and right text with separator rows, draws it on a
// narrow slip, then scans or photographs it.
FreshPage Receipt(uint64_t seed) {
  static const char32_t* const kShops[] = {U"超市", U"便利店", U"餐厅", U"药房", U"书店", U"商行"};
  static const char32_t* const kEnds[] = {U"谢谢惠顾", U"欢迎再次光临", U"请妥善保管小票"};
  cv::RNG rng(seed);
  const std::vector<vqscene::CjkFont> fonts = HeldOutChineseFonts();
  FreshPage page;
  // The dpi and separators flag are set before the font check, so even an empty page carries them.
  page.dpi = 203;
  page.separators = true;
  if (fonts.empty()) return page;
  const vqscene::CjkFont& font = Pick(fonts, rng);
  vqscene::CjkTextRenderer renderer(font);
  // 58 or 80 mm paper at 203 dpi.
  const int width = rng.uniform(0, 2) ? 464 : 640, em = rng.uniform(20, width > 500 ? 31 : 26);
  // Widths of 464 and 640 px are 58 and 80 mm at 203 dpi; the em is 20 to 30 px on the wide slip
  // and 20 to 25 on the narrow. Rows are 1.5 to 1.8 em apart, with an em of margin on each side.
  const int lineSpacing = em * rng.uniform(15, 19) / 10, left = em, right = width - em;
  // Every glyph and mark is drawn at this grey level, 0 to 99; higher values are fainter.
  const int ink = rng.uniform(0, 100);  // thermal print fades
  // A row is a left text with an optional right-aligned text, or a separator; `centred` centres
  // the left text only.
  struct Row {
    std::u32string left, right;
    bool separator = false, centred = false;
  };
  std::vector<Row> rows;
  auto separator = [&] { rows.push_back({{}, {}, true, false}); };
  // The shop line is 2 to 4 random characters and a kind of shop, centred.
  rows.push_back({RandomChinese(rng, rng.uniform(2, 5)) + kShops[rng.uniform(0, 6)], {}, false, true});
  // The address is 5 up to three fewer characters than fit between the margins at em + 2 each: 464
  // px at em 25 fits 15, so 5 to 11.
  rows.push_back({U"地址：" + RandomChinese(rng, rng.uniform(5, (right - left) / (em + 2) - 3)), {}});
  rows.push_back({U"电话：" + Ascii("0" + Digits(rng, 10, 999) + "-" + Digits(rng, 1000, 9999) + "-" + Digits(rng, 1000, 9999)), {}});
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d", rng.uniform(7, 23), rng.uniform(0, 60));
  std::u32string date = Date(rng);
  // The date's dots become dashes.
  std::replace(date.begin(), date.end(), U'.', U'-');
  rows.push_back({U"日期：" + date, Ascii(time)});
  rows.push_back({U"单号：" + Ascii(Digits(rng, 100000, 999999)), {}});
  separator();
  rows.push_back({U"品名", U"金额"});
  // 3 to 10 items, each priced 1.00 to 499.99 with a quantity of 1 to 5; `cents` keeps the exact
  // sum for the total row.
  const int items = rng.uniform(3, 11);
  long cents = 0;
  for (int i = 0; i < items; ++i) {
    const int amount = rng.uniform(100, 50000);
    cents += amount;
    char price[24];
    std::snprintf(price, sizeof price, "x%d %d.%02d", rng.uniform(1, 6), amount / 100, amount % 100);
    rows.push_back({RandomChinese(rng, rng.uniform(2, 7)), Ascii(price)});
  }
  separator();
  char total[24];
  // A sum of 12345 cents prints as 123.45.
  std::snprintf(total, sizeof total, "%ld.%02ld", cents / 100, cents % 100);
  rows.push_back({U"合计：", Ascii(total)});
  // The amount paid is an independent Price and is not taken from the total.
  rows.push_back({U"实收：", Price(rng)});
  separator();
  rows.push_back({kEnds[rng.uniform(0, 3)], {}, false, true});
  // Half the slips get a further separator right under the shop line, inserted last so every later
  // row moves down one.
  if (rng.uniform(0, 2)) rows.insert(rows.begin() + 1, {{}, {}, true, false});

  // One spare line above and below the rows.
  cv::Mat slip(static_cast<int>(rows.size() + 2) * lineSpacing, width, CV_8U, cv::Scalar::all(255));
  std::map<char32_t, int> advances;
  int separators = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    // Row r's baseline is r + 1 lines plus an em down, so row 0 sits below the spare line.
    const int baseline = static_cast<int>(r + 1) * lineSpacing + em;
    if (row.separator) {
      SeparatorRow(renderer, slip, left, right, baseline, em, ink, rng);
      ++separators;
      continue;
    }
    // Centred text wider than the slip is pinned to the left margin instead.
    const int x = row.centred ? (width - TextWidth(renderer, row.left, em, &advances)) / 2 : left;
    renderer.DrawProportional(slip, row.left, {std::max(left, x), baseline}, em, ink);
    if (!row.right.empty())
      renderer.DrawProportional(slip, row.right, {right - TextWidth(renderer, row.right, em, &advances), baseline}, em, ink);
    // Separators add no text; each row's left and then right text is appended in row order.
    page.text += WithoutBlanks(row.left + row.right);
  }
  page.label = Format("slip %.0f mm, %.0f px, ink %.0f, ", width > 500 ? 80 : 58, em, ink) +
               std::to_string(separators) + " separator rows, " + font.name;
  // Half the slips are scanned; the rest are photographed flat in the 5 MP frame with exposure 0.5
  // to 1.0 and JPEG quality 60 to 95.
  if (rng.uniform(0, 2)) {
    page.image = Scanned(slip, rng, rng.uniform(0.5, 1.0), rng.uniform(2.0, 5.0));
    page.label += ", scanned";
    page.variant = "scanned";
  } else {
    vqscene::DeskLight light = OrdinaryLight(rng);
    light.exposure = rng.uniform(0.5, 1.0);
    Photograph(&page, slip, {kFrameWidth, kFrameHeight}, 1, light, rng.uniform(60, 96), rng);
    page.label += ", photographed at 5 MP";
    page.variant = "photographed";
  }
  return page;
}

// English paragraphs, optionally under a headline, on a sheet photographed by a 1280 by 720
// camera, with the print set twice as fine as the frame.
FreshPage SmallCameraPrint(uint64_t seed) {
  cv::RNG rng(seed);
  const std::vector<vqscene::CjkFont> fonts = HeldOutLatinFonts();
  FreshPage page;
  page.english = true;
  if (fonts.empty()) return page;
  const vqscene::CjkFont& font = Pick(fonts, rng);
  vqscene::CjkTextRenderer renderer(font);
  const cv::Size frame(1280, 720);
  constexpr int kFine = 2;  // print set twice as fine as the frame
  const cv::Size sheet = vqscene::SheetPixels(frame, false) * kFine;
  cv::Mat print(sheet, CV_8U, cv::Scalar::all(255));
  // 10 to 16 px in the frame, set at 20 to 32 px on the finer sheet.
  const int em = rng.uniform(10, 17) * kFine;
  // The 8 % margins are measured on the finer sheet.
  const int mx = static_cast<int>(kParagraphMargin * sheet.width), my = static_cast<int>(kParagraphMargin * sheet.height);
  int y = my;
  const bool headline = rng.uniform(0, 2) == 1;
  if (headline) {
    // The headline is 2.0 to 3.0 times the body em; the body starts two headline ems lower.
    const int big = em * rng.uniform(20, 31) / 10;
    page.text += SetEnglishText(renderer, print, {mx, y, sheet.width - 2 * mx, big * 4 / 3}, big, rng);
    y += big * 2;
  }
  // The body fills the rest of the sheet down to the bottom margin.
  page.text += SetEnglishText(renderer, print, {mx, y, sheet.width - 2 * mx, sheet.height - my - y}, em, rng);
  vqscene::DeskLight light = OrdinaryLight(rng);
  light.exposure = rng.uniform(0.6, 1.0);
  light.noise = rng.uniform(1.0, 4.0);
  const int quality = rng.uniform(70, 96);
  Photograph(&page, print, frame, kFine, light, quality, rng);
  // em / kFine brings the label back to frame pixels.
  page.label = font.name + Format(" %.0f px in the frame, exposure %.2f", em / kFine, light.exposure) +
               (headline ? ", headline" : "") + Format(", JPEG %.0f", quality);
  page.variant = headline ? "headline" : "no headline";
  return page;
}

namespace {

// The ranges a camera page is drawn from: the light the camera keeps, its
// sensor noise, the print's height in frame pixels, the JPEG quality it
// saves at; some pages mixed text.
struct CameraRanges {
  // The double ranges are half-open; ChineseSheet includes the upper bound of the em and quality
  // ranges.
  double exposure[2], noise[2];
  int em[2], quality[2];
  bool mayMix;
};

// Chinese paragraphs on a sheet photographed by a camera of 720p to 5 MP,
// cut as the recognition command cuts.
FreshPage ChineseSheet(uint64_t seed, const CameraRanges& ranges) {
  cv::RNG rng(seed);
  // Camera, light, exposure, noise, quality and mixing are drawn in that order, all before the
  // font check.
  const cv::Size frame = kCameras[rng.uniform(0, static_cast<int>(std::size(kCameras)))];
  vqscene::DeskLight light = OrdinaryLight(rng);
  light.exposure = rng.uniform(ranges.exposure[0], ranges.exposure[1]);
  light.noise = rng.uniform(ranges.noise[0], ranges.noise[1]);
  const int quality = rng.uniform(ranges.quality[0], ranges.quality[1] + 1);
  // Mixed text only where the ranges allow it, and then on one sheet in three.
  const bool mixed = ranges.mayMix && rng.uniform(0, 3) == 0;
  const std::vector<vqscene::CjkFont> fonts = HeldOutChineseFonts();
  FreshPage page;
  if (fonts.empty()) return page;
  const vqscene::CjkFont& font = Pick(fonts, rng);
  vqscene::CjkTextRenderer renderer(font);
  // Frames under 2,000,000 pixels (both 1280-wide ones) get print twice as fine; 1920 by 1080 and
  // larger get a factor of 1.
  const int fine = frame.width * frame.height < 2000000 ? 2 : 1;
  const cv::Size sheet = vqscene::SheetPixels(frame, false) * fine;
  // The em is capped at a twelfth of the sheet width in frame pixels, and the print is set at em *
  // fine.
  const int em = std::min(rng.uniform(ranges.em[0], ranges.em[1] + 1), sheet.width / fine / 12);
  const vqscene::PrintedText printed =
      mixed ? vqscene::SetMixedParagraphs(renderer, sheet, em * fine, Level1Characters(), rng)
            : vqscene::SetChineseParagraphs(renderer, sheet, em * fine, Level1Characters(), rng);
  page.text = printed.text;
  Photograph(&page, printed.print, frame, fine, light, quality, rng);
  page.label = Format("%.0fx%.0f, %.0f px", frame.width, frame.height, em) +
               Format(", exposure %.2f, noise %.1f", light.exposure, light.noise) + Format(", JPEG %.0f, ", quality) +
               (mixed ? "mixed, " : "") + font.name;
  page.variant = Format("%.0fx%.0f", frame.width, frame.height);
  return page;
}

}  // namespace

// Exposure 0.22 to 0.30, noise 5 to 8, 16 to 32 px print, JPEG quality 70 to 95, no mixed text.
FreshPage DimPhoto(uint64_t seed) { return ChineseSheet(seed, {{0.22, 0.30}, {5.0, 8.0}, {16, 32}, {70, 95}, false}); }

// Wider and harsher ranges than DimPhoto: exposure down to 0.15, noise up to 10, JPEG quality down
// to 20.
FreshPage HarshDimPhoto(uint64_t seed) {
  return ChineseSheet(seed, {{0.15, 0.35}, {5.0, 10.0}, {16, 32}, {20, 95}, false});
}

// The full range of exposure, noise 0 to 10, 16 to 40 px print, and mixed text on some sheets.
FreshPage CameraPage(uint64_t seed) { return ChineseSheet(seed, {{0.15, 1.0}, {0.0, 10.0}, {16, 40}, {20, 95}, true}); }

namespace {

// A form: a title, then rows of one or two fields, each a label and what
// was filled in above an underline.
void Form(vqscene::CjkTextRenderer& renderer, int em, bool chinese, cv::RNG& rng, FreshPage* page) {
  static const char32_t* const kLabels[] = {U"姓名", U"性别", U"单位", U"地址", U"电话", U"日期", U"编号", U"金额",
                                            U"用途", U"部门", U"职务", U"备注"};
  static const char* const kEnglishLabels[] = {"Name", "Company", "Address", "Phone", "Date", "Number", "Amount",
                                               "Purpose", "Department", "Signed"};
  // The form fills a full page, with 8 % margins all round.
  cv::Mat print(kHeight, kWidth, CV_8U, cv::Scalar::all(255));
  const int left = static_cast<int>(0.08 * kWidth), right = kWidth - left;
  // Rows are 2.5 to 3.5 em apart; underlines are 1 to 3 px thick.
  const int rowHeight = em * rng.uniform(25, 36) / 10, thickness = rng.uniform(1, 4);
  std::map<char32_t, int> advances;
  int y = static_cast<int>(0.08 * kHeight) + em;
  // A Chinese title is random characters followed by a fixed suffix; the English title is fixed.
  const std::u32string title = chinese ? RandomChinese(rng, rng.uniform(4, 9)) + U"登记表" : Ascii("Registration form");
  // The title is set at 1.5 em and centred by its measured width.
  renderer.DrawProportional(print, title, {(kWidth - TextWidth(renderer, title, em * 3 / 2, &advances)) / 2, y},
                            em * 3 / 2);
  page->text += WithoutBlanks(title);
  y += rowHeight * 3 / 2;
  // Rows are added while a whole row still fits above the bottom margin.
  while (y + rowHeight < kHeight - static_cast<int>(0.08 * kHeight)) {
    // One or two fields share the row's width equally.
    const int fields = rng.uniform(1, 3), fieldWidth = (right - left) / fields;
    for (int f = 0; f < fields; ++f) {
      const int x = left + f * fieldWidth;
      const std::u32string label =
          (chinese ? std::u32string(kLabels[rng.uniform(0, 12)]) : Ascii(kEnglishLabels[rng.uniform(0, 10)])) +
          (chinese ? U"：" : U":");
      // The value area starts half an em past the x that DrawProportional returns for the label.
      const int after = renderer.DrawProportional(print, label, {x, y}, em) + em / 2;
      // Each field ends an em short of its share, leaving a gap between two fields.
      const int end = x + fieldWidth - em;
      std::u32string value;
      // The value is a date, a price, a 4- to 8-digit number, or words.
      switch (rng.uniform(0, 4)) {
        case 0: value = Date(rng); break;
        case 1: value = Price(rng); break;
        case 2: value = Ascii(Digits(rng, 1000, 99999999)); break;
        default:
          // Chinese words are limited to what fits at em + 2 per character, less one, and number
          // at least one.
          value = chinese ? RandomChinese(rng, std::max(1, std::min(rng.uniform(2, 9), (end - after) / (em + 2) - 1)))
                          : Ascii(rng.uniform(0, 2) ? "Harbour Street" : "North Station");
      }
      // A value too wide for its underline is replaced by a two-digit number, so nothing runs past
      // the field.
      if (TextWidth(renderer, value, em, &advances) > end - after - em / 2) value = Ascii(Digits(rng, 10, 99));
      renderer.DrawProportional(print, value, {after + em / 4, y}, em);
      // The underline runs a quarter em below the baseline, from the label's end to the field's
      // end; the value starts a quarter em in.
      cv::line(print, {after, y + em / 4}, {end, y + em / 4}, cv::Scalar::all(0), thickness);
      page->text += WithoutBlanks(label + value);
    }
    y += rowHeight;
  }
  page->image = Scanned(print, rng, rng.uniform(0.5, 1.1), rng.uniform(2.0, 5.0));
}

}  // namespace

FreshPage FormPage(uint64_t seed) {
  cv::RNG rng(seed);
  // Two pages in three are Chinese and half are ruled tables; these draws come before the faces
  // are looked up.
  const bool chinese = rng.uniform(0, 3) != 0, table = rng.uniform(0, 2) == 0;
  const std::vector<vqscene::CjkFont> fonts = chinese ? HeldOutChineseFonts() : HeldOutLatinFonts();
  FreshPage page;
  page.english = !chinese;
  page.dpi = 200;
  if (fonts.empty()) return page;
  const vqscene::CjkFont& font = Pick(fonts, rng);
  vqscene::CjkTextRenderer renderer(font);
  const int em = rng.uniform(24, 37);
  if (table) {
    // The ruled table brings its own image and text, which are taken as they are.
    const ReadPage ruled = RuledTable(renderer, em, chinese, rng, {});
    page.image = ruled.image;
    page.text = ruled.text;
  } else {
    Form(renderer, em, chinese, rng, &page);
  }
  page.variant = std::string(chinese ? "Chinese" : "English") + (table ? " ruled table" : " form");
  page.label = page.variant + ", " + font.name + " " + std::to_string(em) + " px";
  return page;
}

// Sets one regular-weight Chinese sheet and photographs it in four quarter turns, each cut as for
// orientation; `label` receives the face, size and exposure.
std::vector<TurnedPage> TurnedCameraPages(uint64_t seed, std::string* label) {
  cv::RNG rng(seed);
  std::vector<vqscene::CjkFont> fonts;
  for (const vqscene::CjkFont& font : HeldOutChineseFonts())
    if (font.name.find("Bold") == std::string::npos) fonts.push_back(font);
  std::vector<TurnedPage> pages;
  if (fonts.empty()) return pages;
  const vqscene::CjkFont& font = Pick(fonts, rng);
  vqscene::CjkTextRenderer renderer(font);
  const cv::Size frame(1280, 720);
  constexpr int kFine = 2;
  // 12 to 24 px in the 1280 by 720 frame, set at twice that on the finer sheet.
  const int em = rng.uniform(12, 25);
  const cv::Mat upright =
      vqscene::SetChineseParagraphs(renderer, vqscene::SheetPixels(frame, false) * kFine, em * kFine, Level1Characters(), rng)
          .print;
  // One light serves all four photos; only the jitter, scene seed and JPEG quality change from
  // turn to turn.
  vqscene::DeskLight light = OrdinaryLight(rng);
  light.exposure = rng.uniform(0.4, 1.0);
  *label = font.name + " " + std::to_string(em) + " px" + Format(", exposure %.2f", light.exposure);
  for (int angle = 0; angle < 360; angle += 90) {
    // Turned into a buffer of its own: rotating into `upright`'s would turn it for the next angle.
    cv::Mat turned = angle == 0 ? upright : cv::Mat();
    if (angle == 90) cv::rotate(upright, turned, cv::ROTATE_90_CLOCKWISE);
    if (angle == 180) cv::rotate(upright, turned, cv::ROTATE_180);
    if (angle == 270) cv::rotate(upright, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    const float jitter = static_cast<float>(rng.uniform(-5.0, 5.0));
    const cv::Mat shot = Jpeg(
        vqscene::RenderScene(vqscene::PhotographedSheet(turned, frame, jitter, light, rng.next(), 0.0f, kFine)),
        rng.uniform(60, 96));
    // The recorded angle is the clockwise turn that was applied, which equals the
    // counter-clockwise turn back to upright.
    pages.push_back({CropForOrientation(shot), angle});
  }
  return pages;
}

}  // namespace ocrbench
