#pragma once
// Held-out page families: pages the recognition was never tuned on, made with
// seeds and faces that the tuned sets (CameraPages) and the model never used.
// Each family is one function of a seed; the benchmark reports them apart
// from the tuned sets, beside Tesseract on the same pixels.
//
// - DimPhotos: sheets photographed in a dim room (exposure 0.2-0.35, sensor
//   noise sigma 5-8), the frame JPEG-compressed as a camera sends it, then
//   cut as the recognition command cuts it: body text, or (`smallPrint`)
//   print small enough to be enlarged; (`kOtherBody`) other sizes, exposures
//   and noise in other faces, a validation set kept apart from the first.
// - NotesBesideSheets: a desk holding a sticky note (about 1 % of the frame)
//   beside the sheet or touching it.
// - ChineseColumns / EnglishColumns: two or three columns of paragraphs.
// - ChineseTables / EnglishTables: ruled tables of names, quantities, prices
//   and dates.
// - JpegScans: scans saved at JPEG quality 20-40, and the same scans
//   uncompressed to compare with.
// - PagesWithPhotos: dark photos and dark blocks beside the text, one page
//   holding only a caption line beside two photos.
// - The check sets: ruled Chinese tables and dim photos (body text, small
//   print) from seeds of their own, kept apart from the sets a change is
//   judged on, to tell whether it holds on pages nobody looked at.
// - SmallPrintTurns: 10-pixel Chinese print in the four quarter turns;
//   EnglishDeskTurns: English sheets on the desk in the four turns.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bench/ocr/CameraPages.h"
#include "scene/CjkText.h"
#include "scene/PrintedPage.h"

namespace ocrbench {

// Chinese faces used neither by the model nor by the tuned sets: other
// regional forms and weights of the installed families.
std::vector<vqscene::CjkFont> HeldOutChineseFonts();
// Latin faces the tuned sets do not use.
std::vector<vqscene::CjkFont> HeldOutLatinFonts();

// The parts the held-out pages are drawn with, shared with the pages drawn
// afresh at every run (FreshPages.h).
// A page as a flatbed scanner gives it: grey paper, dark grey ink, a blur, noise.
cv::Mat Scanned(const cv::Mat& print, cv::RNG& rng, double blur, double noise);
cv::Mat Jpeg(const cv::Mat& image, int quality);
// A desk lamp's light: blur, noise, vignetting and a shadow drawn from `rng`.
vqscene::DeskLight OrdinaryLight(cv::RNG& rng);
std::u32string RandomChinese(cv::RNG& rng, int count);
std::u32string Ascii(const std::string& s);
std::u32string WithoutBlanks(const std::u32string& text);
// The pen's advance over a text in one face and size; `advances` keeps each
// character's for the renderer and size it is used with.
int TextWidth(vqscene::CjkTextRenderer& renderer, const std::u32string& text, int em, std::map<char32_t, int>* advances);
// English paragraphs of words none of the tuned pages hold, set left
// aligned in `area` of the page; returns the characters without spaces.
std::u32string SetEnglishText(vqscene::CjkTextRenderer& renderer, cv::Mat& page, cv::Rect area, int em, cv::RNG& rng);
// A dark photograph: broad light and shade, a few shapes, grain.
cv::Mat DarkPhoto(cv::Size size, cv::RNG& rng);
std::string Digits(cv::RNG& rng, int least, int most);
// 2024-05-06 or 2024.5.6.
std::u32string Date(cv::RNG& rng);
std::u32string Price(cv::RNG& rng);
// A scanned A4 ruled table: a title line, then a header row and rows of a
// name, a quantity, a price and a date, every cell boxed by rules.
ReadPage RuledTable(vqscene::CjkTextRenderer& renderer, int em, bool chinese, cv::RNG& rng, const std::string& label);

enum class DimPrint { kBody, kSmall, kOtherBody };
// `fonts`: the faces the pages are set in, in turn; the held-out faces when empty.
std::vector<ReadPage> DimPhotos(uint64_t seed, DimPrint print, const std::vector<vqscene::CjkFont>& fonts = {});
std::vector<ReadPage> NotesBesideSheets(uint64_t seed);
std::vector<ReadPage> ChineseColumns(int columns, uint64_t seed);
std::vector<ReadPage> EnglishColumns(int columns, uint64_t seed);
std::vector<ReadPage> ChineseTables(uint64_t seed);
std::vector<ReadPage> EnglishTables(uint64_t seed);
// `compressed`: saved at JPEG quality 20 to 40; else the same scans as they were.
std::vector<ReadPage> JpegScans(uint64_t seed, bool compressed);
std::vector<ReadPage> PagesWithPhotos(uint64_t seed);
std::vector<TurnedPage> SmallPrintTurns(uint64_t seed);
std::vector<TurnedPage> EnglishDeskTurns(uint64_t seed);

// Lines of Chinese holding web and mail addresses, model and serial
// numbers, versions, dates, times, measures and English words, half-width
// in the face's own glyphs: photographed and scanned. MixedLinePages: the
// benchmark's pages of them, made once; SecondMixedLinePages: more of them
// from other seeds, a check apart.
std::vector<ReadPage> MixedLines(uint64_t seed);
const std::vector<ReadPage>& MixedLinePages();
const std::vector<ReadPage>& SecondMixedLinePages();

// The held-out sets as the benchmark runs them, each with its seed.
enum class HeldOutSet {
  kDimPhotos, kNotesBesideSheets, kTwoColumnsChinese, kThreeColumnsChinese, kTablesChinese, kJpegScans,
  kUncompressedScans, kPagesWithPhotos, kTwoColumnsEnglish, kThreeColumnsEnglish, kTablesEnglish, kDimSmallPrint, kDimSecondSeeds,
  // Checks apart: the same families from seeds no change was tuned on or looked at.
  kTablesChineseCheck, kDimPhotosCheck, kDimSmallPrintCheck
};
constexpr int kHeldOutSets = 16;
enum class HeldOutTurnSet { kSmallPrintChinese, kEnglishDesk };
constexpr int kHeldOutTurnSets = 2;

const std::vector<ReadPage>& Pages(HeldOutSet set);
const std::vector<TurnedPage>& Pages(HeldOutTurnSet set);
const char* SetName(HeldOutSet set);
const char* SetName(HeldOutTurnSet set);
// English pages: read by the program's English path (Tesseract), not its own engine.
bool IsEnglish(HeldOutSet set);

}  // namespace ocrbench
