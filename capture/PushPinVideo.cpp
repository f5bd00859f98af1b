/*
 * Implements the output pin of the recording source. It offers five RGB formats at a fixed size,
 * accepts only fixed-size RGB at that size, asks for one buffer of the agreed image size, and on
 * each FillBuffer draws the preview's composed picture into the sample. SetMediaType stores the
 * agreed format, and FillBuffer later copies its header from it. SetPreview and FillBuffer share
 * sharedState_, so the preview cannot change while a frame is being drawn. FitPictureRect decides
 * where the picture sits inside the sample.
 */
#include "capture/PushPinVideo.h"

#include <algorithm>
#include <cstring>

#include "capture/ShowVideoPro.h"
#include "platform/mfc/CImage.h"
#include "platform/win/GdiBlit.h"
#include "platform/win/GdiDc.h"
#include "platform/win/GdiDraw.h"
#include "platform/win/GdiObjects.h"

namespace {

// DirectShow reference time counts in 100-nanosecond units.
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

// The colour table GDI gives 8-bit copies of a true-colour bitmap, so the
// offered palette is the one the pixels use.
void FillDefaultPalette(VIDEOINFO* vi) {
  // A 1x1 bitmap compatible with the screen is enough to have GDI fill the colour table behind the
  // 8-bit header.
  HDC screen = GetDC(nullptr);
  HBITMAP probe = CreateCompatibleBitmap(screen, 1, 1);
  GetDIBits(screen, probe, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&vi->bmiHeader), DIB_RGB_COLORS);
  DeleteObject(probe);
  ReleaseDC(nullptr, screen);
}

bool IsRgbSubtype(REFGUID subtype) {
  return subtype == MEDIASUBTYPE_RGB8 || subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555 ||
         subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32;
}

}  // namespace

// Compares the aspect ratios. When the sample is wider than the picture, the height fills and the
// picture is centred horizontally; otherwise the width fills. Example: a 640x480 sample and a
// 1000x500 picture give 480/500=0.96, which is not below 0.64, so the width fills, half height =
// 500*640/1000/2 = 160, and the result is {0, 80, 640, 400}.
RECT FitPictureRect(int W, int H, int w, int h) {
  const float fw = float(w), fh = float(h);
  if (float(H) / fh < float(W) / fw) {
    const float half = fw * float(H) / fh / 2.0f;
    return RECT{LONG(float(W / 2) - half), 0, LONG(float(W / 2) + half), H};
  }
  const float half = fh * float(W) / fw / 2.0f;
  return RECT{0, LONG(float(H / 2) - half), W, LONG(float(H / 2) + half)};
}

CPushPinVideo::CPushPinVideo(HRESULT* result, CSource* filter, int width, int height, int fps)
    : CSourceStream(L"PushPinVideo", result, filter, L"Out"),
      frameLength_(fps > 0 ? kUnitsPerSecond / fps : kUnitsPerSecond),
      width_(width),
      height_(height) {}

void CPushPinVideo::SetPreview(CShowVideoPro* preview) {
  CAutoLock lock(&sharedState_);
  preview_ = preview;
}

HRESULT CPushPinVideo::Notify(IBaseFilter*, Quality) { return E_FAIL; }

HRESULT CPushPinVideo::GetMediaType(int position, CMediaType* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(m_pFilter->pStateLock());
  if (position < 0) return E_INVALIDARG;
  // Only positions 0 to 4 exist, one for each row of kTypes.
  if (position > 4) return VFW_S_NO_MORE_ITEMS;
  *type = CMediaType();
  auto* vi = reinterpret_cast<VIDEOINFO*>(type->AllocFormatBuffer(sizeof(VIDEOINFO)));
  if (!vi) return E_OUTOFMEMORY;
  std::memset(vi, 0, sizeof(VIDEOINFO));
  BITMAPINFOHEADER& bih = vi->bmiHeader;
  static constexpr struct {
    WORD bits;
    DWORD compression;
    DWORD masks[3];
  } kTypes[5] = {{32, BI_RGB, {}},
                 {24, BI_RGB, {}},
                 {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
                 {16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
                 {8, BI_RGB, {}}};
  const auto& t = kTypes[position];
  bih.biSize = sizeof(BITMAPINFOHEADER);
  // The header fields assigned after this call take the values set here, whatever GDI wrote into
  // them; the colour table is what is kept from it.
  if (t.bits == 8) {
    bih.biBitCount = 8;
    FillDefaultPalette(vi);
  }
  bih.biWidth = width_;
  // A positive height means bottom-up rows; CheckMediaType compares with the same positive height_
  // and so refuses top-down types.
  bih.biHeight = height_;
  bih.biPlanes = 1;
  bih.biBitCount = t.bits;
  bih.biCompression = t.compression;
  if (t.compression == BI_BITFIELDS) std::copy(t.masks, t.masks + 3, vi->TrueColorInfo.dwBitMasks);
  if (t.bits == 8) bih.biClrUsed = 256;
  // The size includes row padding: 640x480 at 24 bits is 921600 bytes.
  bih.biSizeImage = GetBitmapSize(&bih);
  const GUID subtype = GetBitmapSubtype(&bih);
  type->SetType(&MEDIATYPE_Video);
  type->SetFormatType(&FORMAT_VideoInfo);
  type->SetTemporalCompression(FALSE);
  type->SetSubtype(&subtype);
  type->SetSampleSize(bih.biSizeImage);
  return S_OK;
}

HRESULT CPushPinVideo::CheckMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  // Variable-size types are refused, and the subtype must be one of the RGB ones this pin can
  // offer.
  if (type->majortype != MEDIATYPE_Video || !type->bFixedSizeSamples || !IsRgbSubtype(type->subtype))
    return E_INVALIDARG;
  const VIDEOINFOHEADER* vih = vq::dshow::VideoInfo(*type);
  if (!vih || vih->bmiHeader.biWidth != width_ || vih->bmiHeader.biHeight != height_) return E_INVALIDARG;
  return S_OK;
}

HRESULT CPushPinVideo::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  if (!allocator || !props) return E_POINTER;
  CAutoLock lock(m_pFilter->pStateLock());
  const VIDEOINFOHEADER* vih = vq::dshow::VideoInfo(CurrentMediaType());
  if (!vih) return E_UNEXPECTED;
  // A single buffer holding one image; an allocator that grants less than that fails the
  // connection with E_FAIL.
  props->cBuffers = 1;
  props->cbBuffer = long(vih->bmiHeader.biSizeImage);
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CPushPinVideo::SetMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(m_pFilter->pStateLock());
  const VIDEOINFOHEADER* vih = vq::dshow::VideoInfo(*type);
  if (!vih) return E_UNEXPECTED;
  const WORD bits = vih->bmiHeader.biBitCount;
  // Only depths the pin can produce are accepted; mediaType_ is kept so that FillBuffer can read
  // the agreed header and masks.
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return E_INVALIDARG;
  HRESULT hr = CSourceStream::SetMediaType(type);
  if (FAILED(hr)) return hr;
  currentBitDepth_ = bits;
  mediaType_ = *type;
  return S_OK;
}

HRESULT CPushPinVideo::FillBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  CAutoLock lock(&sharedState_);
  // Taken before drawing, so the stamp marks when the picture was asked for, not when it was
  // finished.
  REFERENCE_TIME start = m_pFilter->StreamTime();
  BYTE* bits = nullptr;
  sample->GetPointer(&bits);
  // The agreed bitmap header, with room for masks or palette behind it.
  VIDEOINFO vi{};
  // At most sizeof(VIDEOINFO) is copied: a longer format block is cut short, and a shorter one
  // leaves the rest zero.
  std::memcpy(&vi, mediaType_.pbFormat, std::min<size_t>(mediaType_.cbFormat, sizeof(VIDEOINFO)));
  const int W = vi.bmiHeader.biWidth, H = vi.bmiHeader.biHeight;
  // Clamped to the sample buffer. When the buffer is smaller than the bitmap, the size check below
  // skips drawing and only the buffer is blacked.
  const long size = std::min<long>(long(GetBitmapSize(&vi.bmiHeader)), sample->GetSize());
  bool drawn = false;
  if (preview_) {
    CImage picture;
    preview_->GetImage(&picture);
    if (!picture.IsNull() && W > 0 && H > 0 && size == long(GetBitmapSize(&vi.bmiHeader))) {
      const RECT r = FitPictureRect(W, H, picture.GetWidth(), picture.GetHeight());
      HDC pictureDc = picture.GetDC();
      // The picture is drawn into a compatible bitmap first; GetDIBits then converts it to the
      // agreed depth and bottom-up layout.
      HDC memory = CreateCompatibleDC(pictureDc);
      HBITMAP bitmap = CreateCompatibleBitmap(pictureDc, W, H);
      HGDIOBJ old = SelectObject(memory, bitmap);
      // A fresh bitmap holds anything; the bars beside the picture are black.
      PatBlt(memory, 0, 0, W, H, BLACKNESS);
      // COLORONCOLOR drops rows and columns when shrinking instead of blending them.
      SetStretchBltMode(memory, COLORONCOLOR);
      StretchBlt(memory, r.left, r.top, r.right - r.left, r.bottom - r.top, pictureDc, 0, 0, picture.GetWidth(),
                 picture.GetHeight(), SRCCOPY);
      // The bitmap is deselected from the memory DC before GetDIBits reads it.
      SelectObject(memory, old);
      // Counts as drawn only when all H scan lines were copied.
      drawn = GetDIBits(memory, bitmap, 0, UINT(H), bits, reinterpret_cast<BITMAPINFO*>(&vi.bmiHeader),
                        DIB_RGB_COLORS) == H;
      DeleteObject(bitmap);
      DeleteDC(memory);
      picture.ReleaseDC();
    }
  }
  // No picture yet: a black frame rather than whatever the buffer held.
  if (!drawn) std::memset(bits, 0, size_t(std::max<long>(size, 0)));
  sample->SetActualDataLength(size);
  // Until the next frame's time: the writer asks for the next picture on
  // the frame rate's beat, whatever this one took.
  REFERENCE_TIME end = (start / frameLength_ + 1) * frameLength_;
  sample->SetTime(&start, &end);
  ++frameNumber_;
  // Every sample is a full uncompressed picture, so every one is marked as a sync point.
  sample->SetSyncPoint(TRUE);
  return S_OK;
}
