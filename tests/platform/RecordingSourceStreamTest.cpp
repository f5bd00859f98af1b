// The source-stream base classes: a streaming thread per connected output
// pin from Run to Stop, the end of a stream and failures.
#include "platform/dshow/StandardFilters.h"
#include "tests/platform/RecordingTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"

namespace {

using vqtest::ColourSource;

using vqtest::WaitFor;

// Connects a 16x8 ColourSource straight into a null renderer. The destructor stops the graph
// before the members are released, so no streaming thread outlives the source it fills.
struct SourceIntoNull {
  ComPtr<CFilterGraph> graph = ComPtr<CFilterGraph>::Adopt(new CFilterGraph());
  ComPtr<ColourSource> source = ComPtr<ColourSource>::Adopt(new ColourSource(16, 8, 1000));
  ComPtr<IBaseFilter> sink = ComPtr<IBaseFilter>::Adopt(new CNullRenderer());
  SourceIntoNull() {
    graph->AddFilter(source.Get(), L"Source");
    graph->AddFilter(sink.Get(), L"Sink");
    ComPtr<IPin> out, in;
    source->FindPin(L"Out", out.Put());
    sink->FindPin(L"In", in.Put());
    // No media type is given, and the pin's CheckMediaType accepts only its own single type.
    EXPECT_EQ(graph->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
  }
  ~SourceIntoNull() { graph->Stop(); }
};

TEST(RecordingSourceStream, StreamsFromRunToStopAndAgain) {
  SourceIntoNull g;
  // The source's only pin, which is cast so the test can ask whether its thread is running.
  auto* pin = static_cast<CSourceStream*>(g.source->GetPin(0));
  EXPECT_FALSE(pin->IsStreaming());
  ASSERT_EQ(g.graph->Run(), S_OK);
  EXPECT_TRUE(pin->IsStreaming());
  ASSERT_TRUE(WaitFor([&] { return g.source->filled >= 5; }));
  ASSERT_EQ(g.graph->Stop(), S_OK);
  EXPECT_FALSE(pin->IsStreaming());  // its thread joined
  // filled is not reset, so the second run must add five more frames to this count.
  const long afterStop = g.source->filled;

  ASSERT_EQ(g.graph->Run(), S_OK);
  EXPECT_TRUE(WaitFor([&] { return g.source->filled >= afterStop + 5; }));
}

TEST(RecordingSourceStream, EndOfStreamAndFailureEndTheThread) {
  SourceIntoNull g;
  g.source->limit = 7;
  ASSERT_EQ(g.graph->Run(), S_OK);
  // The eighth fill says the stream ends; the thread asks no more of it.
  ASSERT_TRUE(WaitFor([&] { return g.source->asked >= 8; }));
  g.graph->Stop();
  // Exactly eight after Stop shows that the thread asked nothing after S_FALSE.
  EXPECT_EQ(g.source->asked, 8);
  EXPECT_EQ(g.source->filled, 7);

  // FillBuffer checks the limit before the failure, so the limit must be removed for the failure
  // to be reached.
  g.source->limit = -1;
  g.source->fail = E_OUTOFMEMORY;
  ASSERT_EQ(g.graph->Run(), S_OK);
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // A failed fill is reported as EC_ERRORABORT, with the HRESULT carried in the first parameter.
  ASSERT_EQ(g.graph->GetEvent(&code, &p1, &p2, long(std::chrono::milliseconds(vqtest::kPatience).count())), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  EXPECT_EQ(HRESULT(p1), E_OUTOFMEMORY);
}

TEST(RecordingSourceStream, AnUnconnectedPinDoesNotStream) {
  auto source = ComPtr<ColourSource>::Adopt(new ColourSource(16, 8, 1000));
  // Run succeeds outside a graph, but a pin with no connection starts no thread.
  EXPECT_EQ(source->Run(0), S_OK);
  EXPECT_FALSE(static_cast<CSourceStream*>(source->GetPin(0))->IsStreaming());
  EXPECT_EQ(source->Stop(), S_OK);
}

}  // namespace
