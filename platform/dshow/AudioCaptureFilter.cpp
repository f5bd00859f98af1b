/*
 * Runs a capture filter with one output pin that streams 16-bit PCM from a sound device at the
 * rate and channel count fixed in `CAudioCaptureFilter`. `Run` opens the device stream and starts
 * a thread. The thread uses the filter's stream clock to pace its reads, taking one buffer of
 * `kBufferFrames` frames per `kBufferTime` and copying it into a sample on the pin. `Stop` halts
 * the clock, sets `stop_` and makes the pin inactive so that a blocked buffer wait returns, then
 * joins the thread. The pin accepts only the single PCM type from `CaptureType` and asks for four
 * buffers of exactly that size.
 */
#include "platform/dshow/AudioCaptureFilter.h"

#include <cstring>
#include <vector>

#include "platform/dshow/CaptureDevice.h"
#include "platform/win/Threads.h"

namespace {

CMediaType CaptureType() {
  return vq::dshow::MakePcmType(CAudioCaptureFilter::kRate, CAudioCaptureFilter::kChannels);
}

// Two bytes per `int16_t` sample, so 480 frames of 2 channels would take 480 * 2 * 2 = 1920 bytes.
constexpr long kBufferBytes = CAudioCaptureFilter::kBufferFrames * CAudioCaptureFilter::kChannels * 2;

}  // namespace

// ---- CAudioCapturePin ----

CAudioCapturePin::CAudioCapturePin(CAudioCaptureFilter* filter, CCritSec* lock)
    : CBaseOutputPin(filter, lock, L"Capture") {
  SetCategory(PIN_CATEGORY_CAPTURE);
}

HRESULT CAudioCapturePin::CheckMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  return *type == CaptureType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioCapturePin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (!type) return E_POINTER;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = CaptureType();
  return S_OK;
}

HRESULT CAudioCapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  props->cBuffers = 4;
  props->cbBuffer = kBufferBytes;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  // The allocator may grant less than asked for; `DeliverBuffer` always copies `kBufferBytes`, so
  // a smaller buffer fails the connection here.
  return actual.cbBuffer < kBufferBytes ? E_FAIL : S_OK;
}

// ---- CAudioCaptureFilter ----

CAudioCaptureFilter::CAudioCaptureFilter(std::shared_ptr<vq::dshow::SoundDevice> device)
    : CBaseFilter(L"Audio Capture", &lock_), device_(std::move(device)), pin_(this, &lock_) {}

// Joins the streaming thread before the pin and the device pointer are destroyed.
CAudioCaptureFilter::~CAudioCaptureFilter() { Stop(); }

CBasePin* CAudioCaptureFilter::GetPin(int n) { return n == 0 ? &pin_ : nullptr; }

HRESULT CAudioCaptureFilter::Run(REFERENCE_TIME start) {
  // A `Run` while the thread is still alive, as from a pause, changes only the base state; the
  // device is not reopened.
  if (thread_.joinable()) return CBaseFilter::Run(start);
  auto stream = device_->Open(kRate, kChannels);
  // If the device cannot be opened, this returns before the base state changes, so the filter
  // stays in its old state.
  if (!stream) return HRESULT_DEVICE_NOT_CONNECTED;
  HRESULT hr = CBaseFilter::Run(start);
  if (FAILED(hr)) return hr;
  clock_.Run();
  // Cleared before the thread starts, so the flag left by an earlier `Stop` does not end the new
  // thread at once.
  stop_ = false;
  thread_ = vqplatform::StartThread(&CAudioCaptureFilter::Stream, this, std::move(stream));
  return S_OK;
}

HRESULT CAudioCaptureFilter::Stop() {
  clock_.Stop();
  if (thread_.joinable()) {
    stop_ = true;
    pin_.Inactive();  // a wait for a free buffer ends
    thread_.join();
  }
  return CBaseFilter::Stop();
}

HRESULT CAudioCaptureFilter::DeliverBuffer(const int16_t* pcm, REFERENCE_TIME start) {
  IMediaSample* sample = nullptr;
  HRESULT hr = pin_.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* target = nullptr;
  sample->GetPointer(&target);
  // Safe to copy the full size only because `DecideBufferSize` refused any buffer smaller than
  // `kBufferBytes`.
  std::memcpy(target, pcm, kBufferBytes);
  sample->SetActualDataLength(kBufferBytes);
  // The stamps come from the buffer count, not from a measured time.
  REFERENCE_TIME end = start + kBufferTime;
  sample->SetTime(&start, &end);
  sample->SetSyncPoint(TRUE);
  hr = pin_.Deliver(sample);
  sample->Release();
  return hr;
}

void CAudioCaptureFilter::Stream(std::unique_ptr<vq::dshow::SoundStream> stream) {
  std::vector<int16_t> buffer(size_t(kBufferFrames) * kChannels);
  // `start` is the buffer index times `kBufferTime`. The thread waits until the clock passes the
  // end of that span. For the third buffer, `start` is 2*kBufferTime and the wait is until
  // 3*kBufferTime. A false return from the wait ends the stream.
  for (REFERENCE_TIME start = 0;; start += kBufferTime) {
    if (!clock_.WaitUntil(start + kBufferTime)) break;
    // `stop_` goes to `Read` so the read can give up. A failed read is reported as `EC_ERRORABORT`
    // only when no stop was asked for; during `Stop` it ends quietly.
    if (!stream->Read(buffer.data(), kBufferFrames, stop_)) {
      if (!stop_) NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
      break;
    }
    // A sink that stops or refuses ends the stream.
    if (pin_.IsConnected() && DeliverBuffer(buffer.data(), start) != S_OK) break;
  }
}
