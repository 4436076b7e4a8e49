#include "base/src/async.h"

#include <atomic>
#include <numeric>
#include <thread>

#include "base/src/glib.h"
#include "base/src/runtime.h"
#include "base/tests/support/support.h"

namespace dorvik {
namespace {

using test::must;
using test::patiently;

std::vector<int> count_to(int end) {
  std::vector<int> numbers(end);
  std::iota(numbers.begin(), numbers.end(), 0);
  return numbers;
}

std::jthread send_from_thread(Sender<int> sender, int count) {
  return std::jthread([sender = std::move(sender), count] {
    for (const int number : count_to(count)) {
      sender.send(number);
      if (number % 4 == 0) std::this_thread::sleep_for(1us);
    }
  });
}

TEST(Channel, LosesNothingWhenWaitsRaceTheirDeadlines) {
  auto [sender, receiver] = make_channel<int>();
  const auto thread = send_from_thread(std::move(sender), 2000);
  const auto collect = [](Receiver<int>& from) -> Task<std::vector<int>> {
    std::vector<int> numbers;
    while (!from.finished()) {
      if (const auto number = co_await receive(from, Clock::now() + 20us))
        numbers.push_back(*number);
    }
    co_return numbers;
  };
  EXPECT_EQ(must(Runtime::create()).block_on(collect(receiver)), count_to(2000));
}

TEST(Channel, DeliversToTheMainLoopInOrder) {
  auto [sender, receiver] = make_channel<int>();
  const auto thread = send_from_thread(std::move(sender), 500);
  std::vector<int> numbers;
  receive_on_main(std::move(receiver), [&](int number) { numbers.push_back(number); });
  while (numbers.size() < 500) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(numbers, count_to(500));
}

TEST(Channel, EndsAfterItsLastItemAndAWeakSenderDoesNotKeepItOpen) {
  auto [sender, receiver] = make_channel<int>();
  const WeakSender weak(sender);
  EXPECT_TRUE(weak.send(1));
  {
    const auto dropped = std::move(sender);
  }
  EXPECT_FALSE(weak.send(2));
  EXPECT_FALSE(receiver.finished());
  EXPECT_EQ(receiver.receive_blocking(), 1);
  EXPECT_EQ(receiver.receive_blocking(), std::nullopt);
}

TEST(Channel, AFullOneHoldsItsSenderBackUntilThereIsRoomOrNoReceiver) {
  auto runtime = must(Runtime::create());
  auto [sender, receiver] = make_channel<int>(2);
  int sent = 0;
  bool refused = false;
  const auto produce = [&](Sender<int> to) -> Task<> {
    while (!refused) {
      refused = !co_await send_when_room(to, sent);
      if (!refused) ++sent;
    }
  };
  const auto settle = [&] {
    for (int turn = 0; turn < 10; ++turn) runtime.block_on(sleep_for(0s));
  };
  spawn(runtime.executor(), produce(sender));
  settle();
  EXPECT_EQ(sent, 2);
  receiver.try_receive();
  settle();
  EXPECT_EQ(sent, 3);
  {
    const auto dropped = std::move(receiver);
  }
  settle();
  EXPECT_TRUE(refused);
}

TEST(Reply, AnswersOnceAndEndsEmptyWhenItsRequestIsDropped) {
  auto [reply, answer] = make_oneshot<int>();
  EXPECT_TRUE(reply.send(1));
  EXPECT_FALSE(reply.send(2));
  EXPECT_EQ(answer.receive_blocking(), 1);

  auto [unread_reply, no_answer] = make_oneshot<int>();
  auto [requests, inbox] = make_channel<Reply<int>>();
  requests.send(std::move(unread_reply));
  {
    const auto dropped = std::move(inbox);
  }
  EXPECT_TRUE(no_answer.finished());
}

/// Says that it has started, then takes items for ever. Its end ends the channel `alive`.
Task<> take_items(Receiver<int>& items, Sender<bool> alive) {
  alive.send(true);
  std::optional<int> item;
  do item = co_await receive(items);
  while (item);
}

TEST(ScopedTask, AnAbortedTaskUnwindsAndLeavesItsItemQueued) {
  for (const bool item_first : {true, false}) {
    auto runtime = must(Runtime::create());
    auto [sender, items] = make_channel<int>();
    auto [alive, signs] = make_channel<bool>();
    ScopedTask task(runtime.executor(), take_items(items, std::move(alive)));
    ASSERT_TRUE(runtime.block_on(receive(signs, patiently())));

    if (item_first) sender.send(7);
    task = {};
    if (!item_first) sender.send(7);
    runtime.block_on(receive(signs, patiently()));
    EXPECT_TRUE(signs.finished());
    EXPECT_EQ(items.try_receive(), 7);
  }
}

TEST(ScopedTask, OneAbortedAtOnceNeverStarts) {
  auto runtime = must(Runtime::create());
  auto [sender, items] = make_channel<int>();
  auto [alive, signs] = make_channel<bool>();
  {
    const ScopedTask task(runtime.executor(), take_items(items, std::move(alive)));
  }
  EXPECT_FALSE(runtime.block_on(receive(signs, patiently())));
  EXPECT_TRUE(signs.finished());
}

TEST(Wakeup, WithdrawingWaitsForACallbackThatIsRunning) {
  const Wakeup wakeup;
  const Wakeup entered;
  std::atomic<bool> returned = false;
  wakeup.on_next([&] {
    entered.notify();
    std::this_thread::sleep_for(50ms);
    returned = true;
  });
  const std::jthread notifier([&] { wakeup.notify(); });
  ASSERT_TRUE(entered.block_until(patiently()));
  EXPECT_FALSE(wakeup.withdraw());
  EXPECT_TRUE(returned);
}

TEST(Runtime, DropsItsWaitingTasksAndLaterNotificationsAreHarmless) {
  auto [sender, items] = make_channel<int>();
  auto [alive, signs] = make_channel<bool>();
  ScopedTask task;
  {
    auto runtime = must(Runtime::create());
    task = ScopedTask(runtime.executor(), take_items(items, std::move(alive)));
    ASSERT_TRUE(runtime.block_on(receive(signs, patiently())));
  }
  EXPECT_TRUE(signs.finished());
  EXPECT_TRUE(sender.send(1));
}

}  // namespace
}  // namespace dorvik
