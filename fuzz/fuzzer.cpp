#include "fuzz/fuzzer.h"

#include <cstdlib>

#include "base/src/log.h"
#include "base/src/scope_exit.h"

namespace dorvik::fuzz {
namespace {

Path make_folder() {
  std::string name = std::filesystem::temp_directory_path() / "dorvik-fuzz-XXXXXX";
  check(mkdtemp(name.data()) != nullptr, "a folder can be made");
  return name;
}

/// Log lines quote outside bytes too, so all of them are written, and none may pass for two.
void check_log_line(std::string_view line) {
  check(line.find('\n') == line.size() - 1 && !line.contains('\x1b'), "a log line is plain");
}

}  // namespace

void check(bool holds, std::string_view rule, std::source_location where) {
  if (holds) return;
  write_to_stderr(fmt::format("{}:{}: broken rule: {}\n", where.file_name(), where.line(), rule));
  std::abort();
}

const Path& empty_folder() {
  static const Path folder = make_folder();
  static const ScopeExit removal([] { remove_all(folder); });
  for (const auto& entry : std::filesystem::directory_iterator(folder)) remove_all(entry);
  return folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  install_logger(*LogFilter::parse("trace"), check_log_line);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run({data, size});
  return 0;
}

}  // namespace dorvik::fuzz
