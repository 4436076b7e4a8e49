#include "base/src/runtime.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace dorvik {

struct Runtime::Loop {
  asio::io_context context{1};

  // A first timer makes Asio open its descriptors now, where a failure can be reported.
  Loop() { asio::steady_timer{context}.cancel(); }
};

Result<Runtime> Runtime::create() {
  try {
    return Runtime(std::make_unique<Loop>());
  } catch (const boost::system::system_error& error) {
    return fail("{}", error.code().message());
  }
}

Runtime::Runtime(std::unique_ptr<Loop> loop) : loop_(std::move(loop)) {}
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime::~Runtime() = default;

Executor Runtime::executor() const { return loop_->context.get_executor(); }

void Runtime::run_until_done(Task<> task) {
  const auto then_stop = [](Task<> first, asio::io_context& context) -> Task<> {
    co_await std::move(first);
    context.stop();
  };
  auto& context = loop_->context;
  const auto keep_running = asio::make_work_guard(context);
  context.restart();
  spawn(executor(), then_stop(std::move(task), context));
  context.run();
}

}  // namespace dorvik
