#include "mdns/src/directory.h"

#include <algorithm>

#include "base/src/text.h"

namespace dorvik::mdns {
namespace {

// These figures are RFC 6762's (5.2, 10 and 10.2).
constexpr Duration kLongestPause = 1h;
constexpr std::chrono::seconds kLongestTtl = 75min;
/// Records this close together are one announcement, and do not replace each other.
constexpr Duration kOneAnnouncement = 1s;
/// A record is asked for again at 80, 85, 90 and 95 % of its life.
constexpr int kRefreshStepsInLife = 20;
constexpr int kFirstRefreshStep = 16;

}  // namespace

Directory::Directory(std::string_view type)
    : type_(type),
      browse_{to_ascii_lower(type.substr(0, type.size() - type.ends_with('.'))), RecordType::Ptr} {}

void Directory::learn(std::span<const Record> records, unsigned interface, Instant now) {
  for (const Record& record : records) {
    const auto& [name, type] = record.question;
    const auto* pointer = std::get_if<PtrData>(&record.data);
    const bool concerns_type = pointer
                                   ? record.question == browse_ && is_instance_name(pointer->target)
                                   : type != RecordType::A && is_instance_name(name);
    if (concerns_type) store(record, interface, now);
  }
  // Only now is it known which computers' addresses matter.
  const std::set<Question> needed = needed_questions();
  for (const Record& record : records) {
    if (record.question.type == RecordType::A && needed.contains(record.question)) {
      store(record, interface, now);
    }
  }

  std::size_t count = 0;
  for (const auto& [question, answers] : answers_) count += answers.size();
  for (; count > kMaxRecords; --count) drop_oldest();
}

void Directory::network_changed(const std::set<unsigned>& interfaces) {
  for (auto& [question, answers] : answers_) {
    std::erase_if(answers, [&](const Answer& old) { return !interfaces.contains(old.interface); });
  }
  open_.clear();
}

std::vector<Question> Directory::advance(Instant now) {
  for (auto& [question, answers] : answers_) {
    std::erase_if(answers, [now](const Answer& answer) { return answer.expires <= now; });
  }
  std::erase_if(answers_, [](const auto& entry) { return entry.second.empty(); });

  std::set<Question> due;
  const std::set<Question> needed = needed_questions();
  for (auto& [question, answers] : answers_) {
    for (Answer& answer : answers) {
      if (answer.ask_again > now) continue;
      answer.ask_again = now + (answer.expires - answer.heard) / kRefreshStepsInLife;
      if (needed.contains(question)) due.insert(question);
    }
  }

  std::map<Question, BackOff> still_open;
  for (const Question& question : needed) {
    if (question != browse_ && answers_.contains(question)) continue;
    BackOff& back_off = still_open[question] = open_[question];
    if (back_off.due > now) continue;
    due.insert(question);
    back_off = {now + back_off.pause, std::min(2 * back_off.pause, kLongestPause)};
  }
  open_ = std::move(still_open);
  return {due.begin(), due.end()};
}

Instant Directory::next_deadline() const {
  Instant deadline = kNever;
  for (const auto& [question, back_off] : open_) deadline = std::min(deadline, back_off.due);
  for (const auto& [question, answers] : answers_) {
    for (const Answer& answer : answers) {
      deadline = std::min({deadline, answer.ask_again, answer.expires});
    }
  }
  return deadline;
}

Services Directory::services() const {
  Services services;
  for (const Answer& answer : answers_to(browse_)) {
    const auto& [name, instance] = std::get<PtrData>(answer.data);
    const auto* location = newest<SrvData>(name, RecordType::Srv);
    const auto* txt = newest<TxtData>(name, RecordType::Txt);
    if (!location || !txt) continue;

    std::set<IpAddress> addresses;
    for (const Answer& address : answers_to({location->target, RecordType::A})) {
      addresses.insert(boost::asio::ip::address_v4(std::get<AData>(address.data).address));
    }
    const std::string full_name = fmt::format("{}.{}", utf8_lossy(instance), type_);
    services[full_name] = {.full_name = full_name,
                           .port = location->port,
                           .ipv4_addresses = {addresses.begin(), addresses.end()},
                           .txt = txt->entries};
  }
  return services;
}

void Directory::store(const Record& record, unsigned interface, Instant now) {
  // Instances share the name of their PTR records, so none may replace the others'.
  const bool replaces = record.replaces && record.ttl > 0s && record.question != browse_;
  auto& answers = answers_[record.question];
  std::erase_if(answers, [&](const Answer& old) {
    return old.interface == interface &&
           (old.data == record.data || (replaces && now - old.heard > kOneAnnouncement));
  });
  if (const Duration life = std::min(record.ttl, kLongestTtl); life > 0s) {
    answers.push_back({.data = record.data,
                       .interface = interface,
                       .heard = now,
                       .expires = now + life,
                       .ask_again = now + life * kFirstRefreshStep / kRefreshStepsInLife});
  }
}

bool Directory::is_instance_name(std::string_view name) const {
  return name.ends_with('.' + browse_.name);
}

std::span<const Directory::Answer> Directory::answers_to(const Question& question) const {
  const auto found = answers_.find(question);
  return found == answers_.end() ? std::span<const Answer>() : found->second;
}

template <typename Data>
const Data* Directory::newest(const std::string& name, RecordType type) const {
  const auto answers = answers_to({name, type});
  return answers.empty() ? nullptr : &std::get<Data>(answers.back().data);
}

std::set<Question> Directory::needed_questions() const {
  std::set<Question> needed{browse_};
  for (const Answer& answer : answers_to(browse_)) {
    const std::string& name = std::get<PtrData>(answer.data).target;
    needed.insert({{name, RecordType::Srv}, {name, RecordType::Txt}});
    if (const auto* location = newest<SrvData>(name, RecordType::Srv)) {
      needed.insert({location->target, RecordType::A});
    }
  }
  return needed;
}

void Directory::drop_oldest() {
  // The answers to each question are in the order in which they were heard.
  auto& [question, answers] = *std::ranges::min_element(answers_, {}, [](const auto& entry) {
    return entry.second.empty() ? kNever : entry.second.front().heard;
  });
  answers.erase(answers.begin());
}

}  // namespace dorvik::mdns
