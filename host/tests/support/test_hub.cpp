#include "host/tests/support/test_hub.h"

#include <thread>
#include <utility>

#include "base/src/overloaded.h"

namespace dorvik::test {

void capture_test_frames(host::CaptureJob& job) {
  host::StreamShared& stream = job.shared();
  for (bool first = true; !stream.stop; first = false) {
    job.set_send_budget(stream.target_bit_rate, /*changeable=*/true);
    const bool keyframe = stream.keyframe_request.exchange(false) || first;
    job.queue_encoded_frame(Bytes(200, 0x42), now_unix_micros(), keyframe);
    std::this_thread::sleep_for(10ms);
  }
}

TestHub::TestHub(TestHostOptions options)
    : options_(std::move(options)), data_dir_(options_.data_dir.value_or(own_dir_ / "dorvik")) {
  start_hub(
      transport::NodeId{{0xAA}}, [] { return "ticket"; },
      std::make_shared<host::AdmissionLimits>(options_.caps));
}

void TestHub::start_hub(const transport::NodeId& node_id, std::function<std::string()> ticket_text,
                        std::shared_ptr<host::AdmissionLimits> limits) {
  auto window = make_channel<host::WindowEvent>();
  auto input = make_channel<host::InputItem>();
  window_ = std::move(window.second);
  input_ = std::move(input.second);

  host::HostProfile profile{
      .name = options_.name,
      .info = {.model_name = "Linux PC", .os_major = 12, .os = proto::HostOs::Windows},
      .device_id = {1, 2, 3, 4},
      .node_id = node_id,
      .ticket_text = std::move(ticket_text),
      .is_remote_address =
          [fixed = options_.locality](const std::optional<IpAddress>& address) {
            return fixed ? *fixed : shared::is_remote_address(address);
          },
      .pairing_requests_enabled = options_.pairing_requests_enabled};
  host::Desktop desktop{
      .list_displays = options_.list_displays ? options_.list_displays
                                              : [displays = options_.displays] { return displays; },
      .capture_runner = options_.capture_runner,
      .input_sink =
          [record = input.first, sink = options_.input_sink](const host::InputItem& item) {
            if (sink) sink(item);
            record.send(item);
          }};
  hub_ = std::make_shared<host::HostHub>(std::move(profile), std::move(desktop),
                                         shared::load_approved_devices(data_dir_),
                                         std::move(limits), window.first);
}

void TestHub::approve(const transport::NodeId& node, const std::string& name) {
  auto [reply, saved] = make_oneshot<Result<>>();
  hub_->add_approved_device(node, name, std::move(reply));
  must(saved.receive_blocking().value_or(fail("unanswered")));
}

std::vector<std::string> TestHub::saved_devices() const {
  const shared::ApprovedStore store = shared::load_approved_devices(data_dir_);
  std::vector<std::string> nodes;
  for (const shared::ApprovedDevice& device : store.devices()) nodes.push_back(device.node_id);
  return nodes;
}

bool TestHub::sort_window_event(Instant deadline) {
  auto event = window_->receive_blocking(deadline);
  if (!event) return false;
  match(
      *event, [this](host::HostStatus& status) { statuses_.push_back(status_text(status)); },
      [this](host::PairingPrompt& prompt) { prompts_.push_back(std::move(prompt)); });
  return true;
}

host::PairingPrompt TestHub::next_prompt() {
  while (prompts_.empty()) {
    if (!sort_window_event(patiently())) throw std::runtime_error("no prompt came");
  }
  host::PairingPrompt prompt = std::move(prompts_.front());
  prompts_.pop_front();
  return prompt;
}

std::string TestHub::next_status() {
  while (statuses_.empty()) {
    if (!sort_window_event(patiently())) throw std::runtime_error("no status came");
  }
  std::string status = statuses_.front();
  statuses_.erase(statuses_.begin());
  return status;
}

host::InputItem TestHub::next_input() { return must(input_->receive_blocking(patiently())); }

std::deque<host::PairingPrompt> TestHub::take_prompts() {
  while (sort_window_event(Clock::now())) continue;
  return std::exchange(prompts_, {});
}

std::vector<std::string> TestHub::take_statuses() {
  while (sort_window_event(Clock::now())) continue;
  return std::exchange(statuses_, {});
}

std::vector<host::InputItem> TestHub::take_input() {
  std::vector<host::InputItem> items;
  while (auto item = input_->try_receive()) items.push_back(std::move(*item));
  return items;
}

void TestHub::close_window() { window_.reset(); }

}  // namespace dorvik::test
