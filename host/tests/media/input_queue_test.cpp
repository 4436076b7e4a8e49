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

TEST(InputQueue, SaysHowMuchItDroppedOnceForEachBurst) {
  const test::LogCapture log;
  InputQueue queue;
  std::string said;
  for (const int dropped : {3, 1}) {
    for (std::size_t count = 0; count < InputQueue::kMostItems; ++count) {
      queue.send(Input{PointerMove{0, 0}});
    }
    for (int count = 0; count < dropped; ++count) EXPECT_FALSE(queue.send(text("ab")));
    queue.receive();
    EXPECT_EQ(log.text(), said) << "nothing until the queue has caught up";
    take_all(queue);
    said = log.text();
  }
  EXPECT_THAT(said, testing::ContainsRegex("dropped input that did not fit in the queue count=3 "
                                           "text_bytes=6\n.*count=1 text_bytes=2\n$"));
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
