/*
 * Simulates cameras: each VirtualCamera builds its format list and control table from a config,
 * renders frames on demand from its content and caches the encoded payloads. A VirtualStream paces
 * reads on the platform clock, asks the camera for the payload of the frame due and can be woken
 * by the camera when it is unplugged or told to fail. Test hooks unplug, replug, mark busy, inject
 * transfer errors and press the snapshot button, notifying listeners and broadcasting
 * device-change messages. A process-wide registry combines cameras parsed from the
 * VQ_VIRTUAL_CAMERA variable, re-read on each enumeration, with those plugged in by code, and
 * hands them to the capture-device provider.
 */
#include "platform/dshow/VirtualCamera.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sstream>
#include <utility>

#include "platform/dshow/FrameConversion.h"
#include "platform/dshow/Interfaces.h"
#include "platform/dshow/WindowBridge.h"
#include "platform/win/Clock.h"
#include "platform/win/FileMapping.h"
#include "platform/win/Singletons.h"
#include "platform/win/Sync.h"
#include "platform/win/VirtualCameraIds.h"

namespace vq::dshow {

namespace {

constexpr int kMjpgQuality = 85;
constexpr HRESULT HRESULT_TRANSFER_FAILED = HRESULT(0x8007001FL);  // a device attached to the system is not functioning

// The current value starts at the default.
ControlState Control(long property, long min, long max, long step, long dflt, long caps, long flags) {
  return ControlState{property, min, max, step, dflt, caps, dflt, flags};
}

// Lower-cases for the device path, so "ABCD" and "abcd" ids give the same path.
std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = wchar_t(std::towlower(c));
  return s;
}

// Each byte becomes one wide character unchanged, which keeps ASCII text intact.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Shared by all cameras, so each one without a configured instance gets a distinct number.
std::atomic<unsigned> nextInstance{1};

}  // namespace

std::wstring VirtualVendorId() { return Widen(vq::kVirtualCameraVendorId); }
std::wstring VirtualDocumentProductId() { return Widen(vq::kVirtualDocumentCameraProductId); }
std::wstring VirtualPortraitProductId() { return Widen(vq::kVirtualPortraitCameraProductId); }

// Only white balance offers automatic mode, and it starts automatic; the rest are manual only.
std::vector<ControlState> VirtualCameraConfig::DefaultProcAmp() {
  const long manual = VideoProcAmp_Flags_Manual, both = VideoProcAmp_Flags_Auto | VideoProcAmp_Flags_Manual;
  return {Control(VideoProcAmp_Brightness, -64, 64, 1, 0, manual, manual),
          Control(VideoProcAmp_Contrast, 0, 100, 1, 32, manual, manual),
          Control(VideoProcAmp_Saturation, 0, 100, 1, 64, manual, manual),
          Control(VideoProcAmp_Sharpness, 0, 7, 1, 3, manual, manual),
          Control(VideoProcAmp_Gamma, 72, 500, 1, 100, manual, manual),
          Control(VideoProcAmp_WhiteBalance, 2800, 6500, 10, 4600, both, VideoProcAmp_Flags_Auto),
          Control(VideoProcAmp_BacklightCompensation, 0, 2, 1, 1, manual, manual),
          Control(VideoProcAmp_Gain, 0, 100, 1, 0, manual, manual)};
}

// Both start automatic, so ExposureSteps reports 0 until exposure is set manually; the exposure
// range -13..-1 is in log2 seconds.
std::vector<ControlState> VirtualCameraConfig::DefaultCameraControl() {
  const long both = CameraControl_Flags_Auto | CameraControl_Flags_Manual;
  return {Control(CameraControl_Exposure, -13, -1, 1, -6, both, CameraControl_Flags_Auto),
          Control(CameraControl_Focus, 0, 250, 5, 100, both, CameraControl_Flags_Auto)};
}

VirtualCameraConfig VirtualCameraConfig::Document() { return VirtualCameraConfig{}; }

// Differs from the document camera only in product id, name and sizes.
VirtualCameraConfig VirtualCameraConfig::Portrait() {
  VirtualCameraConfig c;
  c.productId = VirtualPortraitProductId();
  c.friendlyName = L"Virtual Portrait Camera";
  c.sizes = {{640, 480}, {1280, 960}};
  return c;
}

// ---- streaming ----

// Paced on the system's one time source, so a test that runs the clock by
// hand gets frames, and scripted scenes, as it advances time.
class VirtualStream : public CaptureStream {
 public:
  // intervalMs_ turns 100-ns units into ms, e.g. 333333 gives 33.3333; without an interval 15
  // frames per second (66.667 ms) are used. Frame 0 is due at construction, and registering with
  // the camera lets WakeStreams reach this stream.
  VirtualStream(VirtualCamera& camera, CaptureFormat format)
      : camera_(camera),
        format_(format),
        intervalMs_(format.frameInterval > 0 ? double(format.frameInterval) / 10000.0 : 1000.0 / 15.0),
        startMs_(vqplatform::Clock::NowMs()),
        wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    camera_.AddStream(this);
  }
  ~VirtualStream() override {
    // Unregistering first, under the camera's lock, keeps WakeStreams from signalling wake_ after
    // it is closed.
    camera_.RemoveStream(this);
    CloseHandle(wake_);
  }

  HRESULT ReadFrame(BYTE* buffer, long capacity, long* length, DWORD timeoutMs) override {
    if (!buffer || !length) return E_POINTER;
    // Frame n is due n intervals after the start, rounded to ms: at 66.667 ms, frame 3 is due at
    // 200 ms.
    const uint64_t due = startMs_ + uint64_t(std::llround(double(frame_) * intervalMs_));
    uint64_t now = vqplatform::Clock::NowMs();
    // The wait ends at the due time, the timeout or an Interrupt; unplugging or injecting errors
    // wakes it through WakeStreams.
    if (now < due && camera_.present_) WaitForSingleObject(wake_, DWORD(std::min<uint64_t>(due - now, timeoutMs)));
    if (!camera_.present_) return HRESULT_DEVICE_NOT_CONNECTED;
    if (camera_.transferErrors_) return HRESULT_TRANSFER_FAILED;
    now = vqplatform::Clock::NowMs();
    // Woken or timed out before the frame is due: no frame this time, and frame_ stays.
    if (now < due) return S_FALSE;
    // A late reader gets the newest frame; the ones it missed are dropped, as a camera drops them.
    frame_ = std::max(frame_, static_cast<long long>(double(now - startMs_) / intervalMs_));
    // Example: at 66.667 ms with 450 ms elapsed, frame_ jumps to 6 and the picture is the one at
    // 0.4 s.
    const double seconds = double(frame_) * intervalMs_ / 1000.0;
    // The payload is shared with the camera's cache and only read here.
    auto payload = camera_.Payload(camera_.Frames().KeyAt(seconds), format_);
    if (!payload || payload->empty()) return E_FAIL;
    if (long(payload->size()) > capacity) return VFW_E_BUFFER_OVERFLOW;
    std::memcpy(buffer, payload->data(), payload->size());
    *length = long(payload->size());
    // Publishes the stream time to the shared clock word, when one is mapped.
    camera_.ShowStreamTime(seconds);
    ++frame_;
    return S_OK;
  }

  // wake_ is auto-reset, so one Interrupt releases one wait.
  void Interrupt() override { SetEvent(wake_); }

 private:
  VirtualCamera& camera_;
  CaptureFormat format_;
  double intervalMs_;
  uint64_t startMs_;
  HANDLE wake_;
  long long frame_ = 0;
};

// ---- VirtualCamera ----

VirtualCamera::VirtualCamera(VirtualCameraConfig config) : config_(std::move(config)), frames_(config_.content) {
  // Without a configured instance, one is taken from the process-wide counter and written as eight
  // hex digits.
  if (config_.instance.empty()) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%08x", 0x56510000u + nextInstance++);
    config_.instance = text;
  }
  // Same layout as V4l2DevicePath, with lower-cased ids and interface 00.
  path_ = L"\\\\?\\usb#vid_" + Lower(config_.vendorId) + L"&pid_" + Lower(config_.productId) + L"&mi_00#6&" +
          Lower(config_.instance) + L"&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
  // 30 fps gives 333333.8, stored as 333333; a zero or negative rate uses 666667.
  const REFERENCE_TIME interval =
      config_.framesPerSecond > 0 ? REFERENCE_TIME(10000000.0 / config_.framesPerSecond + 0.5) : 666667;
  auto add = [&](REFGUID subtype) {
    for (const auto& s : config_.sizes) formats_.push_back(CaptureFormat{subtype, s.width, s.height, interval});
  };
  // Every size is listed once per enabled subtype; mjpgFirst decides whether the MJPEG block
  // precedes the YUY2 one.
  if (config_.mjpgFirst && config_.mjpg) add(MEDIASUBTYPE_MJPG);
  if (config_.yuy2) add(MEDIASUBTYPE_YUY2);
  if (!config_.mjpgFirst && config_.mjpg) add(MEDIASUBTYPE_MJPG);
  // An out-of-range index marks nothing.
  if (config_.unreadableFormat >= 0 && config_.unreadableFormat < int(formats_.size()))
    formats_[size_t(config_.unreadableFormat)].readable = false;
  // The object behind the mapping's name, made without a handle: the camera
  // may outlive the layer's handle table.
  if (!config_.clockMapping.empty()) clockObject_ = vqplatform::SharedMemoryName(config_.clockMapping.c_str());
  // Creates or opens the shared object, sizes it to one int64 and maps it; the descriptor is
  // closed once mapped, since the mapping stays valid without it. Any failure leaves clockTime_
  // null.
  const int fd = clockObject_.empty() ? -1 : shm_open(clockObject_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  void* view = fd >= 0 && ftruncate(fd, sizeof(int64_t)) == 0
                   ? mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                   : MAP_FAILED;
  if (view != MAP_FAILED) clockTime_ = static_cast<int64_t*>(view);
  if (fd >= 0) close(fd);
}

VirtualCamera::~VirtualCamera() {
  if (clockTime_) munmap(clockTime_, sizeof(int64_t));
  // Removes the name so it can no longer be opened; mappings made earlier stay valid.
  if (!clockObject_.empty()) shm_unlink(clockObject_.c_str());
}

void VirtualCamera::ShowStreamTime(double seconds) {
  // Milliseconds, rounded and stored atomically: 0.4 s stores 400.
  if (clockTime_) std::atomic_ref<int64_t>(*clockTime_).store(std::llround(seconds * 1000.0));
}

// Any kind other than VideoProcAmp selects the camera-control list.
std::vector<ControlState>* VirtualCamera::Controls(ControlKind kind) {
  return kind == ControlKind::VideoProcAmp ? &config_.procAmp : &config_.cameraControl;
}

HRESULT VirtualCamera::GetControl(ControlKind kind, long property, ControlState* state) {
  if (!state) return E_POINTER;
  std::lock_guard lock(lock_);
  for (const auto& c : *Controls(kind)) {
    if (c.property == property) {
      *state = c;
      return S_OK;
    }
  }
  return E_PROP_ID_UNSUPPORTED_VALUE;
}

// Flag bit 1 is automatic and 2 manual. An automatic request keeps the stored value; a manual one
// needs the manual bit and a value within [min, max], else E_INVALIDARG.
HRESULT VirtualCamera::SetControl(ControlKind kind, long property, long value, long flags) {
  std::lock_guard lock(lock_);
  for (auto& c : *Controls(kind)) {
    if (c.property != property) continue;
    const long autoFlag = 1, manualFlag = 2;
    if (flags & autoFlag) {
      if (!(c.caps & autoFlag)) return E_INVALIDARG;
      c.flags = autoFlag;
      return S_OK;
    }
    if (!(flags & manualFlag) || value < c.min || value > c.max) return E_INVALIDARG;
    c.value = value;
    c.flags = manualFlag;
    return S_OK;
  }
  return E_PROP_ID_UNSUPPORTED_VALUE;
}

// Opening a stream does not mark the camera busy, only SetBusy does, so several streams may run at
// once. The format is recorded for LastStreamFormat.
std::unique_ptr<CaptureStream> VirtualCamera::OpenStream(const CaptureFormat& format, HRESULT* result) {
  if (!present_) {
    if (result) *result = HRESULT_DEVICE_NOT_CONNECTED;
    return nullptr;
  }
  if (busy_) {
    if (result) *result = HRESULT_DEVICE_BUSY;
    return nullptr;
  }
  if (result) *result = S_OK;
  {
    std::lock_guard lock(lock_);
    streamed_ = true;
    lastFormat_ = format;
  }
  return std::make_unique<VirtualStream>(*this, format);
}

// False until a stream was opened; format may be null to only ask.
bool VirtualCamera::LastStreamFormat(CaptureFormat* format) {
  std::lock_guard lock(lock_);
  if (streamed_ && format) *format = lastFormat_;
  return streamed_;
}

// Exposure is log2 seconds: a manual value one above the default lets in
// twice the light. Automatic exposure keeps the picture as it is.
int VirtualCamera::ExposureSteps() const {
  for (const auto& c : config_.cameraControl)
    if (c.property == CameraControl_Exposure && (c.flags & CameraControl_Flags_Manual)) return int(c.value - c.dflt);
  return 0;
}

// Cached by frame key, size, subtype and exposure steps. Rendering and encoding run outside lock_,
// so two readers may build the same payload and the later one is stored.
std::shared_ptr<const std::vector<BYTE>> VirtualCamera::Payload(long long key, const CaptureFormat& format) {
  const bool mjpg = format.subtype == MEDIASUBTYPE_MJPG;
  std::tuple<long long, int, int, bool, int> id;
  {
    std::lock_guard lock(lock_);
    id = std::make_tuple(key, format.width, format.height, mjpg, ExposureSteps());
    auto it = payloads_.find(id);
    if (it != payloads_.end()) return it->second;
  }
  auto picture = frames_.Picture(key, cv::Size(format.width, format.height));
  cv::Mat exposed;  // never the shared picture itself
  // Pixels are scaled by 2^steps, e.g. -1 halves them; convertTo saturates values past the type's
  // range.
  if (const int steps = std::get<4>(id)) picture->convertTo(exposed, -1, std::ldexp(1.0, steps));
  else exposed = *picture;
  auto payload = std::make_shared<const std::vector<BYTE>>(mjpg ? BgrToMjpg(exposed, kMjpgQuality)
                                                                : BgrToYuy2(exposed));
  std::lock_guard lock(lock_);
  // At 32 entries the whole cache is dropped, not just the oldest entry.
  if (payloads_.size() >= 32) payloads_.clear();
  payloads_[id] = payload;
  return payload;
}

void VirtualCamera::AddStream(CaptureStream* stream) {
  std::lock_guard lock(lock_);
  streams_.push_back(stream);
}

void VirtualCamera::RemoveStream(CaptureStream* stream) {
  std::lock_guard lock(lock_);
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

// Interrupt runs under lock_, which RemoveStream also takes, so a stream cannot be destroyed
// during the call.
void VirtualCamera::WakeStreams() {
  std::lock_guard lock(lock_);
  for (auto* s : streams_) s->Interrupt();
}

// Only the call that turns presence off acts: waiting streams are woken so they return
// HRESULT_DEVICE_NOT_CONNECTED, then listeners and top-level windows are told.
void VirtualCamera::Unplug() {
  if (!present_.exchange(false)) return;
  WakeStreams();
  NotifyListeners([](CaptureDeviceListener* l) { l->DeviceLost(); });
  BroadcastToTopLevelWindows(kWmDeviceChange, kDbtDeviceRemoveComplete, 0);
}

void VirtualCamera::Replug() {
  // Acts only when the camera was absent; open streams deliver frames again from their next read.
  if (present_.exchange(true)) return;
  NotifyListeners([](CaptureDeviceListener* l) { l->DeviceBack(); });
  BroadcastToTopLevelWindows(kWmDeviceChange, kDbtDeviceArrival, 0);
}

// Affects only later OpenStream calls; open streams keep running.
void VirtualCamera::SetBusy(bool on) { busy_ = on; }

void VirtualCamera::SetTransferErrors(bool on) {
  // Streams are woken so a waiting read reports the error at once.
  transferErrors_ = on;
  WakeStreams();
}

void VirtualCamera::PressSnapshotButton() {
  // Ignored while unplugged.
  if (!present_) return;
  NotifyListeners([](CaptureDeviceListener* l) { l->StillButtonPressed(); });
}

// ---- the list of virtual cameras ----

namespace {

// plugged holds cameras from PlugInVirtualCamera; fromEnv and fromEnvEntries are parallel lists
// built from the variable, and envValue is the text they were built from.
struct Registry {
  std::mutex lock;
  std::vector<std::shared_ptr<VirtualCamera>> plugged;
  std::string envValue;
  std::vector<std::shared_ptr<VirtualCamera>> fromEnv;
  std::vector<std::string> fromEnvEntries;  // the list entry of each camera
};

Registry& TheRegistry() {
  // One registry for the whole process, made on first use.
  static auto* r = vqplatform::MakeSingleton<Registry>();
  return *r;
}

// Follows a changed list: a camera whose entry stays keeps running, one
// whose entry went is returned to be unplugged (outside the registry's lock).
std::vector<std::shared_ptr<VirtualCamera>> SyncWithEnvironment(Registry& r) {
  // Unchanged text changes nothing. Otherwise each non-empty entry reuses an old camera with
  // identical entry text, each old camera at most once, or is built from its parsed config, and
  // old cameras left unmatched are returned. Example: going from "document;portrait" to "portrait"
  // keeps the portrait camera and returns the document one.
  const char* value = std::getenv("VQ_VIRTUAL_CAMERA");
  std::string text = value ? value : "";
  if (text == r.envValue) return {};
  r.envValue = text;
  std::vector<std::shared_ptr<VirtualCamera>> old;
  std::vector<std::string> oldEntries;
  old.swap(r.fromEnv);
  oldEntries.swap(r.fromEnvEntries);
  std::vector<VirtualCameraConfig> configs;
  // A list that fails to parse leaves no environment cameras, so every old one is returned.
  if (ParseVirtualCameraList(text, &configs)) {
    std::stringstream entries(text);
    std::string entry;
    size_t next = 0;
    // Empty entries are skipped here as in ParseVirtualCameraList, which keeps next aligned with
    // configs.
    while (std::getline(entries, entry, ';') && next < configs.size()) {
      if (entry.empty()) continue;
      std::shared_ptr<VirtualCamera> camera;
      for (size_t i = 0; i < old.size() && !camera; ++i)
        if (old[i] && oldEntries[i] == entry) camera = std::exchange(old[i], nullptr);
      if (!camera) camera = std::make_shared<VirtualCamera>(std::move(configs[next]));
      ++next;
      r.fromEnv.push_back(camera);
      r.fromEnvEntries.push_back(entry);
    }
  }
  std::erase(old, nullptr);
  return old;
}

bool ParseCamera(const std::string& entry, VirtualCameraConfig* out) {
  // Shorthand words pick the preset configs; anything else is a comma-separated key=value list
  // applied over the document defaults.
  if (entry == "document" || entry == "1" || entry == "on" || entry == "yes" || entry == "true") {
    *out = VirtualCameraConfig::Document();
    return true;
  }
  if (entry == "portrait") {
    *out = VirtualCameraConfig::Portrait();
    return true;
  }
  VirtualCameraConfig c;
  std::stringstream items(entry);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    auto eq = item.find('=');
    // An item without '=' or with an unknown key fails the whole entry.
    if (eq == std::string::npos) return false;
    std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    if (key == "vid") {
      c.vendorId = Widen(value);
    } else if (key == "pid") {
      c.productId = Widen(value);
    } else if (key == "name") {
      c.friendlyName = Widen(value);
    } else if (key == "instance") {
      c.instance = Widen(value);
    } else if (key == "fps") {
      c.framesPerSecond = std::atof(value.c_str());
      // atof yields 0 for text that is not a number, so that is rejected too.
      if (c.framesPerSecond <= 0) return false;
    } else if (key == "still") {
      // Any value but "0" turns the still pin on.
      c.stillPin = value != "0";
    } else if (key == "sizes") {
      c.sizes.clear();
      std::stringstream sizes(value);
      std::string s;
      while (std::getline(sizes, s, '+')) {
        int w = 0, h = 0;
        // Sizes are WxH joined by '+', e.g. "640x480+1280x960"; each side must be positive and the
        // width even.
        if (std::sscanf(s.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w % 2) return false;
        c.sizes.emplace_back(w, h);
      }
    } else if (key == "folder") {
      c.content.kind = VirtualContent::Kind::Folder;
      c.content.folder = value;
    } else if (key == "script") {
      // Only the demo script is known.
      if (value != "demo") return false;
      vqscene::Scene look = vqscene::EmptyDesk(cv::Size(1280, 960));
      auto script = std::make_shared<vqscene::SceneScript>(look, 7);
      // The second sheet rests a while before the desk comes round again.
      script->ClearDesk(2).HandPasses(2).LaySheet(3).Wait(4).LaySheet(3).Wait(30);
      c.content.kind = VirtualContent::Kind::Script;
      c.content.script = script;
    } else if (key == "clock") {
      c.clockMapping = Widen(value);
    } else {
      return false;
    }
  }
  *out = std::move(c);
  return true;
}

}  // namespace

// Empty text or an off word is a valid empty list; one bad entry empties the output and fails the
// whole list.
bool ParseVirtualCameraList(const std::string& text, std::vector<VirtualCameraConfig>* out) {
  out->clear();
  if (text.empty() || text == "0" || text == "off" || text == "no" || text == "false") return true;
  std::stringstream cameras(text);
  std::string entry;
  while (std::getline(cameras, entry, ';')) {
    if (entry.empty()) continue;
    VirtualCameraConfig c;
    if (!ParseCamera(entry, &c)) {
      out->clear();
      return false;
    }
    out->push_back(std::move(c));
  }
  return true;
}

std::shared_ptr<VirtualCamera> PlugInVirtualCamera(VirtualCameraConfig config) {
  auto camera = std::make_shared<VirtualCamera>(std::move(config));
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    r.plugged.push_back(camera);
  }
  // The arrival broadcast goes out after the registry lock is released.
  BroadcastToTopLevelWindows(kWmDeviceChange, kDbtDeviceArrival, 0);
  return camera;
}

// Removes only cameras plugged in by code; environment cameras follow the variable. Unplug runs
// outside the lock.
void RemoveVirtualCameras() {
  std::vector<std::shared_ptr<VirtualCamera>> removed;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    removed.swap(r.plugged);
  }
  for (auto& c : removed) c->Unplug();
}

// Re-reads the variable on each call; environment cameras come first, then plugged ones. Cameras
// dropped from the list are unplugged after the lock is released, so their listeners and
// broadcasts run without it.
std::vector<std::shared_ptr<VirtualCamera>> VirtualCameras() {
  Registry& r = TheRegistry();
  std::vector<std::shared_ptr<VirtualCamera>> all, removed;
  {
    std::lock_guard lock(r.lock);
    removed = SyncWithEnvironment(r);
    all = r.fromEnv;
    all.insert(all.end(), r.plugged.begin(), r.plugged.end());
  }
  for (auto& c : removed) c->Unplug();
  return all;
}

void RegisterVirtualCameraProvider() {
  // The provider rebuilds the list on each call, so a changed variable takes effect at the next
  // enumeration.
  RegisterCaptureDeviceProvider([] {
    std::vector<std::shared_ptr<CaptureDevice>> devices;
    for (auto& c : VirtualCameras()) devices.push_back(c);
    return devices;
  });
}

}  // namespace vq::dshow
