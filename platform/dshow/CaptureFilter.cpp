/*
 * Runs a camera capture filter. The capture pin offers the device's readable formats, or only the
 * one chosen through `IAMStreamConfig`. `Run` opens a stream in the current format and starts a
 * thread that reads frames with a short timeout. The thread stamps each frame with the clock and
 * copies it into a sample on the capture pin; when a still was requested, it also sends one copy
 * to the still pin. The control facets forward `IAMVideoProcAmp` and `IAMCameraControl` calls to
 * the device by kind and share the filter's reference count. `lock_` guards the format choice, and
 * `streamLock_` guards the `stream_` pointer that `StopStreaming` interrupts.
 */
#include "platform/dshow/CaptureFilter.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/dshow/FilterGraph.h"
#include "platform/win/Threads.h"

using vq::dshow::CaptureFormat;
using vq::dshow::ControlKind;
using vq::dshow::ControlState;

namespace {

// Bounds how long `ReadFrame` waits before it returns `S_FALSE` and the loop checks
// `stopRequested_` again.
constexpr DWORD kReadTimeoutMs = 50;
constexpr long kCaptureBuffers = 3;

// A page list for ISpecifyPropertyPages, in task memory the caller frees.
HRESULT ListPages(CAUUID* pages, std::initializer_list<GUID> ids) {
  if (!pages) return E_POINTER;
  pages->cElems = ULONG(ids.size());
  // The caller frees `pElems` with `CoTaskMemFree`.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * ids.size()));
  if (!pages->pElems) return E_OUTOFMEMORY;
  std::copy(ids.begin(), ids.end(), pages->pElems);
  return S_OK;
}

CMediaType TypeOf(const CaptureFormat& f) {
  return vq::dshow::MakeVideoType(f.subtype, f.width, f.height, f.frameInterval);
}

// Only subtype, width and height are compared. A type that differs only in frame interval or bit
// rate still matches the same format. A type without a video info header never matches.
bool SameFormat(const CaptureFormat& f, const AM_MEDIA_TYPE& mt) {
  const VIDEOINFOHEADER* vih = vq::dshow::VideoInfo(mt);
  return vih && mt.majortype == MEDIATYPE_Video && mt.subtype == f.subtype && vih->bmiHeader.biWidth == f.width &&
         vih->bmiHeader.biHeight == f.height;
}

// The largest sample of a format: its bitmap's image size (YUY2 exactly, MJPG at most).
long LargestFrame(const CaptureFormat& f) {
  const CMediaType type = TypeOf(f);
  return long(vq::dshow::VideoInfo(type)->bmiHeader.biSizeImage);
}

}  // namespace

// ---- CCapturePin ----

CCapturePin::CCapturePin(CCaptureFilter* filter, CCritSec* lock)
    : CBaseOutputPin(filter, lock, L"Capture"), owner_(filter) {
  SetCategory(PIN_CATEGORY_CAPTURE);
}

HRESULT CCapturePin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // The pin answers its own interfaces here and passes every other iid to the base pin.
  if (vq::dshow::OfferInterface<IAMStreamConfig>(iid, IID_IAMStreamConfig, this, out) ||
      vq::dshow::OfferInterface<ISpecifyPropertyPages>(iid, IID_ISpecifyPropertyPages, this, out))
    return S_OK;
  return CBaseOutputPin::QueryInterface(iid, out);
}

HRESULT CCapturePin::CheckMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  // Once a format has been set, only that format is accepted. Before then, any readable format of
  // the device is accepted.
  if (owner_->FormatWasSet()) return SameFormat(owner_->CurrentFormat(), *type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  for (const auto& f : owner_->Device().Formats())
    if (f.readable && SameFormat(f, *type)) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCapturePin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (!type) return E_POINTER;
  if (owner_->FormatWasSet()) {
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = TypeOf(owner_->CurrentFormat());
    return S_OK;
  }
  int n = 0;
  for (const auto& f : owner_->Device().Formats()) {
    if (!f.readable) continue;
    // `position` counts only readable formats. With formats [A readable, B unreadable, C
    // readable], position 1 yields C.
    if (n++ == position) {
      *type = TypeOf(f);
      return S_OK;
    }
  }
  return VFW_S_NO_MORE_ITEMS;
}

HRESULT CCapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  props->cBuffers = kCaptureBuffers;
  // The size comes from `CurrentFormat`, so a format set before connecting also sizes the buffers.
  props->cbBuffer = LargestFrame(owner_->CurrentFormat());
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(props, &actual);
}

HRESULT CCapturePin::SetFormat(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // The format changes only while the filter is stopped. A connected pin goes through
  // renegotiation; an unconnected pin only records the choice.
  if (!owner_->IsStopped()) return VFW_E_NOT_STOPPED;
  return IsConnected() ? owner_->ChangeConnectedFormat(*type) : owner_->SelectFormat(*type);
}

HRESULT CCapturePin::GetPages(CAUUID* pages) { return ListPages(pages, {CLSID_VideoStreamConfigPropertyPage}); }

HRESULT CCapturePin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  CMediaType mt = TypeOf(owner_->CurrentFormat());
  *type = CreateMediaType(&mt);
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCapturePin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = int(owner_->Device().Formats().size());
  *size = int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
  return S_OK;
}

HRESULT CCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (!type || !caps) return E_POINTER;
  *type = nullptr;
  auto formats = owner_->Device().Formats();
  // An index past the end returns `S_FALSE` with `*type` left null.
  if (index < 0 || index >= int(formats.size())) return S_FALSE;
  const CaptureFormat& f = formats[size_t(index)];
  if (!f.readable) return E_FAIL;
  CMediaType mt = TypeOf(f);
  VIDEO_STREAM_CONFIG_CAPS c{};
  c.guid = FORMAT_VideoInfo;
  // Each minimum equals its maximum, so a capability offers exactly one size, with no scaling or
  // cropping.
  c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = SIZE{f.width, f.height};
  c.CropGranularityX = c.CropGranularityY = c.CropAlignX = c.CropAlignY = 1;
  c.OutputGranularityX = c.OutputGranularityY = 1;
  c.MinFrameInterval = c.MaxFrameInterval = f.frameInterval;
  const VIDEOINFOHEADER* vih = vq::dshow::VideoInfo(mt);
  // The bit rate is masked to 31 bits so it never turns negative as a signed `LONG`.
  c.MinBitsPerSecond = c.MaxBitsPerSecond = LONG(vih->dwBitRate & 0x7FFFFFFF);
  std::memcpy(caps, &c, sizeof(c));
  *type = CreateMediaType(&mt);
  return *type ? S_OK : E_OUTOFMEMORY;
}

// ---- CStillPin ----

CStillPin::CStillPin(CCaptureFilter* filter, CCritSec* lock) : CBaseOutputPin(filter, lock, L"Still"), owner_(filter) {
  SetCategory(PIN_CATEGORY_STILL);
}

HRESULT CStillPin::CheckMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  // The still pin receives copies of the capture pin's frames, so it accepts only the current
  // format.
  return SameFormat(owner_->CurrentFormat(), *type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CStillPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = TypeOf(owner_->CurrentFormat());
  return S_OK;
}

HRESULT CStillPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  // One buffer is asked for, since a still is sent once per request.
  props->cBuffers = 1;
  props->cbBuffer = LargestFrame(owner_->CurrentFormat());
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(props, &actual);
}

// ---- control facets ----

template <class Itf, ControlKind Kind>
HRESULT CControlFacet<Itf, Kind>::QueryInterface(REFIID iid, void** out) {
  // A facet is not an object of its own. `QueryInterface`, `AddRef` and `Release` all go to the
  // filter, so a handed-out facet keeps the filter alive and can reach any of its interfaces.
  return owner_->QueryInterface(iid, out);
}
template <class Itf, ControlKind Kind>
ULONG CControlFacet<Itf, Kind>::AddRef() {
  return owner_->AddRef();
}
template <class Itf, ControlKind Kind>
ULONG CControlFacet<Itf, Kind>::Release() {
  return owner_->Release();
}

template <class Itf, ControlKind Kind>
HRESULT CControlFacet<Itf, Kind>::GetRange(long property, long* min, long* max, long* step, long* dflt, long* caps) {
  if (!min || !max || !step || !dflt || !caps) return E_POINTER;
  ControlState s{};
  // Reads the full control state and copies out the range fields; `Get` copies only the value and
  // the flags.
  HRESULT hr = owner_->Device().GetControl(Kind, property, &s);
  if (FAILED(hr)) return hr;
  *min = s.min;
  *max = s.max;
  *step = s.step;
  *dflt = s.dflt;
  *caps = s.caps;
  return S_OK;
}

template <class Itf, ControlKind Kind>
HRESULT CControlFacet<Itf, Kind>::Set(long property, long value, long flags) {
  return owner_->Device().SetControl(Kind, property, value, flags);
}

template <class Itf, ControlKind Kind>
HRESULT CControlFacet<Itf, Kind>::Get(long property, long* value, long* flags) {
  if (!value || !flags) return E_POINTER;
  ControlState s{};
  HRESULT hr = owner_->Device().GetControl(Kind, property, &s);
  if (FAILED(hr)) return hr;
  *value = s.value;
  *flags = s.flags;
  return S_OK;
}

// The member templates are defined in this file, so the two facet types the filter holds are
// instantiated here.
template class CControlFacet<IAMVideoProcAmp, ControlKind::VideoProcAmp>;
template class CControlFacet<IAMCameraControl, ControlKind::CameraControl>;

// ---- CCaptureFilter ----

CCaptureFilter::CCaptureFilter(std::shared_ptr<vq::dshow::CaptureDevice> device)
    : CBaseFilter(L"Video Capture", &lock_),
      device_(std::move(device)),
      capture_(this, &lock_),
      procAmp_(this),
      cameraControl_(this) {
  // The still pin exists only for devices that report one; `GetPinCount` and `GetPin` follow it.
  if (device_->HasStillPin()) still_ = std::make_unique<CStillPin>(this, &lock_);
}

CCaptureFilter::~CCaptureFilter() {
  // Leaves the device's listeners before the streaming thread is joined.
  device_->RemoveListener(this);
  StopStreaming();
}

HRESULT CCaptureFilter::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IAMVideoProcAmp) {
    *out = static_cast<IAMVideoProcAmp*>(&procAmp_);
    // This reference is balanced by a `Release` through the facet, which forwards to the filter.
    AddRef();
    return S_OK;
  }
  if (iid == IID_IAMCameraControl) {
    *out = static_cast<IAMCameraControl*>(&cameraControl_);
    AddRef();
    return S_OK;
  }
  if (vq::dshow::OfferInterface<IAMVideoControl>(iid, IID_IAMVideoControl, this, out) ||
      vq::dshow::OfferInterface<ISpecifyPropertyPages>(iid, IID_ISpecifyPropertyPages, this, out))
    return S_OK;
  return CBaseFilter::QueryInterface(iid, out);
}

int CCaptureFilter::GetPinCount() { return still_ ? 2 : 1; }

CBasePin* CCaptureFilter::GetPin(int n) {
  if (n == 0) return &capture_;
  if (n == 1) return still_.get();
  return nullptr;
}

CaptureFormat CCaptureFilter::CurrentFormat() {
  CAutoLock lock(&lock_);
  auto formats = device_->Formats();
  // With no formats at all, callers still get a value: a YUY2 format of zero size.
  if (formats.empty()) return CaptureFormat{MEDIASUBTYPE_YUY2, 0, 0, 0};
  // An index out of range, as when the device's list has shrunk, falls back to the first format.
  if (formatIndex_ < 0 || formatIndex_ >= int(formats.size())) return formats.front();
  return formats[size_t(formatIndex_)];
}

bool CCaptureFilter::FormatWasSet() {
  CAutoLock lock(&lock_);
  return formatSet_;
}

HRESULT CCaptureFilter::SelectFormat(const AM_MEDIA_TYPE& type) {
  CAutoLock lock(&lock_);
  auto formats = device_->Formats();
  for (size_t i = 0; i < formats.size(); ++i) {
    if (formats[i].readable && SameFormat(formats[i], type)) {
      formatIndex_ = int(i);
      formatSet_ = true;
      return S_OK;
    }
  }
  return VFW_E_INVALIDMEDIATYPE;
}

HRESULT CCaptureFilter::ChangeConnectedFormat(const AM_MEDIA_TYPE& type) {
  int previousIndex;
  bool previousSet;
  {
    CAutoLock lock(&lock_);
    previousIndex = formatIndex_;
    previousSet = formatSet_;
  }
  std::vector<IPin*> outputs{&capture_};
  // The still pin is renegotiated too, because it also takes the current format.
  if (still_) outputs.push_back(still_.get());
  return vq::dshow::RenegotiateDownstream(
      graph_, outputs, [&] { return SelectFormat(type); },
      [&] {
        CAutoLock lock(&lock_);
        formatIndex_ = previousIndex;
        formatSet_ = previousSet;
      });
}

HRESULT CCaptureFilter::GetPages(CAUUID* pages) {
  return ListPages(pages, {CLSID_VideoProcAmpPropertyPage, CLSID_CameraControlPropertyPage});
}

HRESULT CCaptureFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  HRESULT hr = CBaseFilter::JoinFilterGraph(graph, name);
  // Removing first and adding only when a graph is given means a second join does not register
  // twice, and leaving the graph (null graph) unregisters the filter.
  device_->RemoveListener(this);
  if (graph) device_->AddListener(this);
  return hr;
}

HRESULT CCaptureFilter::Stop() {
  StopStreaming();
  return CBaseFilter::Stop();
}

HRESULT CCaptureFilter::Pause() {
  // Frames are pushed only while the filter runs, so a pause also ends the thread.
  StopStreaming();
  return CBaseFilter::Pause();
}

HRESULT CCaptureFilter::Run(REFERENCE_TIME start) {
  if (!device_->IsPresent()) return HRESULT_DEVICE_NOT_CONNECTED;
  // The clock restarts only on a change into running; a `Run` while already running keeps the
  // stream time.
  const bool starting = state_ != State_Running;
  HRESULT hr = CBaseFilter::Run(start);
  if (FAILED(hr)) return hr;
  if (starting) clock_.Run();
  // A camera that another program holds cannot run; the graph stops again.
  return StartStreaming();
}

HRESULT CCaptureFilter::StartStreaming() {
  // Already streaming: nothing to do.
  if (thread_.joinable()) return S_OK;
  HRESULT hr = S_OK;
  CaptureFormat format = CurrentFormat();
  auto stream = device_->OpenStream(format, &hr);
  // `OpenStream` may fail without setting `hr`, so `E_FAIL` makes sure a failure is returned.
  if (!stream) return FAILED(hr) ? hr : E_FAIL;
  {
    std::lock_guard lock(streamLock_);
    // The thread owns the stream. The raw pointer is published under `streamLock_` only so
    // `StopStreaming` can interrupt a blocked read.
    stream_ = stream.get();
  }
  stopRequested_ = false;
  thread_ = vqplatform::StartThread(&CCaptureFilter::Stream, this, std::move(stream), format);
  return S_OK;
}

void CCaptureFilter::StopStreaming() {
  if (!thread_.joinable()) return;
  // The flag makes the loop exit instead of retrying, and `Interrupt` wakes a read that is
  // blocked.
  stopRequested_ = true;
  {
    std::lock_guard lock(streamLock_);
    if (stream_) stream_->Interrupt();
  }
  thread_.join();
}

HRESULT CCaptureFilter::DeliverCopy(CBaseOutputPin* pin, const BYTE* data, long length, REFERENCE_TIME start,
                                    REFERENCE_TIME end) {
  IMediaSample* sample = nullptr;
  HRESULT hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* target = nullptr;
  sample->GetPointer(&target);
  // A frame larger than the sample is refused, and the sample is released so it is not leaked.
  if (sample->GetSize() < length) {
    sample->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  std::memcpy(target, data, size_t(length));
  sample->SetActualDataLength(length);
  sample->SetTime(&start, &end);
  sample->SetSyncPoint(TRUE);
  hr = pin->Deliver(sample);
  sample->Release();
  return hr;
}

void CCaptureFilter::Stream(std::unique_ptr<vq::dshow::CaptureStream> stream, CaptureFormat format) {
  // The buffer is sized for the largest frame; a compressed frame comes back shorter, in `length`.
  std::vector<BYTE> frame(size_t(LargestFrame(format)));
  // A zero interval becomes 1, so each sample's end stays after its start.
  const REFERENCE_TIME interval = format.frameInterval > 0 ? format.frameInterval : 1;
  HRESULT failure = S_OK;
  while (!stopRequested_) {
    long length = 0;
    HRESULT hr = stream->ReadFrame(frame.data(), long(frame.size()), &length, kReadTimeoutMs);
    if (hr == S_FALSE) continue;
    if (FAILED(hr)) {
      failure = hr;
      break;
    }
    // When it was read, not its count times the interval: a camera that
    // slows down in a dim room gives later frames.
    const REFERENCE_TIME start = clock_.Now(), end = start + interval;
    // When the still pin is not connected, `exchange` is never evaluated, so the request stays
    // pending until a still can be delivered. The still delivery result does not end the stream.
    if (still_ && still_->IsConnected() && stillRequested_.exchange(false))
      DeliverCopy(still_.get(), frame.data(), length, start, end);
    if (capture_.IsConnected()) {
      hr = DeliverCopy(&capture_, frame.data(), length, start, end);
      // `VFW_E_WRONG_STATE` and `VFW_E_NOT_COMMITTED` are skipped, and reading continues. Any
      // other delivery failure ends the stream and is reported.
      if (FAILED(hr) && hr != VFW_E_WRONG_STATE && hr != VFW_E_NOT_COMMITTED) {
        failure = hr;
        break;
      }
    }
  }
  {
    std::lock_guard lock(streamLock_);
    // The pointer is cleared under the lock before the stream is destroyed, so `StopStreaming`
    // never interrupts a freed stream.
    stream_ = nullptr;
  }
  stream.reset();
  // A lost camera has already been reported by DeviceLost.
  if (FAILED(failure) && device_->IsPresent()) NotifyEvent(EC_ERRORABORT, failure, 0);
}

void CCaptureFilter::RaiseDeviceEvent(LONG_PTR back) {
  // The filter's `IUnknown` goes as the event parameter with a reference of its own. If
  // `NotifyEvent` fails, that reference is dropped. The second parameter is 0 for a lost device
  // and 1 for one that came back.
  IUnknown* self = static_cast<IBaseFilter*>(this);
  self->AddRef();
  if (!NotifyEvent(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(self), back)) self->Release();
}

void CCaptureFilter::DeviceLost() { RaiseDeviceEvent(0); }
void CCaptureFilter::DeviceBack() { RaiseDeviceEvent(1); }
// The streaming thread takes this request with the next frame it reads.
void CCaptureFilter::StillButtonPressed() { stillRequested_ = true; }

HRESULT CCaptureFilter::GetCaps(IPin* pin, long* caps) {
  if (!pin || !caps) return E_POINTER;
  *caps = (still_ && pin == static_cast<IPin*>(still_.get()))
              ? long(VideoControlFlag_Trigger | VideoControlFlag_ExternalTriggerEnable)
              : 0;
  return S_OK;
}

HRESULT CCaptureFilter::SetMode(IPin* pin, long mode) {
  if (!pin) return E_POINTER;
  if (!still_ || pin != static_cast<IPin*>(still_.get())) return E_INVALIDARG;
  // Only the trigger bit is acted on, and it requests one still.
  if (mode & VideoControlFlag_Trigger) stillRequested_ = true;
  return S_OK;
}

HRESULT CCaptureFilter::GetMode(IPin* pin, long* mode) {
  if (!pin || !mode) return E_POINTER;
  *mode = 0;
  return S_OK;
}
