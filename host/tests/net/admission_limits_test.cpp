#include "host/src/net/admission_limits.h"

#include "base/tests/support/support.h"

namespace dorvik::host {
namespace {

using transport::NodeId;

IpAddress ip(const std::string& text) { return boost::asio::ip::make_address(text); }
IpAddress numbered_ip(int number) { return ip(fmt::format("192.0.2.{}", number)); }
NodeId node(int number) { return {{static_cast<std::uint8_t>(number)}}; }

class AdmissionLimitsTest : public testing::Test {
 protected:
  /// Holds the places until `held_` is cleared.
  bool hold(const Remote& remote) {
    auto reserved = limits_->reserve_for_remote(remote);
    if (!reserved) return false;
    held_.push_back(std::move(reserved->handshake));
    held_.push_back(std::move(reserved->total));
    return true;
  }

  bool hold_unapproved(const Remote& remote, const NodeId& id) {
    auto reserved = limits_->reserve_for_unapproved(remote, id);
    if (reserved) held_.push_back(std::move(*reserved));
    return reserved.has_value();
  }

  /// How many of twenty different remotes find room.
  int crowd(auto remote_number) {
    int admitted = 0;
    for (int number = 100; number < 120; ++number) admitted += hold(remote_number(number));
    return admitted;
  }

  std::shared_ptr<AdmissionLimits> limits_ = std::make_shared<AdmissionLimits>(AdmissionCaps{});
  std::vector<Reservation> held_;
};

TEST_F(AdmissionLimitsTest, OneRemoteGetsTwoHandshakes) {
  const struct {
    Remote first;
    Remote second;
    bool same_remote;
  } cases[] = {
      {ip("192.0.2.1"), ip("192.0.2.1"), true},
      {ip("192.0.2.1"), ip("192.0.2.2"), false},
      {ip("2001:db8:0:1::1"), ip("2001:db8:0:1:ff00::2"), true},
      {ip("2001:db8:0:1::1"), ip("2001:db8:0:2::1"), false},
      {ip("fe80::1"), ip("fe80::2"), false},
      {node(1), node(1), true},
      {node(1), node(2), false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    EXPECT_TRUE(hold(test.first));
    EXPECT_TRUE(hold(test.first));
    EXPECT_EQ(hold(test.second), !test.same_remote);
    held_.clear();
  }
}

TEST_F(AdmissionLimitsTest, PoolsFillApartAndEveryPlaceComesBack) {
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(crowd(numbered_ip), 16);
    EXPECT_EQ(crowd(node), 4);
    // A refusal by one cap takes nothing under the other.
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(hold(numbered_ip(100)));
    held_.clear();
  }
}

TEST_F(AdmissionLimitsTest, ApprovedDevicesKeepPlacesUntilTheyAreForgotten) {
  limits_->set_approved_keys({node(1), node(2)});
  limits_->remember_paired_address(numbered_ip(1), node(1));
  limits_->remember_paired_address(numbered_ip(2), node(2));
  crowd(numbered_ip);
  crowd(node);
  const auto finds_room = [this](const Remote& remote) {
    return limits_->reserve_for_remote(remote).has_value();
  };
  EXPECT_TRUE(finds_room(numbered_ip(1)));
  EXPECT_TRUE(finds_room(node(1)));

  limits_->set_approved_keys({node(2)});
  EXPECT_FALSE(finds_room(numbered_ip(1)));
  EXPECT_FALSE(finds_room(node(1)));

  EXPECT_TRUE(hold(numbered_ip(2)) && hold(numbered_ip(2)) && hold(node(2)) && hold(node(2)));
  limits_->remember_paired_address(numbered_ip(3), node(2));
  EXPECT_FALSE(finds_room(numbered_ip(3))) << "the known pool has four places";
}

TEST_F(AdmissionLimitsTest, RemembersTheLatestThirtyTwoAddresses) {
  limits_->set_approved_keys({node(1)});
  for (int number = 1; number <= 32; ++number) {
    limits_->remember_paired_address(numbered_ip(number), node(1));
  }
  limits_->remember_paired_address(numbered_ip(1), node(1));
  limits_->remember_paired_address(numbered_ip(33), node(1));
  crowd(numbered_ip);
  EXPECT_TRUE(hold(numbered_ip(1)));
  EXPECT_FALSE(hold(numbered_ip(2)));
  EXPECT_TRUE(hold(numbered_ip(3)));
}

TEST_F(AdmissionLimitsTest, UnapprovedNodesGetFourDirectPlacesTwoRelayedAndOneEach) {
  EXPECT_TRUE(hold_unapproved(numbered_ip(1), node(1)));
  EXPECT_FALSE(hold_unapproved(numbered_ip(2), node(1)));
  EXPECT_FALSE(hold_unapproved(node(1), node(1)));
  for (int number = 2; number <= 5; ++number) {
    EXPECT_EQ(hold_unapproved(numbered_ip(number), node(number)), number <= 4);
  }
  for (int number = 6; number <= 8; ++number) {
    EXPECT_EQ(hold_unapproved(node(number), node(number)), number <= 7);
  }
  held_.clear();
  EXPECT_TRUE(hold_unapproved(node(1), node(1)));
}

}  // namespace
}  // namespace dorvik::host
