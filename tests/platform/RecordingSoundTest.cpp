// Sound inputs: which ALSA devices count, the audio input category with and
// without the virtual microphone, and ALSA's capture path (on its "null"
// device, the one every machine has) into an ASF file.
#include <cstdlib>

#include "platform/dshow/AudioCaptureFilter.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/win/Encoding.h"
#include "tests/platform/RecordingTestSupport.h"
#include "tests/support/MediaReadBack.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Windows.h"

namespace {

// Lists the friendly names in the audio input category. The first device is also bound to a
// filter, and its Capture pin must report the capture category. Any result other than S_OK from
// the enumerator leaves the list empty.
std::vector<std::wstring> AudioCategory() {
  std::vector<std::wstring> names;
  auto devices = ComPtr<ICreateDevEnum>::Adopt(new CSystemDeviceEnum());
  ComPtr<IEnumMoniker> list;
  if (devices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, list.Put(), 0) != S_OK) return names;
  IMoniker* moniker = nullptr;
  while (list->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid());
    VARIANT name;
    VariantInit(&name);
    EXPECT_EQ(bag->Read(L"FriendlyName", &name, nullptr), S_OK);
    names.push_back(name.bstrVal);
    VariantClear(&name);
    // Only the first device is bound and checked, so the pin check runs once per listing. With the
    // switch on, that first device is the virtual microphone.
    if (names.size() == 1) {
      ComPtr<IBaseFilter> filter;
      EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
      ComPtr<IPin> pin;
      EXPECT_EQ(filter->FindPin(L"Capture", pin.Put()), S_OK);
      EXPECT_EQ(vq::dshow::PinCategory(pin.Get()), PIN_CATEGORY_CAPTURE);
    }
    // Next hands over a reference to each moniker, so each one is released before the next is
    // fetched.
    moniker->Release();
  }
  return names;
}

TEST(RecordingSound, AlsaNullIsNotACaptureDevice) {
  // "null" is refused whatever its direction, and so is an output-only device. A device whose
  // direction is unknown, or is Input, is accepted.
  EXPECT_FALSE(vq::dshow::IsAlsaCaptureHint("null", nullptr));
  EXPECT_FALSE(vq::dshow::IsAlsaCaptureHint("null", "Input"));
  EXPECT_FALSE(vq::dshow::IsAlsaCaptureHint("dmix:CARD=PCH", "Output"));
  EXPECT_TRUE(vq::dshow::IsAlsaCaptureHint("default", nullptr));
  EXPECT_TRUE(vq::dshow::IsAlsaCaptureHint("dsnoop:CARD=PCH", "Input"));
  for (const auto& device : vq::dshow::AlsaCaptureDevices()) EXPECT_NE(device->Name(), "null");
}

TEST(RecordingSound, TheVirtualMicrophoneIsListedOnlyWhenSwitchedOn) {
  // The category must match the ALSA listing exactly when the virtual device is off.
  const size_t alsa = vq::dshow::AlsaCaptureDevices().size();
  CoInitialize(nullptr);
  auto without = AudioCategory();
  EXPECT_EQ(without.size(), alsa);
  // A value of "0" counts as off, just as an unset variable does.
  setenv("VQ_VIRTUAL_AUDIO", "0", 1);
  EXPECT_EQ(AudioCategory().size(), alsa);
  setenv("VQ_VIRTUAL_AUDIO", "1", 1);
  auto with = AudioCategory();
  ASSERT_EQ(with.size(), alsa + 1);
  EXPECT_EQ(with.front(), L"Virtual Microphone");
  CoUninitialize();
}

TEST(RecordingSound, AlsaCapturePathRecordsIntoTheFile) {
  const std::string path = (vqtest::TempDir() / "sound.asf").string();
  // With the manual clock, the sound and video sources move only when the loop below advances
  // time.
  vqplatform::ManualClockScope manual;
  {
    vqtest::WriterGraph g(vq::Utf8ToWide(path));
    auto sound = ComPtr<IBaseFilter>::Adopt(
        new CAudioCaptureFilter(vq::dshow::AlsaSoundDevice("null", L"Null")));
    // The frame time is in 100 ns units, so 1000000 is 0.1 s per frame. Ten steps of 100 ms give
    // the 10 video packets checked below.
    auto video = ComPtr<vqtest::ColourSource>::Adopt(new vqtest::ColourSource(320, 240, 1000000));
    g.Add(sound.Get(), nullptr);
    g.Add(video.Get(), L"Video");
    ASSERT_EQ(g.builder->RenderStream(nullptr, nullptr, video.Get(), nullptr, g.writer.Get()), S_OK);
    ASSERT_EQ(g.builder->RenderStream(nullptr, &MEDIATYPE_Audio, sound.Get(), nullptr, g.writer.Get()), S_OK);
    ASSERT_EQ(g.graph->Run(), S_OK);
    ASSERT_TRUE(vqtest::Settle());
    // Ten steps of 100 ms make one second. After each step, Settle lets every woken thread reach
    // its next wait before the clock moves again.
    for (int i = 0; i < 10; ++i) {
      vqplatform::Clock::Advance(100);
      ASSERT_TRUE(vqtest::Settle());
    }
    // The block ends after Stop, so the graph, the writer and both sources are released before the
    // file is read back.
    ASSERT_EQ(g.graph->Stop(), S_OK);
  }
  vqtest::MediaFile file = vqtest::ReadMediaFile(path);
  ASSERT_TRUE(file.readable);
  ASSERT_EQ(file.streams.size(), 2u);
  // The profile's order: sound is stream 1.
  EXPECT_FALSE(file.streams[0].video);
  EXPECT_EQ(file.streams[0].codec, "wmav2");
  EXPECT_EQ(file.streams[0].sampleRate, 44100);
  // One second of sound in frames of 2048 samples, the last one padded.
  EXPECT_EQ(file.streams[0].packets, 22);
  EXPECT_EQ(file.streams[1].packets, 10);
}

}  // namespace
