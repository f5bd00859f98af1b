/*
 * `CSource` keeps its output pins in `m_paStreams` under `m_cStateLock`. `Run` starts the clock on
 * a change into running and starts a thread on each connected pin. `Stop` ends those threads
 * before the base class stops. Each `CSourceStream` registers itself with its filter when made and
 * unregisters when destroyed. The thread of a `CSourceStream` repeats `GetDeliveryBuffer`,
 * `FillBuffer` and `Deliver` until it is stopped or a step fails.
 */
#include "platform/dshow/SourceFilter.h"

#include <algorithm>

#include "platform/win/Threads.h"

// ---- CSource ----

CSource::CSource(const wchar_t* name, IUnknown*, REFCLSID clsid) : CBaseFilter(name, &m_cStateLock), clsid_(clsid) {}

CSource::~CSource() {
  // A pin's destructor removes it from the list.
  while (!m_paStreams.empty()) delete m_paStreams.back();
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return int(m_paStreams.size());
}

CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  return n >= 0 && n < int(m_paStreams.size()) ? m_paStreams[size_t(n)] : nullptr;
}

HRESULT CSource::AddPin(CSourceStream* pin) {
  if (!pin) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  m_paStreams.push_back(pin);
  return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  auto it = std::find(m_paStreams.begin(), m_paStreams.end(), pin);
  if (it == m_paStreams.end()) return S_FALSE;
  m_paStreams.erase(it);
  return S_OK;
}

HRESULT CSource::Run(REFERENCE_TIME start) {
  const bool starting = state_ != State_Running;
  HRESULT hr = CBaseFilter::Run(start);
  if (FAILED(hr)) return hr;
  if (starting) clock_.Run();
  // `GetPinCount` and `GetPin` each take the lock for their own call; the loop itself does not
  // hold it.
  for (int i = 0; i < GetPinCount(); ++i) {
    auto* pin = static_cast<CSourceStream*>(GetPin(i));
    // An unconnected pin gets no thread.
    if (pin->IsConnected()) pin->StartStreaming();
  }
  return S_OK;
}

HRESULT CSource::Stop() {
  // Not under the state lock: the streaming threads may need it while they end.
  for (int i = 0; i < GetPinCount(); ++i) static_cast<CSourceStream*>(GetPin(i))->StopStreaming();
  return CBaseFilter::Stop();
}

// ---- CSourceStream ----

CSourceStream::CSourceStream(const wchar_t*, HRESULT* result, CSource* filter, const wchar_t* pinName)
    : CBaseOutputPin(filter, filter->pStateLock(), pinName), m_pFilter(filter) {
  HRESULT hr = filter->AddPin(this);
  // `result` reports only whether registering with the filter succeeded.
  if (result) *result = hr;
}

CSourceStream::~CSourceStream() {
  // The thread is joined before the pin leaves the list, so no running stream is left without a
  // pin in the filter.
  StopStreaming();
  m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

void CSourceStream::StartStreaming() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = vqplatform::StartThread(&CSourceStream::Stream, this);
}

void CSourceStream::StopStreaming() {
  if (!thread_.joinable()) return;
  stop_ = true;
  // Decommitting makes a waiting `GetDeliveryBuffer` fail, which ends the loop before the join.
  if (allocator_) allocator_->Decommit();
  thread_.join();
}

void CSourceStream::Stream() {
  while (!stop_) {
    IMediaSample* sample = nullptr;
    // Failing to get a buffer, as after a decommit, ends the stream without an event.
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) break;
    HRESULT hr = FillBuffer(sample);
    if (hr == S_OK) {
      // A refusal downstream (a stopped or failing sink) ends the stream.
      if (Deliver(sample) != S_OK) hr = S_FALSE;
    } else if (FAILED(hr) && !stop_) {
      // Failures are reported only when no stop was asked for.
      m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    sample->Release();
    // `S_FALSE` from `FillBuffer`, a refused delivery, or a failure ends the thread.
    if (hr != S_OK) break;
  }
}
