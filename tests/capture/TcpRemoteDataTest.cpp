// The network source against a camera server on the loopback interface:
// the wire format byte for byte, opening and modes, resolution lists and
// their cache, streaming JPEG frames at every listed resolution, and
// servers that send truncated, oversized, random or no answers.
#include <chrono>
#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "capture/FrameHolder.h"
#include "capture/TcpRecords.h"
#include "capture/TcpRemoteData.h"
#include "platform/dshow/VirtualFrameSource.h"
#include "tests/capture/CameraFixture.h"
#include "tests/capture/TcpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"
#include "tests/imaging/ImagingTestSupport.h"

using vqtest::TcpRecord;
using vqtest::TcpReply;
using vqtest::TcpRequest;
using vqtest::TcpResponse;
using vqtest::TcpTestServer;
using imagingtest::MeanDifference;

namespace {

const HWND kPreview = vqtest::FakeWindow(21);

// Encodes a picture as JPEG bytes for the servers below.
std::vector<uint8_t> Jpeg(const cv::Mat& picture) {
  std::vector<uint8_t> bytes;
  cv::imencode(".jpg", picture, bytes);
  return bytes;
}

// Renders the same scene at any size, so a received frame can be compared with a fresh render.
cv::Mat Picture(int w, int h) { return vq::dshow::RenderDeskWithSheet(cv::Size(w, h)); }

std::wstring AddressOf(const TcpTestServer& server) { return L"127.0.0.1:" + std::to_wstring(server.Port()); }

// A well-behaved server: three resolutions, frames at the one last set.
class CameraServer {
 public:
  // server_ is declared last, so it is built after, and destroyed before, the lock, size and cache
  // that its responder Answer reads.
  CameraServer() : server_([this](const TcpRequest& r) { return Answer(r); }) {}
  TcpTestServer& Server() { return server_; }
  cv::Size Current() {
    std::lock_guard lock(lock_);
    return current_;
  }
  // Command 0 answers with the three sizes as type-0 records. Command 2 takes a W*H text as the
  // new current size and answers with no records. Any other command gets one type-1 record holding
  // a JPEG at the current size.
  TcpReply Answer(const TcpRequest& r) {
    std::lock_guard lock(lock_);
    if (r.command == 0)
      return {TcpResponse({TcpRecord(0, "320*240"), TcpRecord(0, "640*480"), TcpRecord(0, "1024*768")})};
    if (r.command == 2) {
      int w = 0, h = 0;
      // A text that does not parse as two numbers leaves the current size as it was.
      if (std::sscanf(r.text.c_str(), "%d*%d", &w, &h) == 2) current_ = cv::Size(w, h);
      return {TcpResponse({})};
    }
    // Encoded frames are cached by area. The three listed areas (76,800, 307,200 and 786,432) are
    // distinct, so each size gets its own entry.
    if (!frames_.count(current_.area())) frames_[current_.area()] = Jpeg(Picture(current_.width, current_.height));
    return {TcpResponse({TcpRecord(1, frames_[current_.area()])}), false, 5};
  }

 private:
  std::mutex lock_;
  cv::Size current_{320, 240};
  std::map<int, std::vector<uint8_t>> frames_;
  TcpTestServer server_;
};

// Waits until the source holds a frame of the size; empty when none came.
cv::Mat WaitForSize(CTcpRemoteData& source, cv::Size size) {
  cv::Mat m;
  // The lambda keeps the last polled frame in m. The size is checked once more after WaitFor,
  // because WaitFor may end by running out of time.
  vqtest::WaitFor([&] { return (m = source.GetMat()).size() == size; });
  return m.size() == size ? m : cv::Mat();
}

// Gives each source test a recorder_ that the streaming test asks about the messages posted to
// kPreview.
class TcpSource : public ::testing::Test {
 protected:
  vqtest::MessageRecorder recorder_;
};

}  // namespace

TEST(TcpRecords, RequestsAreByteExact) {
  // Requests are little-endian fields after a four-character length field that counts the bytes
  // after itself, so this 28-byte request says 24. The command comes next, an absent text goes out
  // as four spaces, and the mode (11 here) follows it.
  const std::vector<uint8_t> frame = vqcapture::BuildTcpRequest(vqcapture::kTcpGetFrame, 11);
  const uint8_t expected[] = {'2', '4', 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, ' ', ' ', ' ', ' ',
                              11,  0,   0, 0, 4, 0, 0, 0, ' ', ' ', ' ', ' '};
  EXPECT_EQ(frame, std::vector<uint8_t>(std::begin(expected), std::end(expected)));
  // An 8-character size text makes a 32-byte request whose length field reads 28, with the text at
  // bytes 12 to 19. A 20-character text yields no request at all.
  const std::vector<uint8_t> set = vqcapture::BuildTcpRequest(vqcapture::kTcpSetResolution, 20, "1280*960");
  ASSERT_EQ(set.size(), 32u);
  EXPECT_EQ(std::string(set.begin(), set.begin() + 4), std::string("28\0\0", 4));
  EXPECT_EQ(std::string(set.begin() + 12, set.begin() + 20), "1280*960");
  EXPECT_TRUE(vqcapture::BuildTcpRequest(vqcapture::kTcpSetResolution, 10, std::string(20, '1')).empty());
}

TEST(TcpRecords, ResponsesAreBoundedAndWalkedRecordByRecord) {
  size_t length = 0;
  const uint8_t field[12] = {'1', '2', '3', 'x', '9'};
  // The 12-byte field is read as its leading decimal digits: "123x9" gives 123, which passes a
  // limit of 1024 but not a limit of 100.
  ASSERT_TRUE(vqcapture::ParseTcpResponseLength(field, 1024, &length));
  EXPECT_EQ(length, 123u);
  EXPECT_FALSE(vqcapture::ParseTcpResponseLength(field, 100, &length));  // larger than the buffer
  const uint8_t none[12] = {' ', '1'};
  // A field that starts with a space is refused, and so are twelve nines even with no limit. A
  // lone '0' is a valid zero length.
  EXPECT_FALSE(vqcapture::ParseTcpResponseLength(none, 1024, &length));
  const uint8_t huge[12] = {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'};
  EXPECT_FALSE(vqcapture::ParseTcpResponseLength(huge, SIZE_MAX, &length));
  const uint8_t zero[12] = {'0'};
  ASSERT_TRUE(vqcapture::ParseTcpResponseLength(zero, 1024, &length));
  EXPECT_EQ(length, 0u);

  // Each record is a 32-bit type, a 32-bit length and that many bytes. The return value counts
  // every record walked, eight here, including the unknown type 7 and the refused sizes.
  std::vector<std::pair<int, int>> sizes;
  size_t jpegBytes = 0;
  vqcapture::TcpRecordHandlers h;
  h.resolution = [&](int w, int hh) { sizes.emplace_back(w, hh); };
  h.jpeg = [&](const uint8_t*, size_t n) { jpegBytes += n; };
  std::vector<uint8_t> body;
  for (const auto& r : {TcpRecord(0, "1600*1200"), TcpRecord(7, "skip"), TcpRecord(1, std::string(5, 'j')),
                        TcpRecord(0, "123456*7890"),  /* 11 characters: fits */
                        TcpRecord(0, "1234567*8901"), /* 12: refused */
                        TcpRecord(0, "640x480"), TcpRecord(0, "0*480"), TcpRecord(0, "*")})
    body.insert(body.end(), r.begin(), r.end());
  EXPECT_EQ(vqcapture::ParseTcpResponse(body.data(), body.size(), h), 8u);
  // Only W*H texts of at most 11 characters with both numbers positive reach the handler. The
  // 12-character text, the 'x' separator, the zero width and the bare '*' are dropped. The one
  // type-1 record passes its 5 bytes.
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{1600, 1200}, {123456, 7890}}));
  EXPECT_EQ(jpegBytes, 5u);

  // A record reaching past the body, or with a negative length, ends the walk.
  auto cut = TcpRecord(1, std::string(10, 'j'));
  // Cut one byte short of its declared data, the only record is not counted. In the next case the
  // length bytes are all 0xff, which is read as negative.
  EXPECT_EQ(vqcapture::ParseTcpResponse(cut.data(), cut.size() - 1, h), 0u);
  std::vector<uint8_t> negative = {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
  EXPECT_EQ(vqcapture::ParseTcpResponse(negative.data(), negative.size(), h), 0u);
  EXPECT_EQ(vqcapture::ParseTcpResponse(body.data(), 0, h), 0u);
}

TEST_F(TcpSource, OpensWithPortAndModeAndRemembersEarlyRequests) {
  CameraServer camera;
  CTcpRemoteData source;
  // Mode "3" is refused even against a live server, as are port 0 and an address that does not
  // parse. Each refusal leaves the state at 0.
  EXPECT_EQ(source.Open(AddressOf(camera.Server()).c_str(), L"3", nullptr, nullptr, false, 0), E_FAIL);
  EXPECT_EQ(source.GetState(), 0);
  EXPECT_EQ(source.Open(L"127.0.0.1:0", L"1", nullptr, nullptr, false, 0), E_FAIL);
  EXPECT_EQ(source.Open(L"not an address", L"1", nullptr, nullptr, false, 0), E_FAIL);

  // Before Open the size is only remembered and nothing is sent. Open then sends it as command 2,
  // and mode "1" goes out as 11.
  EXPECT_EQ(source.SetResolution(1280, 960), S_FALSE);
  EXPECT_TRUE(camera.Server().Requests().empty());
  ASSERT_EQ(source.Open(AddressOf(camera.Server()).c_str(), L"1", nullptr, nullptr, false, 0), S_OK);
  EXPECT_EQ(source.GetState(), 1);
  EXPECT_EQ(source.Mode(), 11);
  EXPECT_EQ(source.Port(), camera.Server().Port());
  auto requests = camera.Server().Requests();
  ASSERT_EQ(requests.size(), 1u);  // the probe sends nothing, then the pending size
  EXPECT_EQ(requests[0].command, 2);
  EXPECT_EQ(requests[0].text, "1280*960");
  EXPECT_EQ(requests[0].lengthField, std::string("28\0\0", 4));
  EXPECT_EQ(requests[0].mode, 11);

  // A pending format index 0 is not applied; 2 is, as the third size of the list.
  CTcpRemoteData second;
  // The second source opens without sending anything, so the request count stays at one. The third
  // first asks for the list (command 0) and then sets its third entry, 1024*768, with mode 20 as
  // given.
  EXPECT_EQ(second.SetFormatIndex(0), S_FALSE);
  ASSERT_EQ(second.Open(AddressOf(camera.Server()).c_str(), L"20", nullptr, nullptr, false, 0), S_OK);
  EXPECT_EQ(camera.Server().Requests().size(), 1u);
  CTcpRemoteData third;
  EXPECT_EQ(third.SetFormatIndex(2), S_FALSE);
  ASSERT_EQ(third.Open(AddressOf(camera.Server()).c_str(), L"20", nullptr, nullptr, false, 0), S_OK);
  requests = camera.Server().Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].command, 0);
  EXPECT_EQ(requests[2].text, "1024*768");
  EXPECT_EQ(requests[2].mode, 20);
}

TEST_F(TcpSource, ResolutionListIsHeldPerAddressAndLastModeDigit) {
  CameraServer camera;
  CTcpRemoteData source;
  const std::wstring address = AddressOf(camera.Server());
  // The list is cached per address and last digit of the mode. "10" fetches it, and "20" and "0"
  // reuse it, so one request serves all three; index 3 is past the three sizes and gives -1.
  EXPECT_EQ(source.GetFormatCount(), -1);  // no server yet
  ASSERT_EQ(source.GetDeviceFormatCount(address.c_str(), L"10", 0), 3);
  EXPECT_EQ(source.GetDeviceFormatCount(address.c_str(), L"20", 0), 3);
  EXPECT_EQ(camera.Server().Requests().size(), 1u);  // 20 shares the list of 10
  int w = 0, h = 0;
  EXPECT_EQ(source.GetDeviceFormatSize(address.c_str(), L"0", 0, 1, &w, &h), 0);
  EXPECT_EQ(cv::Size(w, h), cv::Size(640, 480));
  EXPECT_EQ(source.GetDeviceFormatSize(address.c_str(), L"0", 0, 3, &w, &h), -1);
  EXPECT_EQ(camera.Server().Requests().size(), 1u);
  // Mode "11" ends in another digit, so a second list is fetched and sent with mode 11. Port 1 has
  // no listener, so it counts 0.
  EXPECT_EQ(source.CountDevices(address.c_str(), L"11"), 1);  // another list
  EXPECT_EQ(camera.Server().Requests().size(), 2u);
  EXPECT_EQ(camera.Server().Requests()[1].mode, 11);
  EXPECT_EQ(source.CountDevices(L"127.0.0.1:1", L"10"), 0);  // nobody listens there
}

TEST_F(TcpSource, StreamsJpegFramesAtEveryListedResolution) {
  CameraServer camera;
  CTcpRemoteData source;
  source.SetNotifyWindow(kPreview, WM_VIDEO_FRAME);
  ASSERT_EQ(source.Open(AddressOf(camera.Server()).c_str(), L"0", nullptr, nullptr, false, 0), S_OK);
  ASSERT_TRUE(source.Run());
  // A second Run on a running source still succeeds. State 2 is running and state 1 is stopped.
  EXPECT_EQ(source.GetState(), 2);
  EXPECT_TRUE(source.Run());
  const int count = source.GetFormatCount();
  ASSERT_EQ(count, 3);
  // For each listed size, switching the index must bring frames of that size. Each frame must be
  // within JPEG loss of a fresh render, be reported by GetResolution, and be held bottom row
  // first, so the held buffer's first row matches row h - 1 of the top-down frame.
  for (int i = 0; i < count; ++i) {
    int w = 0, h = 0;
    ASSERT_EQ(source.GetFormatSize(i, &w, &h), 0);
    ASSERT_EQ(source.SetFormatIndex(i), S_OK);
    cv::Mat frame = WaitForSize(source, cv::Size(w, h));
    ASSERT_FALSE(frame.empty()) << w << "x" << h;
    EXPECT_LT(MeanDifference(frame, Picture(w, h)), 4.0);
    int rw = 0, rh = 0;
    source.GetResolution(&rw, &rh);
    EXPECT_EQ(cv::Size(rw, rh), cv::Size(w, h));
    CDPrgb24 held;
    ASSERT_TRUE(source.GetFrame(&held));
    cv::Mat bottomRow(1, w, CV_8UC3, held.GetBuffer());
    EXPECT_LT(MeanDifference(bottomRow, frame.row(h - 1)), 1.0);
  }
  // Three frame messages must have reached the preview window.
  EXPECT_TRUE(recorder_.WaitFor(kPreview, WM_VIDEO_FRAME, 3));
  // Index 3 is past the list. Every request, including the size changes, carried mode 10 for the
  // given "0".
  EXPECT_EQ(source.SetFormatIndex(3), E_FAIL);
  for (const auto& r : camera.Server().Requests()) EXPECT_EQ(r.mode, 10);
  EXPECT_TRUE(source.Stop());
  EXPECT_EQ(source.GetState(), 1);
}

TEST_F(TcpSource, GreyFramesAreHeldAsThreeChannels) {
  cv::Mat grey(240, 320, CV_8UC1, cv::Scalar(90));
  const auto jpeg = Jpeg(grey);
  TcpTestServer server([&](const TcpRequest&) { return TcpReply{TcpResponse({TcpRecord(1, jpeg)}), false, 5}; });
  CTcpRemoteData source;
  ASSERT_EQ(source.Open(AddressOf(server).c_str(), L"10", nullptr, nullptr, false, 0), S_OK);
  ASSERT_TRUE(source.Run());
  ASSERT_FALSE(WaitForSize(source, cv::Size(320, 240)).empty());
  CDPrgb24 held;
  ASSERT_TRUE(source.GetFrame(&held));
  // A one-channel JPEG is held as three bytes per pixel. Offset 320 * 3 * 100 + 3 * 50 + 1 is the
  // middle byte of column 50 on row 100, and it is expected to be 90 within JPEG loss.
  EXPECT_NEAR(held.GetBuffer()[320 * 3 * 100 + 3 * 50 + 1], 90, 3);
}

TEST_F(TcpSource, SurvivesTruncatedOversizedRandomAndSilentServers) {
  const auto good = Jpeg(Picture(320, 240));
  // The noise comes from a fixed seed, so each run sends the same bytes.
  std::mt19937 random(7);
  std::atomic<int> phase{0}, lyingAnswers{0};
  TcpTestServer server([&](const TcpRequest& r) -> TcpReply {
    if (r.command != 1) return {TcpResponse({TcpRecord(0, "320*240")})};
    switch (phase.load()) {
      case 0: {  // a length that promises more than comes, then the end
        auto reply = TcpResponse({TcpRecord(1, good)});
        // Half of a well-formed answer is sent, while its length field still counts the whole
        // record.
        reply.resize(reply.size() / 2);
        return {reply, true};
      }
      case 1: {  // more than any buffer holds
        std::vector<uint8_t> reply(12, 0);
        std::memcpy(reply.data(), "99999999", 8);
        reply.resize(12 + 4096, 0xab);
        return {reply, true};
      }
      case 2: {  // noise
        std::vector<uint8_t> noise(200 + random() % 2000);
        for (auto& b : noise) b = uint8_t(random());
        // Half the time the noise begins with a length that matches the bytes after the 12-byte
        // field. Some noise is therefore framed with a plausible length and some is not.
        if (random() % 2) {
          const std::string len = std::to_string(noise.size() - 12);
          std::memcpy(noise.data(), len.data(), len.size());
          noise[len.size()] = ' ';
        }
        return {noise, true};
      }
      case 3: {  // records that lie about their lengths, and a damaged JPEG
        auto broken = good;
        broken.resize(broken.size() / 3);
        std::vector<uint8_t> lying = TcpRecord(1, good);
        // The record's length field (bytes 4 to 7) gets 0xff in its low byte and 0x7f in its high
        // byte. That is a positive length far beyond the bytes that follow.
        lying[4] = 0xff;
        lying[7] = 0x7f;
        ++lyingAnswers;
        return {TcpResponse({TcpRecord(1, broken), lying})};
      }
      case 4:  // silent
        return {{}, false, 0};
      default:
        return {TcpResponse({TcpRecord(1, good)}), false, 5};
    }
  });
  CTcpRemoteData source;
  ASSERT_EQ(source.Open(AddressOf(server).c_str(), L"10", nullptr, nullptr, false, 0), S_OK);
  ASSERT_TRUE(source.Run());
  // In each of phases 0 to 2 the source must give up on the bad answer and connect again, at least
  // three times per phase.
  for (int p = 0; p < 3; ++p) {
    phase = p;
    const int before = server.Connections();
    EXPECT_TRUE(vqtest::WaitFor([&] { return server.Connections() >= before + 3; }))
        << "phase " << p << ": dropped and reconnected";
  }
  // The source asks again once it is through with the first such answer.
  phase = 3;
  EXPECT_TRUE(vqtest::WaitFor([&] { return lyingAnswers >= 2; }));
  EXPECT_TRUE(source.GetMat().empty());  // the damaged JPEG left no frame
  phase = 5;
  // Once the answers are good again, frames of 320 x 240 return.
  EXPECT_FALSE(WaitForSize(source, cv::Size(320, 240)).empty());

  // A silent server does not hold up stopping: Stop does not wait out the
  // time the source gives a frame.
  const size_t asked = server.Requests().size();
  phase = 4;
  ASSERT_TRUE(vqtest::WaitFor([&] { return server.Requests().size() > asked; }));  // unanswered
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(source.Stop());
  // Stop must return before one frame timeout has passed since the call.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CTcpRemoteData::kFrameTimeoutMs));

  // Control requests: an oversized answer fails the query and leaves the list empty.
  phase = 1;
  server.SetResponder([](const TcpRequest&) {
    std::vector<uint8_t> reply(12, 0);
    std::memcpy(reply.data(), "1025", 4);
    reply.resize(12 + 1025, 0);
    return TcpReply{reply, true};
  });
  // A length of 1025 with all its bytes sent is still refused, so the count query fails with -1.
  EXPECT_EQ(source.GetDeviceFormatCount(AddressOf(server).c_str(), L"11", 0), -1);
}
