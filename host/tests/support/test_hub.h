// A real hub with its file, whose desktop and window are in the test's hands.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/url.h"
#include "base/tests/support/support.h"
#include "host/src/session/hub.h"

namespace dorvik::test {

/// Queues a small frame every few milliseconds: a keyframe at first and whenever one is asked for.
void capture_test_frames(host::CaptureJob& job);

struct TestHostOptions {
  std::string name = "Study PC";
  std::vector<proto::DisplayInfo> displays = {{1, "Left", 1920, 1080, 1, true},
                                              {2, "Right", 1280, 720, 1, false}};
  /// Instead of giving `displays`.
  std::function<std::vector<proto::DisplayInfo>()> list_displays;
  host::CaptureRunner capture_runner = capture_test_frames;
  /// Gets every item besides `next_input`.
  host::InputSink input_sink;
  /// Where every peer is said to be, instead of what the real rule says.
  std::optional<shared::Locality> locality;
  bool pairing_requests_enabled = true;
  /// Instead of a fresh folder.
  std::optional<Path> data_dir;

  // Only for a `TestHost`.
  host::AdmissionCaps caps;
  std::optional<SocketAddress> bind_address = parse_socket_address("127.0.0.1:0");
  std::vector<Url> relays;
};

class TestHub {
 public:
  explicit TestHub(TestHostOptions options = {});

  host::HostHub& hub() const { return *hub_; }
  const Path& data_dir() const { return data_dir_; }

  /// As if the device had paired earlier.
  void approve(const transport::NodeId& node, const std::string& name = "Old friend");
  /// The node ids that the file holds now.
  std::vector<std::string> saved_devices() const;

  /// These wait for what comes next, and fail the test if nothing does.
  host::PairingPrompt next_prompt();
  std::string next_status();
  host::InputItem next_input();

  /// These take all that has come so far.
  std::deque<host::PairingPrompt> take_prompts();
  std::vector<std::string> take_statuses();
  std::vector<host::InputItem> take_input();

  /// From now on nobody reads the window's events.
  void close_window();

 protected:
  /// Makes the hub anew from the file, as a start of the host does.
  void start_hub(const transport::NodeId& node_id, std::function<std::string()> ticket_text,
                 std::shared_ptr<host::AdmissionLimits> limits);

  const TestHostOptions options_;
  std::shared_ptr<host::HostHub> hub_;

 private:
  bool sort_window_event(Instant deadline);

  TempDir own_dir_;
  Path data_dir_;
  std::optional<Receiver<host::WindowEvent>> window_;
  std::optional<Receiver<host::InputItem>> input_;
  std::deque<host::PairingPrompt> prompts_;
  std::vector<std::string> statuses_;
};

}  // namespace dorvik::test
