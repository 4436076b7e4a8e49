// What a browser knows of one service type, and what it has to ask next. It is handed the time.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/clock.h"
#include "mdns/src/dns.h"
#include "mdns/src/service.h"

namespace dorvik::mdns {

/// By full name.
using Services = std::map<std::string, Service>;

class Directory {
 public:
  /// Room for some 200 computers. Beyond it, the record heard longest ago makes way.
  static constexpr std::size_t kMaxRecords = 1024;

  /// `type` is such as "_http._tcp.local.".
  explicit Directory(std::string_view type);

  /// Takes in the records of one reply, as far as they concern the type.
  void learn(std::span<const Record> records, unsigned interface, Instant now);

  /// Forgets what was heard on any other interface, and starts asking afresh.
  void network_changed(const std::set<unsigned>& interfaces);

  /// Drops what has expired, and gives the questions to send now.
  std::vector<Question> advance(Instant now);

  /// When `advance` has something to do, unless a reply comes first.
  Instant next_deadline() const;

  /// Those whose port and properties are known.
  Services services() const;

 private:
  struct Answer {
    RecordData data;
    unsigned interface = 0;
    Instant heard;
    Instant expires;
    Instant ask_again;
  };
  struct BackOff {
    Instant due;
    Duration pause = 1s;
  };

  void store(const Record& record, unsigned interface, Instant now);
  bool is_instance_name(std::string_view name) const;
  std::span<const Answer> answers_to(const Question& question) const;
  template <typename Data>
  const Data* newest(const std::string& name, RecordType type) const;
  std::set<Question> needed_questions() const;
  void drop_oldest();

  std::string type_;
  Question browse_;
  std::map<Question, std::vector<Answer>> answers_;
  /// The browse itself, and the needed questions that have no answer.
  std::map<Question, BackOff> open_;
};

}  // namespace dorvik::mdns
