/*
 * Builds the fixed held-out page sets: Chinese and English print, in the faces HeldOutChineseFonts
 * and HeldOutLatinFonts find, each page paired with its expected text and a numbered label. Each
 * generator seeds one cv::RNG and takes every random choice from it in a fixed order, so adding or
 * reordering a draw changes every later page of that seed. A page is printed onto a white 8-bit
 * sheet. It is then either degraded by Scanned (and sometimes Jpeg), or placed in a desk scene,
 * rendered, and cut by CropForRecognition or CropForOrientation. MakeHeldOut maps each HeldOutSet
 * to a generator and a fixed seed, Pages hands it to CachedSet, and SetName and IsEnglish describe
 * the sets for the report.
 */
#include "bench/ocr/HeldOutPages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ocr/RenderedPages.h"
#include "scene/PrintedPage.h"
#include "scene/Renderer.h"

namespace ocrbench {

namespace {

// Camera frames: the full-size kFrameWidth x kFrameHeight frame and a smaller 1280x960 one; the
// dim sets mix both.
const cv::Size kFiveMegapixels(kFrameWidth, kFrameHeight), kSmallFrame(1280, 960);
const cv::Size kA4(kWidth, kHeight);  // 200 dpi
// A fraction of each side, so 0.08 of a 1000 px width leaves 80 px on the left and on the right.
constexpr double kMargin = 0.08;      // of the page, as the scene's paragraphs keep

// Keeps the faces FontInstalled finds, in the given order; the order matters because FontFor picks
// faces by position. The result may be empty.
std::vector<vqscene::CjkFont> Installed(const std::vector<vqscene::CjkFont>& fonts) {
  std::vector<vqscene::CjkFont> found;
  for (const auto& font : fonts)
    if (vqscene::FontInstalled(font)) found.push_back(font);
  return found;
}

// Picks faces round-robin: with three faces, i = 4 gives fonts[1]. fonts must not be empty, since
// i % 0 is undefined.
const vqscene::CjkFont& FontFor(const std::vector<vqscene::CjkFont>& fonts, size_t i) { return fonts[i % fonts.size()]; }

}  // namespace

// A page as a flatbed scanner gives it: grey paper, dark grey ink, a blur, noise.
cv::Mat Scanned(const cv::Mat& print, cv::RNG& rng, double blur, double noise) {
  // print must be single-channel, since the noise image added below is. convertTo maps 0-255 onto
  // 35-235 (0 gives 35, 255 gives 200 + 35 = 235), so ink becomes dark grey and paper light grey
  // before the blur and noise.
  cv::Mat grey;
  print.convertTo(grey, CV_32F, 200.0 / 255.0, 35.0);
  // blur is the Gaussian sigma; 0 or less skips the blur.
  if (blur > 0.0) cv::GaussianBlur(grey, grey, cv::Size(), blur);
  cv::Mat speckle(grey.size(), CV_32F);
  // Zero-mean Gaussian noise of standard deviation noise, drawn from the caller's rng so the page
  // follows the seed.
  rng.fill(speckle, cv::RNG::NORMAL, 0.0, noise);
  grey += speckle;
  cv::Mat page;
  // The float-to-8-bit conversion rounds and saturates, so noise that pushes a pixel past 0 or 255
  // is clipped there.
  grey.convertTo(page, CV_8U);
  return page;
}

// Round-trips the image through an in-memory JPEG at the given quality, so the result carries the
// codec's block artefacts; IMREAD_UNCHANGED keeps the channel count.
cv::Mat Jpeg(const cv::Mat& image, int quality) {
  std::vector<uchar> bytes;
  cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
  return cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
}

// Light for an ordinary desk photograph: slight blur, noise 2.5-4, vignetting 0.25-0.4 and a
// shadow. Other fields keep DeskLight's defaults, and DimPhotos overwrites exposure and noise
// afterwards.
vqscene::DeskLight OrdinaryLight(cv::RNG& rng) {
  vqscene::DeskLight light;
  light.blur = rng.uniform(0.8, 1.2);
  light.noise = rng.uniform(2.5, 4.0);
  light.vignetting = rng.uniform(0.25, 0.4);
  light.shadow = true;
  return light;
}

// count characters drawn uniformly, with repeats, from Level1Characters; rng.uniform's upper bound
// is exclusive, so every index is in range.
std::u32string RandomChinese(cv::RNG& rng, int count) {
  const std::u32string& pool = Level1Characters();
  std::u32string text;
  for (int i = 0; i < count; ++i) text.push_back(pool[rng.uniform(0, static_cast<int>(pool.size()))]);
  return text;
}

// Widens each byte to one char32_t; meant for ASCII strings.
std::u32string Ascii(const std::string& s) { return std::u32string(s.begin(), s.end()); }

// Drops only U+0020 spaces, which gives the blank-free form in which expected texts are compared;
// other whitespace stays.
std::u32string WithoutBlanks(const std::u32string& text) {
  std::u32string kept;
  for (char32_t c : text)
    if (c != U' ') kept.push_back(c);
  return kept;
}

// The pen's advance over a text in one face and size; `advances` keeps each
// character's for the renderer and size it is used with.
int TextWidth(vqscene::CjkTextRenderer& renderer, const std::u32string& text, int em, std::map<char32_t, int>* advances) {
  int width = 0;
  for (char32_t c : text) {
    auto found = advances->find(c);
    if (found == advances->end()) {
      vqscene::CjkTextRenderer::Glyph glyph;
      // A character the renderer cannot draw counts as em / 3 (10 px at em 30). The advance is
      // cached either way, so each character is rendered at most once per map.
      found = advances->emplace(c, renderer.RenderGlyph(c, em, &glyph) ? glyph.advance : em / 3).first;
    }
    width += found->second;
  }
  return width;
}

// English paragraphs of words none of the tuned pages hold, set left
// aligned in `area` of the page; returns the characters without spaces.
std::u32string SetEnglishText(vqscene::CjkTextRenderer& renderer, cv::Mat& page, cv::Rect area, int em, cv::RNG& rng) {
  static const char* const kWords[] = {
      "harbour", "invoice", "winter",  "garden", "number",  "account", "river",  "station", "bridge",  "village",
      "market",  "orange",  "journey", "silver", "council", "weekly",  "answer", "friday",  "shipment", "growth",
      "meeting", "north",   "kitchen", "yellow", "planned", "survey",  "museum", "quarter", "review",  "signal",
      "a",       "in",      "to",      "was",    "for",     "by",      "on",     "is",      "at",      "from"};
  std::u32string text;
  // Baselines are 1.5 em apart, and the first sits one em below area.y. Lines continue while a
  // baseline plus em / 3 of descent stays inside area; at em 32 the baselines fall 32, 80, 128 px
  // below the top.
  const int lineSpacing = em * 3 / 2;
  std::map<char32_t, int> advances;
  // Paragraphs run 3 to 7 lines, since uniform's upper bound is exclusive.
  int lineInParagraph = 0, paragraphLength = rng.uniform(3, 8);
  for (int y = area.y + em; y + em / 3 <= area.br().y; y += lineSpacing) {
    const bool last = ++lineInParagraph == paragraphLength;
    // A paragraph's last line is filled only to 30-79 % of the width, so its end shows as a short
    // line.
    const int width = last ? area.width * rng.uniform(30, 80) / 100 : area.width;
    std::u32string line;
    while (true) {
      std::u32string word = Ascii(kWords[rng.uniform(0, static_cast<int>(std::size(kWords)))]);
      // About one word in nine is capitalised.
      if (rng.uniform(0, 9) == 0) word[0] = static_cast<char32_t>(std::toupper(static_cast<int>(word[0])));
      const std::u32string longer = line.empty() ? word : line + U" " + word;
      // Words are added greedily until the next one would pass width; the word that fails is
      // dropped, not carried to the next line.
      if (TextWidth(renderer, longer, em, &advances) > width) break;
      line = longer;
    }
    renderer.DrawProportional(page, line, {area.x, y}, em);
    text += WithoutBlanks(line);
    if (last) {
      lineInParagraph = 0;
      paragraphLength = rng.uniform(3, 8);
      // After a paragraph's last line, the next baseline drops an extra half em (16 px at em 32).
      y += em / 2;
    }
  }
  return text;
}

// A dark photograph: broad light and shade, a few shapes, grain.
cv::Mat DarkPhoto(cv::Size size, cv::RNG& rng) {
  // Broad light and shade: a 6-row by 8-column grid of greys 15-110, enlarged by cubic
  // interpolation over the whole size.
  cv::Mat coarse(6, 8, CV_32F);
  rng.fill(coarse, cv::RNG::UNIFORM, 15.0, 110.0);
  cv::Mat photo;
  cv::resize(coarse, photo, size, 0, 0, cv::INTER_CUBIC);
  // Six filled ellipses of grey 5-140 at random angles, each semi-axis from 20 px up to a third of
  // its side.
  for (int i = 0; i < 6; ++i) {
    const cv::Point centre(rng.uniform(0, size.width), rng.uniform(0, size.height));
    const cv::Size axes(rng.uniform(20, size.width / 3), rng.uniform(20, size.height / 3));
    cv::ellipse(photo, centre, axes, rng.uniform(0.0, 180.0), 0, 360, cv::Scalar::all(rng.uniform(5.0, 140.0)),
                cv::FILLED, cv::LINE_AA);
  }
  // The blur softens the ellipses' edges before grain of standard deviation 8 is added; the 8-bit
  // conversion clips values outside 0-255.
  cv::GaussianBlur(photo, photo, cv::Size(), 2.0);
  cv::Mat grain(size, CV_32F);
  rng.fill(grain, cv::RNG::NORMAL, 0.0, 8.0);
  photo += grain;
  cv::Mat out;
  photo.convertTo(out, CV_8U);
  return out;
}

namespace {

// Numbers pages from 1 for the report: Label(0, "x") is "1 x".
std::string Label(size_t i, const std::string& what) { return std::to_string(i + 1) + " " + what; }

}  // namespace

std::vector<vqscene::CjkFont> HeldOutChineseFonts() {
  // FontFor indexes into the found list, so the generators' offsets (i + 1, i + 2, ...) pick faces
  // relative to what is installed. If none of these five is found, the Song and Hei faces are
  // tried instead, and the result can still be empty.
  std::vector<vqscene::CjkFont> fonts =
      Installed({{"AR PL UMing TW", "/usr/share/fonts/truetype/arphic/uming.ttc", 2},
                 {"Noto Sans CJK TC Bold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 3},
                 {"WenQuanYi Zen Hei Sharp", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 2},
                 {"Noto Serif CJK JP", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0},
                 {"Noto Sans CJK KR", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1}});
  if (fonts.empty()) fonts = Installed({vqscene::SongFont(), vqscene::HeiFont()});
  return fonts;
}

std::vector<vqscene::CjkFont> HeldOutLatinFonts() {
  // No fallback: this returns empty when none is installed, and Columns, Tables and
  // EnglishDeskTurns then give no pages.
  return Installed({{"Liberation Sans Bold", "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", 0},
                    {"DejaVu Serif Condensed", "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf", 0},
                    {"Liberation Mono", "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", 0},
                    {"DejaVu Sans Condensed", "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf", 0}});
}

std::vector<ReadPage> DimPhotos(uint64_t seed, DimPrint print, const std::vector<vqscene::CjkFont>& faces) {
  // One page per Kind: the camera frame, the type size in px, and the exposure and noise of the
  // light.
  struct Kind {
    cv::Size frame;
    int em;
    double exposure, noise;
  };
  // Body text as it is read in a dim room, and print small enough to be
  // enlarged before it is read.
  static const std::vector<Kind> kBody = {{kFiveMegapixels, 26, 0.20, 7.0}, {kFiveMegapixels, 30, 0.25, 8.0},
                                          {kFiveMegapixels, 24, 0.30, 5.0}, {kFiveMegapixels, 32, 0.35, 6.0},
                                          {kSmallFrame, 18, 0.22, 6.5},     {kSmallFrame, 20, 0.28, 5.5}};
  // Small print of 15-20 px, three pages.
  static const std::vector<Kind> kSmall = {{kFiveMegapixels, 20, 0.20, 7.0}, {kFiveMegapixels, 18, 0.30, 5.0},
                                           {kSmallFrame, 15, 0.22, 6.5}};
  // Other sizes, exposures and noise of the same room, each in another face.
  static const std::vector<Kind> kOther = {{kFiveMegapixels, 28, 0.23, 7.5}, {kFiveMegapixels, 25, 0.33, 6.0},
                                           {kFiveMegapixels, 34, 0.21, 8.0}, {kFiveMegapixels, 22, 0.27, 5.5},
                                           {kSmallFrame, 19, 0.26, 7.0},     {kSmallFrame, 17, 0.34, 5.0}};
  // Any print other than kSmall and kOtherBody gets kBody.
  const std::vector<Kind>& kKinds = print == DimPrint::kSmall ? kSmall : print == DimPrint::kOtherBody ? kOther : kBody;
  // kOtherBody starts two faces later, so that with five faces its page i is set in another face
  // than kBody's page i.
  const size_t firstFont = print == DimPrint::kOtherBody ? 2 : 0;
  // An empty faces argument means the held-out Chinese faces.
  const std::vector<vqscene::CjkFont> fonts = faces.empty() ? HeldOutChineseFonts() : faces;
  std::vector<ReadPage> pages;
  if (fonts.empty()) return pages;
  cv::RNG rng(seed);
  // Draws per page come in a fixed order: paragraphs, light, angle, quality, scene seed.
  for (size_t i = 0; i < kKinds.size(); ++i) {
    const Kind& kind = kKinds[i];
    const vqscene::CjkFont& font = FontFor(fonts, i + firstFont);
    vqscene::CjkTextRenderer renderer(font);
    const vqscene::PrintedText printed =
        vqscene::SetChineseParagraphs(renderer, vqscene::SheetPixels(kind.frame, false), kind.em, Level1Characters(), rng);
    vqscene::DeskLight light = OrdinaryLight(rng);
    // Exposure and noise come from the Kind and replace OrdinaryLight's noise; blur, vignetting
    // and shadow stay random.
    light.exposure = kind.exposure;
    light.noise = kind.noise;
    const float angle = static_cast<float>(rng.uniform(-4.0, 4.0));
    // JPEG quality 85-92, since the upper bound is exclusive.
    const int quality = rng.uniform(85, 93);
    const cv::Mat frame =
        Jpeg(vqscene::RenderScene(vqscene::PhotographedSheet(printed.print, kind.frame, angle, light, rng.next())), quality);
    // snprintf cuts the label at 95 characters if the face's name is long.
    char what[96];
    std::snprintf(what, sizeof what, "%s %d px, exposure %.2f, noise %.1f, JPEG %d", font.name.c_str(), kind.em,
                  kind.exposure, kind.noise, quality);
    // The page keeps both the crop that is read and the uncut camera frame.
    pages.push_back({CropForRecognition(frame), printed.text, Label(i, what), frame});
  }
  return pages;
}

std::vector<ReadPage> NotesBesideSheets(uint64_t seed) {
  // Four pages, one type size each; the faces start at the second one found.
  static const int kEms[] = {28, 34, 24, 30};
  const std::vector<vqscene::CjkFont> fonts = HeldOutChineseFonts();
  std::vector<ReadPage> pages;
  cv::RNG rng(seed);
  for (size_t i = 0; i < std::size(kEms); ++i) {
    const vqscene::CjkFont& font = FontFor(fonts, i + 1);
    vqscene::CjkTextRenderer renderer(font);
    const vqscene::PrintedText printed = vqscene::SetChineseParagraphs(
        renderer, vqscene::SheetPixels(kFiveMegapixels, false), kEms[i], Level1Characters(), rng);
    const float angle = static_cast<float>(rng.uniform(-4.0, 4.0));
    vqscene::Scene scene =
        vqscene::PhotographedSheet(printed.print, kFiveMegapixels, angle, OrdinaryLight(rng), rng.next());
    // A square note of about 1 % of the frame, turned its own way, beside one
    // long side of the sheet: touching it on even pages, 10-30 px off on odd.
    const cv::RotatedRect& sheet = scene.sheets[0].rect;
    // A square whose area is about 1 % of the frame's, varied by up to 10 %: a 1000 x 1000 frame
    // gives sides of 90-110 px.
    const float side = static_cast<float>(std::sqrt(0.01 * kFrameWidth * kFrameHeight) * rng.uniform(0.9, 1.1));
    const bool touching = i % 2 == 0;
    // A gap of -4 px makes the note overlap the sheet's edge slightly on touching pages.
    const float gap = touching ? -4.0f : static_cast<float>(rng.uniform(10.0, 30.0));
    const float toRight = rng.uniform(0, 2) ? 1.0f : -1.0f;
    const float a = sheet.angle * static_cast<float>(CV_PI / 180.0);
    // across is the unit vector along the sheet's width at its angle, and along is the unit vector
    // along its height.
    const cv::Point2f across(std::cos(a), std::sin(a)), along(-std::sin(a), std::cos(a));
    // A square of side s turned by 10-35° spans s/2 (|cos| + |sin|), which is 0.58 s to 0.70 s.
    // Taking 0.625 s puts the note's near edge about gap from the sheet.
    const float reach = sheet.size.width / 2 + gap + side * 0.5f * 1.25f;  // its turned half-width, about
    const cv::Point2f centre =
        sheet.center + toRight * reach * across + static_cast<float>(rng.uniform(-0.3, 0.3)) * sheet.size.height * along;
    vqscene::Sheet note = vqscene::PlaceSheet(centre, {side, side}, sheet.angle + static_cast<float>(rng.uniform(10.0, 35.0)),
                                              rng.next());
    // Colours are BGR.
    note.paper = rng.uniform(0, 2) ? cv::Scalar(110, 225, 250) : cv::Scalar(190, 160, 250);  // yellow, pink
    // The note carries no printed text, and the expected text is the sheet's paragraphs alone.
    note.text = false;
    scene.sheets.push_back(note);
    const cv::Mat frame = vqscene::RenderScene(scene);
    pages.push_back({CropForRecognition(frame), printed.text,
                     Label(i, font.name + " " + std::to_string(kEms[i]) + " px, note " + (touching ? "touching" : "beside")),
                     frame});
  }
  return pages;
}

namespace {

// Columns of paragraphs side by side, each a share of the page's width.
std::vector<ReadPage> Columns(bool chinese, int columns, uint64_t seed) {
  const std::vector<vqscene::CjkFont> fonts = chinese ? HeldOutChineseFonts() : HeldOutLatinFonts();
  std::vector<ReadPage> pages;
  if (fonts.empty()) return pages;
  cv::RNG rng(seed);
  for (size_t i = 0; i < 2; ++i) {
    // Adding the column count to i shifts the faces, so two- and three-column pages start at
    // different faces.
    const vqscene::CjkFont& font = FontFor(fonts, i + static_cast<size_t>(columns));
    // Chinese at 30 then 26 px, English at 34 then 30 px.
    const int em = (chinese ? 30 : 34) - 4 * static_cast<int>(i);
    vqscene::CjkTextRenderer renderer(font);
    cv::Mat print(kA4, CV_8U, cv::Scalar::all(255));
    std::u32string text;
    // Integer division: a 1000 px page in 3 columns gives 333 px columns, 26 px margins and 1 px
    // left white at the right.
    const int width = kWidth / columns, margin = static_cast<int>(kMargin * width);
    for (int c = 0; c < columns; ++c) {
      if (chinese) {
        // Each Chinese column is set as a sheet of its own size, so SetChineseParagraphs gives it
        // its margins; English columns get kMargin inside each column here.
        const vqscene::PrintedText column =
            vqscene::SetChineseParagraphs(renderer, {width, kHeight}, em, Level1Characters(), rng);
        column.print.copyTo(print(cv::Rect(c * width, 0, width, kHeight)));
        // Expected text is joined column by column, left to right, in reading order.
        text += column.text;
      } else {
        const cv::Rect area(c * width + margin, static_cast<int>(kMargin * kHeight), width - 2 * margin,
                            static_cast<int>((1 - 2 * kMargin) * kHeight));
        text += SetEnglishText(renderer, print, area, em, rng);
      }
    }
    pages.push_back({Scanned(print, rng, 0.9, 4.0), text,
                     Label(i, font.name + " " + std::to_string(em) + " px, " + std::to_string(columns) + " columns")});
  }
  return pages;
}

}  // namespace

std::vector<ReadPage> ChineseColumns(int columns, uint64_t seed) { return Columns(true, columns, seed); }
std::vector<ReadPage> EnglishColumns(int columns, uint64_t seed) { return Columns(false, columns, seed); }

// Inclusive at both ends: Digits(rng, 1, 999) gives 1 to 999.
std::string Digits(cv::RNG& rng, int least, int most) { return std::to_string(rng.uniform(least, most + 1)); }

std::u32string Date(cv::RNG& rng) {
  char date[16];
  // Years 2019-2025, months 1-12 and days 1-28, so every date exists; half are written zero-padded
  // with hyphens, half dotted without padding.
  const int year = rng.uniform(2019, 2026), month = rng.uniform(1, 13), day = rng.uniform(1, 29);
  if (rng.uniform(0, 2))
    std::snprintf(date, sizeof date, "%d-%02d-%02d", year, month, day);
  else
    std::snprintf(date, sizeof date, "%d.%d.%d", year, month, day);
  return Ascii(date);
}

std::u32string Price(cv::RNG& rng) {
  char price[16];
  // 1-1999 with two decimals, the cents 00-99.
  std::snprintf(price, sizeof price, "%d.%02d", rng.uniform(1, 2000), rng.uniform(0, 100));
  return Ascii(price);
}

// A ruled table: a title line, then a header row and rows of a name,
// a quantity, a price and a date, every cell boxed by rules.
ReadPage RuledTable(vqscene::CjkTextRenderer& renderer, int em, bool chinese, cv::RNG& rng, const std::string& label) {
  cv::Mat print(kA4, CV_8U, cv::Scalar::all(255));
  std::u32string text;
  const int left = static_cast<int>(kMargin * kWidth), right = kWidth - left;
  int y = static_cast<int>(kMargin * kHeight);
  const std::u32string title = chinese ? RandomChinese(rng, 12) : Ascii("Quarterly order list");
  renderer.DrawProportional(print, title, {left, y + em}, em);
  text += WithoutBlanks(title);
  // The table's top rule lies 2 em below the margin, under the title's baseline at one em.
  y += 2 * em;
  // The shares add up to 1, and the last edge is then set to right so rounding leaves no gap at
  // the right margin.
  static const double kShares[] = {0.32, 0.16, 0.22, 0.30};
  std::vector<int> edges{left};
  for (double share : kShares) edges.push_back(edges.back() + static_cast<int>(share * (right - left)));
  edges.back() = right;
  // A header row plus 13 rows, each 2 em tall: at em 30 the table is 14 x 60 = 840 px high.
  const int rowHeight = em * 2, rows = 13;
  const int thickness = rng.uniform(2, 4);
  for (int r = 0; r <= rows; ++r) {
    std::vector<std::u32string> cells;
    // Row 0 is the header. Other rows draw name, quantity, price and date from rng in that order,
    // since braced lists evaluate left to right.
    if (r == 0)
      cells = chinese ? std::vector<std::u32string>{U"名称", U"数量", U"单价", U"日期"}
                      : std::vector<std::u32string>{U"Item", U"Qty", U"Price", U"Date"};
    else
      cells = {chinese ? RandomChinese(rng, rng.uniform(2, 5)) : Ascii(r % 2 ? "Paper A4" : "Toner"),
               Ascii(Digits(rng, 1, 999)), Price(rng), Date(rng)};
    // English names are redrawn from kItems, so the placeholder chosen above only sets the cell
    // count.
    if (!chinese && r > 0) {
      static const char* const kItems[] = {"Paper A4", "Toner", "Stapler", "Folder", "Envelope", "Marker", "Binder"};
      cells[0] = Ascii(kItems[rng.uniform(0, static_cast<int>(std::size(kItems)))]);
    }
    for (size_t c = 0; c < cells.size(); ++c) {
      // Text starts em / 2 inside the left rule, at a point 0.35 em below the row's middle: at em
      // 30, 30 + 10 = 40 px below the row's top.
      renderer.DrawProportional(print, cells[c], {edges[c] + em / 2, y + rowHeight / 2 + em * 35 / 100}, em);
      text += WithoutBlanks(cells[c]);
    }
    y += rowHeight;
  }
  // Rules are drawn over the text once it is set: rows + 2 = 15 horizontal lines bound the 14
  // rows, and the five edges bound the four columns.
  const int top = static_cast<int>(kMargin * kHeight) + 2 * em, bottom = top + (rows + 1) * rowHeight;
  for (int r = 0; r <= rows + 1; ++r)
    cv::line(print, {left, top + r * rowHeight}, {right, top + r * rowHeight}, cv::Scalar::all(0), thickness);
  for (int edge : edges) cv::line(print, {edge, top}, {edge, bottom}, cv::Scalar::all(0), thickness);
  return {Scanned(print, rng, 0.9, 4.0), text, label};
}

namespace {

std::vector<ReadPage> Tables(bool chinese, uint64_t seed) {
  const std::vector<vqscene::CjkFont> fonts = chinese ? HeldOutChineseFonts() : HeldOutLatinFonts();
  std::vector<ReadPage> pages;
  if (fonts.empty()) return pages;
  cv::RNG rng(seed);
  for (size_t i = 0; i < 2; ++i) {
    // Chinese tables start at the fourth face found, English ones at the first.
    const vqscene::CjkFont& font = FontFor(fonts, chinese ? i + 3 : i);
    const int em = (chinese ? 30 : 32) - 4 * static_cast<int>(i);
    vqscene::CjkTextRenderer renderer(font);
    pages.push_back(RuledTable(renderer, em, chinese, rng, Label(i, font.name + " " + std::to_string(em) + " px table")));
  }
  return pages;
}

}  // namespace

std::vector<ReadPage> ChineseTables(uint64_t seed) { return Tables(true, seed); }
std::vector<ReadPage> EnglishTables(uint64_t seed) { return Tables(false, seed); }

std::vector<ReadPage> JpegScans(uint64_t seed, bool compressed) {
  // Four scans at these qualities; 30 appears twice, in different faces and seeds.
  static const int kQualities[] = {20, 30, 30, 40};
  const std::vector<vqscene::CjkFont> fonts = HeldOutChineseFonts();
  std::vector<ReadPage> pages;
  for (size_t i = 0; i < std::size(kQualities); ++i) {
    const vqscene::CjkFont& font = FontFor(fonts, i);
    // Page i is made from seed + i whether or not it is compressed. kJpegScans and
    // kUncompressedScans, built with the same seed, thus pair page for page in face and seed.
    Page page = MakeChinesePage(font, true, seed + i);
    const std::string what = font.name + (compressed ? ", JPEG " + std::to_string(kQualities[i]) : ", uncompressed");
    pages.push_back({compressed ? Jpeg(page.image, kQualities[i]) : page.image, page.text, Label(i, what)});
  }
  return pages;
}

std::vector<ReadPage> PagesWithPhotos(uint64_t seed) {
  const std::vector<vqscene::CjkFont> fonts = HeldOutChineseFonts();
  std::vector<ReadPage> pages;
  cv::RNG rng(seed);
  const int left = static_cast<int>(kMargin * kWidth), right = kWidth - left, top = static_cast<int>(kMargin * kHeight);
  for (size_t i = 0; i < 4; ++i) {
    const vqscene::CjkFont& font = FontFor(fonts, i + 2);
    vqscene::CjkTextRenderer renderer(font);
    const int em = i % 2 ? 28 : 32;
    cv::Mat print(kA4, CV_8U, cv::Scalar::all(255));
    std::u32string text;
    // Paragraphs above the pictures (none on the first two pages; the
    // first holds its pictures and caption alone, halfway down).
    int y = i == 0 ? 1200 : top;
    // Pages 3 and 4 get a 900 px band of paragraphs at the top, and their pictures start at its
    // bottom.
    if (i >= 2) {
      const vqscene::PrintedText above =
          vqscene::SetChineseParagraphs(renderer, {kWidth, 900}, em, Level1Characters(), rng);
      above.print.copyTo(print(cv::Rect(0, 0, kWidth, 900)));
      text += above.text;
      y = 900;
    }
    // Two dark photographs (400 x 300), or a photograph and a dark block,
    // and a caption of one or two lines beside them.
    const cv::Mat first = DarkPhoto({400, 300}, rng);
    // Pictures sit at the left margin, 30 px apart: two 400 x 300 photos span 830 px, or on page 4
    // a photo and a 300 x 300 block of grey 10-39.
    first.copyTo(print(cv::Rect(left, y, 400, 300)));
    if (i == 3)
      print(cv::Rect(left + 430, y, 300, 300)).setTo(cv::Scalar::all(rng.uniform(10, 40)));
    else
      DarkPhoto({400, 300}, rng).copyTo(print(cv::Rect(left + 430, y, 400, 300)));
    // The caption starts 40 px after the second picture's 400 px width.
    const int captionX = left + 870;
    // Characters per caption line at a pitch of em plus a tenth (35 px at em 32); the last line is
    // 3 characters shorter, so it ends early.
    const int perLine = (right - captionX) / (em + em / 10);
    const int captionLines = i == 0 ? 1 : 2;
    for (int l = 0; l < captionLines; ++l) {
      const std::u32string caption = RandomChinese(rng, perLine - (l + 1 == captionLines ? 3 : 0));
      renderer.DrawLine(print, caption, {captionX, y + 80 + l * em * 17 / 10}, em, em + em / 10);
      text += caption;
    }
    // The 300 px pictures plus 40 px of space.
    y += 340;
    // Every page but the first gets paragraphs from below the pictures to the page's bottom.
    if (i >= 1) {
      const int height = kHeight - y;
      const vqscene::PrintedText below =
          vqscene::SetChineseParagraphs(renderer, {kWidth, height}, em, Level1Characters(), rng);
      below.print.copyTo(print(cv::Rect(0, y, kWidth, height)));
      text += below.text;
    }
    const std::string what = font.name + " " + std::to_string(em) + " px, " +
                             (i == 0 ? "a caption beside two photos" : i == 3 ? "a photo and a dark block" : "two photos");
    if (i == 2) {
      // Photographed on the desk rather than scanned.
      vqscene::DeskLight light = OrdinaryLight(rng);
      cv::Mat sheet;
      // The print is shrunk to the photographed sheet's size with area averaging before it goes
      // into the scene.
      cv::resize(print, sheet, vqscene::SheetPixels(kFiveMegapixels, false), 0, 0, cv::INTER_AREA);
      const cv::Mat frame = vqscene::RenderScene(
          vqscene::PhotographedSheet(sheet, kFiveMegapixels, static_cast<float>(rng.uniform(-3.0, 3.0)), light, rng.next()));
      pages.push_back({CropForRecognition(frame), text, Label(i, what + ", photographed"), frame});
    } else {
      pages.push_back({Scanned(print, rng, 0.9, 4.0), text, Label(i, what)});
    }
  }
  return pages;
}

namespace {

// Turns clockwise by 90, 180 or 270 degrees; any other angle returns upright itself, sharing its
// pixels.
cv::Mat TurnedBy(const cv::Mat& upright, int angle) {
  cv::Mat turned;
  if (angle == 90) cv::rotate(upright, turned, cv::ROTATE_90_CLOCKWISE);
  else if (angle == 180) cv::rotate(upright, turned, cv::ROTATE_180);
  else if (angle == 270) cv::rotate(upright, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
  else turned = upright;
  return turned;
}

}  // namespace

std::vector<TurnedPage> SmallPrintTurns(uint64_t seed) {
  // Bold faces are left out of the 10 px pages.
  std::vector<vqscene::CjkFont> fonts;
  for (const vqscene::CjkFont& font : HeldOutChineseFonts())
    if (font.name.find("Bold") == std::string::npos) fonts.push_back(font);
  std::vector<TurnedPage> pages;
  if (fonts.empty()) return pages;
  cv::RNG rng(seed);
  for (size_t i = 0; i < 3; ++i) {
    vqscene::CjkTextRenderer renderer(FontFor(fonts, i));
    const vqscene::PrintedText printed =
        vqscene::SetChineseParagraphs(renderer, cv::Size(620, 877), 10, Level1Characters(), rng);
    const cv::Mat upright = Scanned(printed.print, rng, 0.6, 3.0);
    // All four turns come from one scan, so 3 sheets give 12 pages, each tagged with its turn.
    for (int angle = 0; angle < 360; angle += 90) pages.push_back({TurnedBy(upright, angle), angle});
  }
  return pages;
}

std::vector<TurnedPage> EnglishDeskTurns(uint64_t seed) {
  static const int kEms[] = {32, 40, 28};
  const std::vector<vqscene::CjkFont> fonts = HeldOutLatinFonts();
  std::vector<TurnedPage> pages;
  if (fonts.empty()) return pages;
  cv::RNG rng(seed);
  const cv::Size size = vqscene::SheetPixels(kFiveMegapixels, false);
  for (size_t i = 0; i < std::size(kEms); ++i) {
    vqscene::CjkTextRenderer renderer(FontFor(fonts, i));
    cv::Mat print(size, CV_8U, cv::Scalar::all(255));
    const int mx = static_cast<int>(kMargin * size.width), my = static_cast<int>(kMargin * size.height);
    SetEnglishText(renderer, print, cv::Rect(mx, my, size.width - 2 * mx, size.height - 2 * my), kEms[i], rng);
    // The print is turned before it is photographed, and each turn draws its own tilt of ±5°,
    // light and scene seed, so the four photographs differ by more than the turn.
    for (int angle = 0; angle < 360; angle += 90) {
      const float jitter = static_cast<float>(rng.uniform(-5.0, 5.0));
      const cv::Mat frame = vqscene::RenderScene(
          vqscene::PhotographedSheet(TurnedBy(print, angle), kFiveMegapixels, jitter, OrdinaryLight(rng), rng.next()));
      // Cut as the orientation check cuts it, and tagged with the turn the sheet was given.
      pages.push_back({CropForOrientation(frame), angle});
    }
  }
  return pages;
}

namespace {

// Half-width runs the tuned pages never hold: web and mail addresses, model
// and serial numbers, versions, dates, times, measures and English words.
std::u32string MixedToken(cv::RNG& rng) {
  static const char* const kWords[] = {"delivery", "contract", "service", "storage", "server",  "backup",
                                       "module",   "sensor",   "display", "printer", "battery", "manual",
                                       "support",  "update",   "login",   "network", "cloud",   "Express",
                                       "Standard", "Pro",      "Mini",    "Max",     "Plus",    "Lite"};
  static const char* const kEnds[] = {".com", ".cn", ".net", ".org", ".com.cn"};
  static const char* const kUnits[] = {"mm", "cm", "kg", "ml", "GB", "MHz", "V", "W", "dpi", "Hz"};
  auto word = [&] { return std::string(kWords[rng.uniform(0, static_cast<int>(std::size(kWords)))]); };
  auto capitals = [&](int n) {
    std::string c;
    for (int i = 0; i < n; ++i) c.push_back(static_cast<char>('A' + rng.uniform(0, 26)));
    return c;
  };
  char text[64];
  // Ten cases drawn evenly, the default taking the tenth. Case 3, for one, gives one to three
  // capitals, a hyphen, a number of 100-9999 and perhaps one more capital.
  switch (rng.uniform(0, 10)) {
    case 0: return Ascii("www." + word() + kEnds[rng.uniform(0, static_cast<int>(std::size(kEnds)))]);
    case 1: return Ascii("https://" + word() + ".cn/" + word() + "/" + Digits(rng, 1, 99));
    case 2: return Ascii(word() + Digits(rng, 1, 99) + "@" + word() + ".com");
    case 3: return Ascii(capitals(rng.uniform(1, 4)) + "-" + Digits(rng, 100, 9999) + (rng.uniform(0, 2) ? capitals(1) : ""));
    case 4:
      std::snprintf(text, sizeof text, "V%d.%d.%d", rng.uniform(1, 10), rng.uniform(0, 10), rng.uniform(0, 30));
      return Ascii(text);
    case 5:
      std::snprintf(text, sizeof text, "%d/%02d/%02d", rng.uniform(2015, 2031), rng.uniform(1, 13), rng.uniform(1, 29));
      return Ascii(text);
    case 6:
      std::snprintf(text, sizeof text, "%02d:%02d", rng.uniform(0, 24), rng.uniform(0, 60));
      return Ascii(text);
    case 7: return Ascii(Digits(rng, 1, 999) + kUnits[rng.uniform(0, static_cast<int>(std::size(kUnits)))]);
    // The space here, and in two-word runs, is dropped from the expected text by WithoutBlanks.
    case 8: return Ascii("SN " + capitals(2) + Digits(rng, 10000, 99999));
    default: return Ascii(rng.uniform(0, 2) ? word() : word() + " " + word());
  }
}

// Lines of Chinese clauses, each holding half-width runs (MixedToken) set
// in the face's own proportional glyphs, `gap` apart from the Chinese.
vqscene::PrintedText MixedLinePage(vqscene::CjkTextRenderer& renderer, cv::Size size, int em, int gap, cv::RNG& rng) {
  vqscene::PrintedText page{cv::Mat(size, CV_8U, cv::Scalar::all(255)), {}};
  // Chinese characters advance em plus a tenth, at least 1 px: 33 px at em 30.
  const int pitch = em + std::max(1, em / 10), left = static_cast<int>(kMargin * size.width);
  const int right = size.width - left, bottom = size.height - static_cast<int>(kMargin * size.height);
  int x = left, y = static_cast<int>(kMargin * size.height);
  // A throwaway image: tokens are drawn into it above its top only to learn their advance from the
  // pen position DrawProportional returns.
  cv::Mat scratch(1, 1, CV_8U);
  while (y + em <= bottom) {
    // A token never starts a line; elsewhere about one piece in six is one.
    const bool token = x > left && rng.uniform(0, 6) == 0;
    const std::u32string piece = token ? MixedToken(rng) : RandomChinese(rng, 1);
    const int width = token ? renderer.DrawProportional(scratch, piece, {0, -em}, em) + 2 * gap : pitch;
    // A piece that does not fit is discarded, not carried over: the next pass draws a fresh piece
    // on the next line, 1.7 em lower.
    if (x + width > right) {
      x = left;
      y += em * 17 / 10;
      continue;
    }
    if (token) {
      // gap stands before and after each token, and the pen's end plus gap becomes the next x; the
      // token's point lies 0.88 em below the line's top.
      x = renderer.DrawProportional(page.print, piece, {x + gap, y + em * 88 / 100}, em) + gap;
    } else {
      renderer.DrawLine(page.print, piece, {x, y}, em, pitch);
      x += pitch;
    }
    page.text += WithoutBlanks(piece);
  }
  return page;
}

}  // namespace

std::vector<ReadPage> MixedLines(uint64_t seed) {
  static const int kEms[] = {30, 26, 34, 24};
  const std::vector<vqscene::CjkFont> fonts = HeldOutChineseFonts();
  std::vector<ReadPage> pages;
  cv::RNG rng(seed);
  for (size_t i = 0; i < std::size(kEms); ++i) {
    const vqscene::CjkFont& font = FontFor(fonts, i);
    vqscene::CjkTextRenderer renderer(font);
    // Odd pages put a quarter em between tokens and Chinese (6 px at em 26) and are scanned at A4;
    // even pages put none and are photographed.
    const int gap = i % 2 ? kEms[i] / 4 : 0;
    std::string what = font.name + " " + std::to_string(kEms[i]) + " px, mixed lines";
    if (i % 2 == 0) {
      // Photographed on the desk and cut as the recognition command cuts it.
      const vqscene::PrintedText printed =
          MixedLinePage(renderer, vqscene::SheetPixels(kFiveMegapixels, false), kEms[i], gap, rng);
      const float angle = static_cast<float>(rng.uniform(-4.0, 4.0));
      const cv::Mat frame = vqscene::RenderScene(
          vqscene::PhotographedSheet(printed.print, kFiveMegapixels, angle, OrdinaryLight(rng), rng.next()));
      pages.push_back({CropForRecognition(frame), printed.text, Label(i, what + ", photographed"), frame});
    } else {
      const vqscene::PrintedText printed = MixedLinePage(renderer, kA4, kEms[i], gap, rng);
      pages.push_back({Scanned(printed.print, rng, 0.9, 4.0), printed.text, Label(i, what + ", scanned")});
    }
  }
  return pages;
}

const std::vector<ReadPage>& MixedLinePages() {
  // Built once, on the first call, from a fixed seed; later calls return the same pages.
  static const std::vector<ReadPage> pages = MixedLines(59414);
  return pages;
}

namespace {

// The pages of several sets, one after the other.
std::vector<ReadPage> Joined(const std::vector<std::vector<ReadPage>>& sets) {
  std::vector<ReadPage> all;
  for (const std::vector<ReadPage>& set : sets) all.insert(all.end(), set.begin(), set.end());
  return all;
}

}  // namespace

const std::vector<ReadPage>& SecondMixedLinePages() {
  // Eight pages: the same four layouts from two other seeds.
  static const std::vector<ReadPage> pages = Joined({MixedLines(60125), MixedLines(61836)});
  return pages;
}

namespace {

std::vector<ReadPage> MakeHeldOut(HeldOutSet set) {
  // Fixed seeds make each set the same at every run; the check sets run the same generators on
  // seeds of their own. kJpegScans and kUncompressedScans share a seed so that they hold the same
  // scans.
  switch (set) {
    case HeldOutSet::kDimPhotos: return DimPhotos(58101, DimPrint::kBody);
    case HeldOutSet::kDimSmallPrint: return DimPhotos(58151, DimPrint::kSmall);
    case HeldOutSet::kDimSecondSeeds: return DimPhotos(73217, DimPrint::kOtherBody);
    case HeldOutSet::kNotesBesideSheets: return NotesBesideSheets(58202);
    case HeldOutSet::kTwoColumnsChinese: return ChineseColumns(2, 58303);
    case HeldOutSet::kThreeColumnsChinese: return ChineseColumns(3, 58404);
    case HeldOutSet::kTablesChinese: return ChineseTables(58505);
    case HeldOutSet::kJpegScans: return JpegScans(58606, true);
    case HeldOutSet::kUncompressedScans: return JpegScans(58606, false);
    case HeldOutSet::kPagesWithPhotos: return PagesWithPhotos(58707);
    case HeldOutSet::kTwoColumnsEnglish: return EnglishColumns(2, 58808);
    case HeldOutSet::kThreeColumnsEnglish: return EnglishColumns(3, 58909);
    case HeldOutSet::kTablesEnglish: return EnglishTables(59010);
    case HeldOutSet::kTablesChineseCheck: return Joined({ChineseTables(74113), ChineseTables(74227)});
    case HeldOutSet::kDimPhotosCheck: return DimPhotos(74339, DimPrint::kBody);
    case HeldOutSet::kDimSmallPrintCheck: return Joined({DimPhotos(74441, DimPrint::kSmall), DimPhotos(74553, DimPrint::kSmall)});
  }
  // Reached only for a value outside the listed enumerators, which gets no pages.
  return {};
}

}  // namespace

// CachedSet is given MakeHeldOut to build a set.
const std::vector<ReadPage>& Pages(HeldOutSet set) { return CachedSet(set, MakeHeldOut); }

const std::vector<TurnedPage>& Pages(HeldOutTurnSet set) {
  // Any turn set other than kSmallPrintChinese builds the English desk turns.
  return CachedSet(set, [](HeldOutTurnSet s) {
    return s == HeldOutTurnSet::kSmallPrintChinese ? SmallPrintTurns(59111) : EnglishDeskTurns(59212);
  });
}

const char* SetName(HeldOutSet set) {
  // Names for the report's groups; an unlisted value gives an empty string.
  switch (set) {
    case HeldOutSet::kDimPhotos: return "dim photos, noise 5-8, JPEG";
    case HeldOutSet::kDimSmallPrint: return "dim photos, print 15-20 px";
    case HeldOutSet::kDimSecondSeeds: return "dim photos, second seeds";
    case HeldOutSet::kNotesBesideSheets: return "a note beside the sheet";
    case HeldOutSet::kTwoColumnsChinese: return "two columns, Chinese";
    case HeldOutSet::kThreeColumnsChinese: return "three columns, Chinese";
    case HeldOutSet::kTablesChinese: return "ruled tables, Chinese";
    case HeldOutSet::kJpegScans: return "scans at JPEG 20-40";
    case HeldOutSet::kUncompressedScans: return "the same scans uncompressed";
    case HeldOutSet::kPagesWithPhotos: return "photos and dark blocks";
    case HeldOutSet::kTwoColumnsEnglish: return "two columns, English";
    case HeldOutSet::kThreeColumnsEnglish: return "three columns, English";
    case HeldOutSet::kTablesEnglish: return "ruled tables, English";
    case HeldOutSet::kTablesChineseCheck: return "ruled tables, Chinese, check";
    case HeldOutSet::kDimPhotosCheck: return "dim photos, check seeds";
    case HeldOutSet::kDimSmallPrintCheck: return "dim photos, 15-20 px, check";
  }
  return "";
}

const char* SetName(HeldOutTurnSet set) {
  // As in Pages, every value but kSmallPrintChinese names the English set.
  return set == HeldOutTurnSet::kSmallPrintChinese ? "10 px Chinese print" : "English on the desk, held out";
}

bool IsEnglish(HeldOutSet set) {
  // True for the three sets set in HeldOutLatinFonts with English words.
  return set == HeldOutSet::kTwoColumnsEnglish || set == HeldOutSet::kThreeColumnsEnglish ||
         set == HeldOutSet::kTablesEnglish;
}

}  // namespace ocrbench
