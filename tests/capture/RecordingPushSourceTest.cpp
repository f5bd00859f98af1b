// The recording's push source: the types its pin offers and takes, where a
// picture lands in a sample, and what each sample holds and is stamped with.
#include <gtest/gtest.h>

#include "capture/PushSourceVideo.h"
#include "platform/dshow/MediaSample.h"
#include "platform/win/Clock.h"
#include "tests/capture/PicturePreview.h"

namespace {

// filter is declared before pin, so it is built first and pin can be read from it; pin is a raw
// pointer taken from the filter and used only while this Source holds the filter.
struct Source {
  ComPtr<CPushSourceVideo> filter;
  CPushPinVideo* pin;
  Source(int width, int height, int fps)
      : filter(ComPtr<CPushSourceVideo>::Adopt(new CPushSourceVideo(width, height, fps))), pin(filter->Pin()) {}
};

// Reads the bitmap header inside the type's video format block, so each check below needs no cast
// of its own.
const BITMAPINFOHEADER& Header(const CMediaType& mt) { return vq::dshow::VideoInfo(mt)->bmiHeader; }

TEST(RecordingPushSource, OffersItsTypesInOrderAndTakesOnlyBottomUpOnes) {
  Source s(1280, 960, 10);
  EXPECT_EQ(s.filter->GetPinCount(), 1);
  EXPECT_EQ(s.pin->Name(), L"Out");
  const GUID subtypes[] = {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB565, MEDIASUBTYPE_RGB555,
                           MEDIASUBTYPE_RGB8};
  const WORD bits[] = {32, 24, 16, 16, 8};
  // Positions 0 to 4 must come in this order, each at the filter's size with biSizeImage = width *
  // height * bits / 8. For example, RGB24 at 1280 x 960 gives 1280 * 960 * 24 / 8 = 3,686,400
  // bytes, and lSampleSize must equal it.
  for (int i = 0; i < 5; ++i) {
    CMediaType mt;
    ASSERT_EQ(s.pin->GetMediaType(i, &mt), S_OK);
    const auto* vi = reinterpret_cast<const VIDEOINFO*>(mt.pbFormat);
    EXPECT_EQ(mt.subtype, subtypes[i]) << i;
    EXPECT_EQ(Header(mt).biBitCount, bits[i]);
    EXPECT_EQ(Header(mt).biWidth, 1280);
    EXPECT_EQ(Header(mt).biHeight, 960);
    EXPECT_EQ(Header(mt).biSizeImage, 1280u * 960u * bits[i] / 8);
    EXPECT_EQ(mt.lSampleSize, Header(mt).biSizeImage);
    EXPECT_FALSE(mt.bTemporalCompression);
    EXPECT_EQ(vi->AvgTimePerFrame, 0);
    // The two 16-bit types share a bit count and differ only in their masks: 565 has the six-bit
    // green mask 0x07E0, and 555 the five-bit red mask 0x7C00. The 8-bit type declares 256 palette
    // entries.
    if (i == 2) {
      EXPECT_EQ(vi->dwBitMasks[1], 0x07E0u);
    } else if (i == 3) {
      EXPECT_EQ(vi->dwBitMasks[0], 0x7C00u);
    } else if (i == 4) {
      EXPECT_EQ(Header(mt).biClrUsed, 256u);
    }
    // Every offered type must also be accepted back unchanged.
    EXPECT_EQ(s.pin->CheckMediaType(&mt), S_OK) << i;
  }
  CMediaType mt;
  // A position below the range is an error. A position past the end gives VFW_S_NO_MORE_ITEMS, a
  // success code that ends enumeration.
  EXPECT_EQ(s.pin->GetMediaType(-1, &mt), E_INVALIDARG);
  EXPECT_EQ(s.pin->GetMediaType(5, &mt), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(s.pin->CheckMediaType(nullptr), E_POINTER);

  s.pin->GetMediaType(1, &mt);
  // Only the offered shape passes. A negative biHeight (top-down rows), another width, or a YUY2
  // type of the right size are each refused with E_INVALIDARG.
  reinterpret_cast<VIDEOINFO*>(mt.pbFormat)->bmiHeader.biHeight = -960;
  EXPECT_EQ(s.pin->CheckMediaType(&mt), E_INVALIDARG) << "top-down";
  reinterpret_cast<VIDEOINFO*>(mt.pbFormat)->bmiHeader.biHeight = 960;
  reinterpret_cast<VIDEOINFO*>(mt.pbFormat)->bmiHeader.biWidth = 640;
  EXPECT_EQ(s.pin->CheckMediaType(&mt), E_INVALIDARG) << "another width";
  CMediaType yuy2 = vq::dshow::MakeVideoType(MEDIASUBTYPE_YUY2, 1280, 960, 0);
  EXPECT_EQ(s.pin->CheckMediaType(&yuy2), E_INVALIDARG);

  // An accepted type sets the depth used for filling. A refused one, whether 12 bits or a type
  // whose format block was reset, leaves the depth at 16 from the last accepted type.
  s.pin->GetMediaType(2, &mt);
  EXPECT_EQ(s.pin->SetMediaType(&mt), S_OK);
  EXPECT_EQ(s.pin->CurrentBitDepth(), 16);
  reinterpret_cast<VIDEOINFO*>(mt.pbFormat)->bmiHeader.biBitCount = 12;
  EXPECT_EQ(s.pin->SetMediaType(&mt), E_INVALIDARG);
  mt.ResetFormatBuffer();
  EXPECT_EQ(s.pin->SetMediaType(&mt), E_UNEXPECTED);
  EXPECT_EQ(s.pin->CurrentBitDepth(), 16);
}

TEST(RecordingPushSource, PicturesKeepTheirAspect) {
  auto same = [](RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; };
  // The picture is scaled by the smaller of the two ratios and centred. 1920 x 1080 scales by
  // 1280/1920 to 1280 x 720, leaving (960 - 720) / 2 = 120 rows above. 960 x 1280 scales by 0.75
  // to 720 wide, starting at (1280 - 720) / 2 = 280. 640 x 480 is scaled up to the whole frame.
  EXPECT_TRUE(same(FitPictureRect(1280, 960, 1600, 1200), RECT{0, 0, 1280, 960}));
  EXPECT_TRUE(same(FitPictureRect(1280, 960, 1920, 1080), RECT{0, 120, 1280, 840}));
  EXPECT_TRUE(same(FitPictureRect(1280, 960, 960, 1280), RECT{280, 0, 1000, 960}));
  EXPECT_TRUE(same(FitPictureRect(1280, 960, 640, 480), RECT{0, 0, 1280, 960}));
}

// Fills one sample at the type of `position` and returns it.
std::vector<BYTE> Fill(Source& s, int position, REFERENCE_TIME* start, REFERENCE_TIME* end, BYTE junk = 0x5A) {
  CMediaType mt;
  // The type is set before FillBuffer so the pin fills at this depth. The buffer is pre-filled
  // with junk so that any byte the pin leaves unwritten shows up in the checks.
  s.pin->GetMediaType(position, &mt);
  EXPECT_EQ(s.pin->SetMediaType(&mt), S_OK);
  auto* sample = new CMediaSample(long(mt.lSampleSize));
  BYTE* bits = nullptr;
  sample->GetPointer(&bits);
  std::memset(bits, junk, mt.lSampleSize);
  EXPECT_EQ(s.pin->FillBuffer(sample), S_OK);
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  EXPECT_EQ(sample->GetActualDataLength(), long(mt.lSampleSize));
  sample->GetTime(start, end);
  // bits points into the sample's own buffer, so the bytes are copied before Release drops the
  // test's reference.
  std::vector<BYTE> copy(bits, bits + mt.lSampleSize);
  sample->Release();
  return copy;
}

TEST(RecordingPushSource, SamplesAreStampedWhenTakenAndBlackWithoutAPicture) {
  vqplatform::ManualClockScope manual;
  Source s(64, 48, 10);
  // Frame length is in 100 ns units: 10,000,000 / 10 fps = 1,000,000.
  EXPECT_EQ(s.pin->FrameLength(), 1000000);
  vqtest::PicturePreview preview;
  s.pin->SetPreview(&preview);
  ASSERT_EQ(s.filter->Run(0), S_OK);  // the stream time starts; an unconnected pin does not stream
  // Taken 250 ms apart, later than the frame length: stamped when taken,
  // until the next frame's time.
  for (REFERENCE_TIME n = 0, ends[] = {1000000, 3000000, 6000000}; n < 3; ++n, vqplatform::Clock::Advance(250)) {
    REFERENCE_TIME start = -1, end = -1;
    auto bits = Fill(s, 0, &start, &end);
    // Each Advance(250) moves the manual clock 2,500,000 units, so the starts are 0, 2,500,000 and
    // 5,000,000. Each end is the next multiple of the frame length after its start: 1,000,000,
    // 3,000,000 and 6,000,000.
    EXPECT_EQ(start, n * 2500000);
    EXPECT_EQ(end, ends[n]);
    // No picture in the preview yet: black, not what the buffer held.
    EXPECT_TRUE(std::all_of(bits.begin(), bits.end(), [](BYTE b) { return b == 0; }));
  }
  // The preview is asked once per filled sample.
  EXPECT_EQ(preview.calls, 3);
  // With no preview set at all the sample is still black, and three advances of 250 ms put its
  // start at 7,500,000.
  s.pin->SetPreview(nullptr);
  REFERENCE_TIME start, end;
  auto bits = Fill(s, 1, &start, &end);
  EXPECT_EQ(start, 7500000);
  EXPECT_TRUE(std::all_of(bits.begin(), bits.end(), [](BYTE b) { return b == 0; }));

  Source seven(64, 48, 7);
  // 10,000,000 / 7 = 1,428,571.4, kept as the whole part.
  EXPECT_EQ(seven.pin->FrameLength(), 1428571);
}

TEST(RecordingPushSource, APictureIsLetterboxedAtTheAgreedDepth) {
  Source s(128, 96, 10);
  vqtest::PicturePreview preview;
  // 192 x 108: bars of 12 rows above and below at 128 x 96.
  preview.SetPicture(cv::Mat(108, 192, CV_8UC3, cv::Scalar(40, 160, 240)));
  s.pin->SetPreview(&preview);
  REFERENCE_TIME start, end;
  auto rgb24 = Fill(s, 1, &start, &end);
  // The stride is 128 * 3 = 384 bytes, a multiple of four, so rows carry no padding. The picture
  // covers rows 12 to 83 from the top, and row 84 is the first row of the lower bar.
  const size_t stride = 128 * 3;
  auto pixel = [&](int xFromLeft, int yFromTop) {
    const BYTE* p = rgb24.data() + size_t(95 - yFromTop) * stride + size_t(xFromLeft) * 3;  // bottom-up rows
    return cv::Vec3b(p[0], p[1], p[2]);
  };
  EXPECT_EQ(pixel(64, 5), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(pixel(64, 90), cv::Vec3b(0, 0, 0));
  // An RGB24 sample stores blue, green, red, the same order as the OpenCV scalar, so the bytes
  // compare directly.
  EXPECT_EQ(pixel(0, 12), cv::Vec3b(40, 160, 240));
  EXPECT_EQ(pixel(127, 83), cv::Vec3b(40, 160, 240));
  EXPECT_EQ(pixel(64, 84), cv::Vec3b(0, 0, 0));

  auto rgb32 = Fill(s, 0, &start, &end);
  // At RGB32 the stride is 128 * 4 = 512 and a pixel's first byte is blue: 0 in the bar and 40
  // inside the picture.
  EXPECT_EQ(rgb32[size_t(95 - 5) * 512 + 64 * 4], 0);
  EXPECT_EQ(rgb32[size_t(95 - 50) * 512 + 64 * 4], 40);

  // 565: red in the top five bits.
  auto rgb565 = Fill(s, 2, &start, &end);
  uint16_t middle;
  // The stride is 128 * 2 = 256, and row 48 from the bottom lies inside the picture. Each channel
  // is the 8-bit value cut to its width (240 >> 3 = 30, 160 >> 2 = 40, 40 >> 3 = 5), give or take
  // one for rounding.
  std::memcpy(&middle, rgb565.data() + size_t(48) * 256 + 64 * 2, 2);
  EXPECT_NEAR(middle >> 11, 240 >> 3, 1);
  EXPECT_NEAR((middle >> 5) & 0x3F, 160 >> 2, 1);
  EXPECT_NEAR(middle & 0x1F, 40 >> 3, 1);
}

}  // namespace
