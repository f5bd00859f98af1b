/*
 * Tests CTiffPageWriter and CG4TiffDocument by writing synthetic pages to temporary paths and
 * reading them back with ReadTiff to check tags and pixels. The writer is used in order: Open with
 * a page total, optional SetResolution and SetJpegQuality, WritePage or WritePageFromFile calls,
 * then Close before reading back. CG4TiffDocument needs no close: each AddPage leaves a readable
 * file. FileSizeLimit blocks simulate a full disk to check that failed writes are neither counted
 * nor left in the output.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/G4TiffDocument.h"
#include "imaging/TiffPageWriter.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TiffReadBack.h"
#include "tests/support/Files.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using imagingtest::MeanDifference;
using imagingtest::ReadTiff;
using imagingtest::TiffPage;
using imagingtest::Wide;

namespace {

// A 320 x 240 BGR page of light grey paper with blue, red and green blocks; the blue block covers
// row 60, column 80, which is sampled after JPEG to check that channel order is kept.
cv::Mat ColourPage() {
  cv::Mat page(240, 320, CV_8UC3, cv::Scalar(240, 240, 240));
  page(cv::Rect(20, 20, 120, 90)).setTo(cv::Scalar(200, 40, 20));   // blue
  page(cv::Rect(180, 20, 120, 90)).setTo(cv::Scalar(30, 30, 210));  // red
  page(cv::Rect(20, 140, 280, 60)).setTo(cv::Scalar(40, 180, 40));  // green
  return page;
}

cv::Mat GreyPage() {
  cv::Mat page(200, 300, CV_8UC1);
  // Each column is set to col * 255 / cols, a left-to-right ramp; for 300 columns it runs from 0
  // to 254, so JPEG error is measured over the whole grey range.
  for (int col = 0; col < page.cols; ++col) page.col(col).setTo(col * 255 / page.cols);
  return page;
}

// White paper with black ink: two bars and a frame.
cv::Mat InkPage(int width = 333, int height = 250) {
  cv::Mat page(height, width, CV_8UC1, cv::Scalar(255));
  cv::rectangle(page, cv::Rect(10, 10, width - 20, height - 20), cv::Scalar(0), 3);
  page(cv::Rect(width / 8, height / 4, width / 3, height / 10)).setTo(0);
  // The second bar is grey 30, still under the 125 ink threshold, so it must come back as pure
  // black like the frame and the first bar.
  page(cv::Rect(width / 8, height / 2, width / 2, height / 20 + 1)).setTo(30);
  return page;
}

// The bilevel page expected back: ink black, paper white, padded to a multiple of 8.
cv::Mat ExpectedBilevel(const cv::Mat& grey) {
  // The width is rounded up to whole bytes of pixels: 333 gives (333 + 7) / 8 * 8 = 336, and the
  // padding columns stay white.
  cv::Mat padded(grey.rows, (grey.cols + 7) / 8 * 8, CV_8UC1, cv::Scalar(255));
  // Grey strictly below 125 counts as ink; 125 itself is paper, the boundary the bilevel test
  // pins.
  cv::Mat ink = grey < 125;
  padded(cv::Rect(0, 0, grey.cols, grey.rows)).setTo(0, ink);
  cv::Mat bgr;
  // The result is expanded to three channels because ReadTiff returns pages as BGR, so the
  // infinity norm compares like with like.
  cv::cvtColor(padded, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

}  // namespace

TEST(TiffPageWriter, ThreePageDocumentReadsBackWithTagsAndPixels) {
  const fs::path path = vqtest::TempPath("document.tif");
  CTiffPageWriter writer;
  // The count passed to Open is written as the total in each page-number tag, and it caps how many
  // pages the writer accepts, as StateRules shows.
  ASSERT_TRUE(writer.Open(Wide(path).c_str(), 3));
  writer.SetResolution(300, 150);
  writer.SetJpegQuality(90);
  EXPECT_TRUE(writer.WritePage(ColourPage(), TIFF_PAGE_COLOR));
  EXPECT_TRUE(writer.WritePage(GreyPage(), TIFF_PAGE_GRAY));
  cv::Mat inkColour;
  cv::cvtColor(InkPage(), inkColour, cv::COLOR_GRAY2BGR);
  EXPECT_TRUE(writer.WritePage(inkColour, TIFF_PAGE_BILEVEL));
  EXPECT_EQ(writer.pagesWritten, 3);
  writer.Close();

  const std::vector<TiffPage> pages = ReadTiff(path);
  ASSERT_EQ(pages.size(), 3u);
  // Expected tags per page index: JPEG RGB and JPEG grey at 8 bits, then Group 4 at 1 bit with
  // min-is-white.
  const uint16_t compression[] = {COMPRESSION_JPEG, COMPRESSION_JPEG, COMPRESSION_CCITTFAX4};
  const uint16_t photometric[] = {PHOTOMETRIC_RGB, PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE};
  const uint16_t samples[] = {3, 1, 1}, bits[] = {8, 8, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i].compression, compression[i]);
    EXPECT_EQ(pages[i].photometric, photometric[i]);
    EXPECT_EQ(pages[i].samples, samples[i]);
    EXPECT_EQ(pages[i].bits, bits[i]);
    EXPECT_FLOAT_EQ(pages[i].xResolution, 300);
    EXPECT_FLOAT_EQ(pages[i].yResolution, 150);
    EXPECT_EQ(pages[i].resolutionUnit, RESUNIT_INCH);
    ASSERT_TRUE(pages[i].hasPageNumber);
    EXPECT_EQ(pages[i].pageIndex, i);
    EXPECT_EQ(pages[i].pageTotal, 3);
    // Only the first page carries a subfile-type tag.
    EXPECT_EQ(pages[i].hasSubfileType, i == 0);
  }
  // JPEG pages within a small error; colours keep their order (blue stays blue).
  EXPECT_LT(MeanDifference(pages[0].pixels, ColourPage()), 4.0);
  EXPECT_GT(pages[0].pixels.at<cv::Vec3b>(60, 80)[0], 170);
  EXPECT_LT(pages[0].pixels.at<cv::Vec3b>(60, 80)[2], 60);
  cv::Mat grey;
  cv::cvtColor(pages[1].pixels, grey, cv::COLOR_BGR2GRAY);
  EXPECT_LT(MeanDifference(grey, GreyPage()), 3.0);
  // The Group 4 page is exact, ink black.
  ASSERT_EQ(pages[2].width, 336u);
  EXPECT_EQ(cv::norm(pages[2].pixels, ExpectedBilevel(InkPage()), cv::NORM_INF), 0);
}

TEST(TiffPageWriter, BilevelPolarityPaddingAndThreshold) {
  // Column 0 grey 124 (ink), column 1 grey 125 (paper), the rest black; width 1001.
  cv::Mat page(4, 1001, CV_8UC1, cv::Scalar(0));
  page.col(0).setTo(124);
  page.col(1).setTo(125);
  const fs::path path = vqtest::TempPath("bilevel.tif");
  CTiffPageWriter writer;
  ASSERT_TRUE(writer.Open(Wide(path).c_str(), 1));
  ASSERT_TRUE(writer.WritePage(page, TIFF_PAGE_BILEVEL));
  writer.Close();
  const std::vector<TiffPage> pages = ReadTiff(path);
  ASSERT_EQ(pages.size(), 1u);
  // 1001 columns are padded to 1008, which is 126 bytes a row, so four rows give 504 raw bytes.
  EXPECT_EQ(pages[0].width, 1008u);
  // Stored bits: 1 = ink with min-is-white, so black reads back as black.
  ASSERT_EQ(pages[0].raw.size(), 4u * 126);
  // Tracing the first byte: column 0 (grey 124) is ink, bit 1; column 1 (grey 125) is paper, bit
  // 0; columns 2 to 7 are black ink, bit 1. That gives 1011 1111, or 0xBF.
  EXPECT_EQ(pages[0].raw[0], 0xBF);
  EXPECT_EQ(pages[0].raw[125], 0x80);  // column 1000 ink, 1001..1007 padding white
  EXPECT_EQ(pages[0].pixels.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(pages[0].pixels.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(pages[0].pixels.at<cv::Vec3b>(2, 1000), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(pages[0].pixels.at<cv::Vec3b>(2, 1004), cv::Vec3b(255, 255, 255));
}

TEST(TiffPageWriter, StateRules) {
  const fs::path first = vqtest::TempPath("first.tif"), second = vqtest::TempPath("second.tif");
  CTiffPageWriter writer;
  EXPECT_EQ(writer.jpegQuality, 50);
  writer.SetJpegQuality(10);
  // A quality below the floor is raised, so 10 becomes 25, while 100 is kept as given.
  EXPECT_EQ(writer.jpegQuality, 25);
  writer.SetJpegQuality(100);
  EXPECT_EQ(writer.jpegQuality, 100);
  EXPECT_FALSE(writer.WritePage(GreyPage(), TIFF_PAGE_GRAY));  // nothing open
  ASSERT_TRUE(writer.Open(Wide(first).c_str(), 2));
  // A second Open while a file is open is refused and must not create the second file.
  EXPECT_FALSE(writer.Open(Wide(second).c_str(), 2));
  EXPECT_FALSE(fs::exists(second));
  // Refused pages write nothing and are not counted.
  EXPECT_FALSE(writer.WritePage(GreyPage(), TIFF_PAGE_COLOR));
  EXPECT_FALSE(writer.WritePage(GreyPage(), 3));
  EXPECT_FALSE(writer.WritePage(cv::Mat(), TIFF_PAGE_GRAY));
  EXPECT_EQ(writer.pagesWritten, 0);
  EXPECT_TRUE(writer.WritePage(GreyPage(), TIFF_PAGE_GRAY));
  EXPECT_TRUE(writer.WritePage(ColourPage(), TIFF_PAGE_COLOR));
  // Opened for two pages, the writer refuses a third.
  EXPECT_FALSE(writer.WritePage(ColourPage(), TIFF_PAGE_COLOR));
  writer.Close();
  const std::vector<TiffPage> pages = ReadTiff(first);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].photometric, PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(pages[1].pageIndex, 1);
  EXPECT_EQ(pages[1].pageTotal, 2);
}

TEST(TiffPageWriter, MissingInputFileFailsAndPageTotalsStayTrue) {
  const fs::path image = vqtest::TempPath("page.png"), path = vqtest::TempPath("files.tif");
  ASSERT_TRUE(cv::imwrite(image.string(), ColourPage()));
  CTiffPageWriter writer;
  ASSERT_TRUE(writer.Open(Wide(path).c_str(), 3));
  EXPECT_TRUE(writer.WritePageFromFile(Wide(image).c_str(), TIFF_PAGE_COLOR));
  EXPECT_FALSE(writer.WritePageFromFile(Wide(vqtest::TempPath("missing.png")).c_str(), TIFF_PAGE_COLOR));
  // The failed read leaves the count at one, so the next page written gets index 1.
  EXPECT_EQ(writer.pagesWritten, 1);
  EXPECT_TRUE(writer.WritePageFromFile(Wide(image).c_str(), TIFF_PAGE_BILEVEL));
  writer.Close();
  const std::vector<TiffPage> pages = ReadTiff(path);
  ASSERT_EQ(pages.size(), 2u);
  for (uint16_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pages[i].pageIndex, i);
    // The total written into the tags is 2, the pages actually stored, not the 3 given to Open.
    EXPECT_EQ(pages[i].pageTotal, 2);
  }
  EXPECT_TRUE(pages[0].hasSubfileType);
  EXPECT_FALSE(pages[1].hasSubfileType);
  EXPECT_LT(MeanDifference(pages[0].pixels, ColourPage()), 4.0);
  EXPECT_EQ(pages[1].compression, COMPRESSION_CCITTFAX4);
}

TEST(TiffPageWriter, AppendedPagesAreTheWholeDocument) {
  const fs::path path = vqtest::TempPath("appended.tif");
  CTiffPageWriter writer;
  ASSERT_TRUE(writer.Open(Wide(path).c_str(), 1));
  // Pages added this way are expected to carry no page-number tag and to keep a resolution of 200,
  // since SetResolution is never called.
  EXPECT_TRUE(writer.AppendPageToFile(ColourPage(), Wide(path).c_str(), TIFF_PAGE_COLOR));
  EXPECT_TRUE(writer.AppendPageToFile(InkPage(), Wide(path).c_str(), TIFF_PAGE_BILEVEL));
  // A single-channel page asked for as colour is refused here as well.
  EXPECT_FALSE(writer.AppendPageToFile(InkPage(), Wide(path).c_str(), TIFF_PAGE_COLOR));
  writer.Close();
  const std::vector<TiffPage> pages = ReadTiff(path);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].compression, COMPRESSION_JPEG);
  EXPECT_EQ(pages[1].compression, COMPRESSION_CCITTFAX4);
  EXPECT_FALSE(pages[0].hasPageNumber);
  EXPECT_FALSE(pages[1].hasPageNumber);
  EXPECT_FLOAT_EQ(pages[0].xResolution, 200);
  EXPECT_EQ(cv::norm(pages[1].pixels, ExpectedBilevel(InkPage()), cv::NORM_INF), 0);

  // Opened and closed without any page: no empty, unreadable file is left.
  const fs::path empty = vqtest::TempPath("empty.tif");
  ASSERT_TRUE(writer.Open(Wide(empty).c_str(), 2));
  EXPECT_FALSE(writer.WritePageFromFile(Wide(vqtest::TempPath("missing.png")).c_str(), TIFF_PAGE_COLOR));
  writer.Close();
  // Closing with no page written leaves no file at the path.
  EXPECT_FALSE(fs::exists(empty));
}

TEST(TiffPageWriter, FullDiskIsAFailureAndNotCounted) {
  const fs::path path = vqtest::TempPath("full.tif");
  CTiffPageWriter writer;
  ASSERT_TRUE(writer.Open(Wide(path).c_str(), 2));
  {
    // FileSizeLimit caps file size only within this block; the 300 x 200 colour noise page is
    // expected to exceed 2048 bytes, so the write fails.
    imagingtest::FileSizeLimit limit(2048);
    EXPECT_FALSE(writer.WritePage(imagingtest::NoisePage(300, 200, CV_8UC3), TIFF_PAGE_COLOR));
  }
  EXPECT_EQ(writer.pagesWritten, 0);
  writer.Close();
  // After Close, Open with a null path is refused.
  EXPECT_FALSE(writer.Open(nullptr, 1));
}

TEST(G4TiffDocument, EveryAddRewritesAllPagesWithPageNumbers) {
  const fs::path path = vqtest::TempPath("g4.tif");
  CG4TiffDocument document;
  EXPECT_EQ(document.xDpi, 96);
  // A zero resolution is refused and leaves both values at their default of 96.
  EXPECT_FALSE(document.SetResolution(0, 300));
  EXPECT_EQ(document.yDpi, 96);
  EXPECT_TRUE(document.SetResolution(400, 300));
  EXPECT_TRUE(document.SetFileName(Wide(path).c_str()));
  // An empty matrix is reported as ADD_EMPTY_PAGE.
  EXPECT_EQ(document.AddPage(cv::Mat()), CG4TiffDocument::ADD_EMPTY_PAGE);
  const cv::Mat first = InkPage(), second = InkPage(201, 99);
  cv::Mat third;
  cv::cvtColor(InkPage(150, 80), third, cv::COLOR_GRAY2BGR);
  EXPECT_EQ(document.AddPage(first), CG4TiffDocument::ADD_WRITTEN);
  EXPECT_EQ(document.AddPage(second), CG4TiffDocument::ADD_WRITTEN);
  EXPECT_EQ(document.AddPage(third), CG4TiffDocument::ADD_WRITTEN);  // colour is turned grey
  // The file is read with no close call, because each AddPage rewrites every page, so page numbers
  // read 0 to 2 of a total of 3.
  const std::vector<TiffPage> pages = ReadTiff(path);
  ASSERT_EQ(pages.size(), 3u);
  const cv::Mat expected[] = {ExpectedBilevel(first), ExpectedBilevel(second), ExpectedBilevel(InkPage(150, 80))};
  for (uint16_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i].compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(pages[i].photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(pages[i].pageIndex, i);
    EXPECT_EQ(pages[i].pageTotal, 3);
    EXPECT_EQ(pages[i].hasSubfileType, i == 0);
    EXPECT_FLOAT_EQ(pages[i].xResolution, 400);
    EXPECT_FLOAT_EQ(pages[i].yResolution, 300);
    EXPECT_EQ(cv::norm(pages[i].pixels, expected[i], cv::NORM_INF), 0);
  }
}

TEST(G4TiffDocument, UnwritableFileKeepsThePagesAndTheOldFile) {
  // A regular file named not-a-folder is the page path's parent, so the TIFF cannot be created.
  ASSERT_TRUE(vqtest::WriteFile(vqtest::TempPath("not-a-folder"), "x"));
  CG4TiffDocument document;
  ASSERT_TRUE(document.SetFileName(Wide(vqtest::TempPath("not-a-folder") / "page.tif").c_str()));
  EXPECT_EQ(document.AddPage(InkPage()), CG4TiffDocument::ADD_FILE_FAILED);
  // The page whose write failed is still kept in memory and is written with the next successful
  // add, giving two pages.
  EXPECT_EQ(document.pages.size(), 1u);

  const fs::path out = imagingtest::NewFolder(vqtest::TempDir(), "out");
  const fs::path path = out / "doc.tif";
  ASSERT_TRUE(document.SetFileName(Wide(path).c_str()));
  EXPECT_EQ(document.AddPage(InkPage(100, 50)), CG4TiffDocument::ADD_WRITTEN);
  ASSERT_EQ(ReadTiff(path).size(), 2u);
  const std::string before = vqtest::ReadFile(path);
  {
    // The limit allows only 64 bytes past the current file, too little for an 800 x 600 noise
    // page, so the rewrite fails.
    imagingtest::FileSizeLimit limit(before.size() + 64);
    EXPECT_EQ(document.AddPage(imagingtest::NoisePage(800, 600, CV_8UC1)), CG4TiffDocument::ADD_FILE_FAILED);
  }
  // The failed rewrite leaves the old file unchanged byte for byte and no extra name in the
  // folder, yet the page still joins the in-memory list.
  EXPECT_EQ(vqtest::ReadFile(path), before);
  EXPECT_EQ(vqtest::NamesIn(out).size(), 1u);
  EXPECT_EQ(document.pages.size(), 3u);
}

TEST(G4TiffDocument, AppendsAnImageFileAsABilevelPage) {
  const fs::path image = vqtest::TempPath("ink.png"), path = vqtest::TempPath("document.tif");
  ASSERT_TRUE(cv::imwrite(image.string(), InkPage()));
  CG4TiffDocument document;
  ASSERT_TRUE(document.SetFileName(Wide(path).c_str()));
  // The function returns 1 for a missing image and 0 on success; a missing image adds no page and
  // creates no file.
  EXPECT_EQ(AppendBilevelPageFromFile(&document, Wide(vqtest::TempPath("missing.png")).c_str()), 1);
  EXPECT_TRUE(document.pages.empty());
  EXPECT_FALSE(fs::exists(path)) << "nothing written for a missing file";
  EXPECT_EQ(AppendBilevelPageFromFile(&document, Wide(image).c_str()), 0);
  EXPECT_EQ(AppendBilevelPageFromFile(&document, Wide(image).c_str()), 0);
  const std::vector<TiffPage> pages = ReadTiff(path);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].compression, COMPRESSION_CCITTFAX4);
  EXPECT_EQ(cv::norm(pages[1].pixels, ExpectedBilevel(InkPage()), cv::NORM_INF), 0);
}
