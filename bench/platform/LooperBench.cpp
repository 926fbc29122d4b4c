// Post-to-handle latency of a looper message: the time from PostMessage on
// one thread until the looper's handler has run on its own thread, one
// message in flight at a time. Also the cost of posting alone (queueing
// and the copy), and of a flatten/unflatten round trip of a small message.

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "platform/app/BLooper.h"

namespace {

constexpr uint32 kPing = four_char_code("ping");

class EchoLooper : public BLooper {
public:
  EchoLooper() : BLooper("bench", B_NORMAL_PRIORITY, 1 << 20) {}
  void MessageReceived(BMessage* message) override
  {
    if (message->what == kPing)
      fHandled.fetch_add(1, std::memory_order_release);
  }
  std::atomic<int64> fHandled{0};
};

void QuitLooper(BLooper* looper)
{
  looper->Lock();
  looper->Quit();
}

}  // namespace

static void BM_PostToHandleLatency(benchmark::State& state)
{
  auto* looper = new EchoLooper;
  looper->Run();
  int64 expected = 0;
  for (auto _ : state) {
    looper->PostMessage(kPing);
    expected++;
    while (looper->fHandled.load(std::memory_order_acquire) != expected) {
    }
  }
  QuitLooper(looper);
}
BENCHMARK(BM_PostToHandleLatency)->UseRealTime();

static void BM_PostWithFields(benchmark::State& state)
{
  auto* looper = new EchoLooper;
  looper->Run();
  BMessage message(kPing);
  message.AddInt32("buttons", 1);
  message.AddPoint("where", BPoint(10, 20));
  int64 posted = 0;
  for (auto _ : state) {
    looper->PostMessage(&message);
    if (++posted % 1000 == 0)
      while (looper->fHandled.load(std::memory_order_acquire) != posted) {
      }
  }
  while (looper->fHandled.load(std::memory_order_acquire) != posted) {
  }
  QuitLooper(looper);
}
BENCHMARK(BM_PostWithFields)->UseRealTime();

static void BM_FlattenRoundTrip(benchmark::State& state)
{
  BMessage message(four_char_code("pref"));
  message.AddString("language", "English");
  message.AddRect("SetupWnd_pos", BRect(10, 20, 400, 300));
  message.AddString("gPanelDir", "/home/user/Pictures");
  std::vector<char> bytes(static_cast<size_t>(message.FlattenedSize()));
  for (auto _ : state) {
    message.Flatten(bytes.data(), ssize_t(bytes.size()));
    BMessage back;
    benchmark::DoNotOptimize(back.Unflatten(bytes.data(), ssize_t(bytes.size())));
  }
}
BENCHMARK(BM_FlattenRoundTrip);

BENCHMARK_MAIN();
