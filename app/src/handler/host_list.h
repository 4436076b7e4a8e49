// The computers that the page lists: those paired with and those on this network. Every change is
// told to the page. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/src/handler/shell.h"
#include "base/src/os.h"
#include "viewer/src/hosts.h"
#include "viewer/src/lan.h"

namespace dorvik::app {

using HostEntries = std::vector<viewer::HostEntry>;

class HostList {
 public:
  /// The paired hosts are those in the file under `data_dir`, and nobody is nearby yet.
  HostList(Shell& shell, Path data_dir);

  /// A list that is never read from or written to a file.
  HostList(Shell& shell, HostEntries paired, HostEntries nearby);

  void tell_page() const;
  void set_nearby(HostEntries nearby);

  /// Whether that host is a stranger who offers pairing by code on this network.
  bool pairs_by_code(const std::string& key) const;

  /// Puts a host that has just been paired with first.
  void add(const viewer::PairedHost& host);

  /// Follows a paired host that now calls itself something else.
  void rename_paired_host(const std::string& key, const std::string& name);

  /// The host leaves the list even when the file cannot be changed.
  void forget(const std::string& key);

 private:
  void remove_entry(const std::string& key);

  Shell& shell_;
  std::optional<Path> data_dir_;
  /// Newest first.
  HostEntries paired_;
  HostEntries nearby_;
};

}  // namespace dorvik::app
