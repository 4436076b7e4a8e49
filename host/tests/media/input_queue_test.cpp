#include "host/src/inject/input_queue.h"

#include <thread>

#include "base/tests/support/support.h"

namespace dorvik::host {
namespace {

using namespace proto;

InputItem text(std::string characters) { return Input{Text{std::move(characters)}}; }
InputItem key(std::uint16_t usage) { return Input{Key{usage, true}}; }

std::vector<InputItem> take_all(InputQueue& queue) {
  std::vector<InputItem> items;
  while (auto item = queue.receive(Clock::now())) items.push_back(std::move(*item));
  return items;
}

TEST(InputQueue, AReleaseDropsTheTextAheadOfItAndThatBeingTyped) {
  InputQueue queue;
  queue.send(text("typed"));
  ASSERT_EQ(queue.receive(), text("typed"));
  EXPECT_TRUE(queue.rest_until(Clock::now() + 1ms));

  for (auto item : {text("a"), key(0x04), text("b")}) EXPECT_TRUE(queue.send(item));
  EXPECT_TRUE(queue.send(ReleaseAll{}));
  EXPECT_FALSE(queue.rest_until(kNever));
  EXPECT_TRUE(queue.send(text("c")));
  EXPECT_THAT(take_all(queue), testing::ElementsAre(key(0x04), ReleaseAll{}, text("c")));
  EXPECT_TRUE(queue.rest_until(Clock::now() + 1ms)) << "the text taken last is wanted";
}

TEST(InputQueue, AReleaseEndsARestOnAnotherThread) {
  InputQueue queue;
  queue.send(text("typed"));
  queue.receive();
  std::jthread release([&] {
    std::this_thread::sleep_for(10ms);
    queue.send(ReleaseAll{});
  });
  EXPECT_FALSE(queue.rest_until(kNever));
}

TEST(InputQueue, HoldsNoMoreThanItsBound) {
  InputQueue queue;
  for (std::size_t count = 0; count < InputQueue::kMostItems; ++count) {
    ASSERT_TRUE(queue.send(Input{PointerMove{0, 0}}));
  }
  EXPECT_FALSE(queue.send(text("x")));
  EXPECT_FALSE(queue.send(Input{Key{0x04, false}}));
  EXPECT_FALSE(queue.send(Input{Key{0x05, false}}));
  auto items = take_all(queue);
  ASSERT_EQ(items.size(), InputQueue::kMostItems + 1);
  EXPECT_EQ(items.back(), InputItem(ReleaseAll{})) << "one release for whatever was dropped";

  const std::string largest(65535, 'a');
  for (int count = 0; count < 4; ++count) ASSERT_TRUE(queue.send(text(largest)));
  EXPECT_FALSE(queue.send(text("a")));
  EXPECT_TRUE(queue.send(key(0x04)));
  EXPECT_EQ(take_all(queue).size(), 5) << "dropped text leaves nothing held";
  EXPECT_TRUE(queue.send(text(largest))) << "taken text makes room";
}

TEST(DropCount, SaysItASecondAfterTheFirstDropAtTheLatestOrOnceCaughtUp) {
  using Dropped = DropCount::Dropped;
  const struct {
    std::chrono::milliseconds at;
    std::optional<std::size_t> dropped_text_bytes;
    bool caught_up;
    std::optional<Dropped> said;
  } steps[] = {
      {0ms, std::nullopt, true, std::nullopt},
      {0ms, 2, false, std::nullopt},
      {999ms, 0, false, std::nullopt},
      {1000ms, std::nullopt, false, Dropped{2, 2}},
      {5000ms, std::nullopt, false, std::nullopt},
      {5000ms, 3, true, Dropped{1, 3}},
      {9000ms, std::nullopt, true, std::nullopt},
  };
  DropCount dropped;
  for (const auto& [at, text_bytes, caught_up, said] : steps) {
    if (text_bytes) dropped.add(*text_bytes, Instant{} + at);
    EXPECT_EQ(dropped.take(Instant{} + at, caught_up), said) << at.count();
  }
}

TEST(InputQueue, SaysHowMuchItDroppedOnceCaughtUpAndAtItsEnd) {
  const test::LogCapture log;
  InputQueue queue;
  for (std::size_t count = 0; count < InputQueue::kMostItems; ++count) {
    queue.send(Input{PointerMove{0, 0}});
  }
  for (int count = 0; count < 3; ++count) EXPECT_FALSE(queue.send(text("ab")));
  take_all(queue);
  EXPECT_THAT(
      log.text(),
      testing::EndsWith("dropped input that did not fit in the queue count=3 text_bytes=6\n"));

  // Also when stopping leaves nothing to take.
  const std::string largest(65535, 'a');
  for (int count = 0; count < 4; ++count) ASSERT_TRUE(queue.send(text(largest)));
  EXPECT_FALSE(queue.send(text("a")));
  queue.stop();
  EXPECT_EQ(queue.receive(), std::nullopt);
  EXPECT_THAT(log.text(), testing::EndsWith("count=1 text_bytes=1\n"));
}

TEST(InputQueue, StoppingDropsTheTextAndKeepsTheRest) {
  InputQueue queue;
  for (auto item : {text("a"), key(0x04)}) queue.send(item);
  queue.stop();
  EXPECT_FALSE(queue.send(key(0x05)));
  EXPECT_FALSE(queue.send(ReleaseAll{}));
  EXPECT_FALSE(queue.finished());
  EXPECT_FALSE(queue.rest_until(kNever));
  EXPECT_THAT(take_all(queue), testing::ElementsAre(key(0x04)));
  EXPECT_TRUE(queue.finished());
  EXPECT_EQ(queue.receive(), std::nullopt) << "an ended queue does not block";
}

}  // namespace
}  // namespace dorvik::host
