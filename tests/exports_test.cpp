// The module library's dynamic symbol table holds the callbacks of
// host/module_callbacks.h, by their undecorated names, and nothing else.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "host/module_callbacks.h"
#include "tests/fixture.h"

namespace ostrel_test {
namespace {

bool HaveNm() { return std::system("command -v nm >/dev/null 2>&1") == 0; }

// Runs a command and returns what it printed and its exit status.
std::pair<std::string, int> RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {out, -1};
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  return {out, pclose(pipe)};
}

TEST(Exports, DynamicSymbolTableHoldsExactlyTheSevenCallbacksAsFunctions) {
  if (!HaveNm()) GTEST_SKIP() << "nm is not installed; the export list cannot be read";
  const std::string path = ModulePath();
  const auto [listing, status] = RunCommand("nm -D --defined-only '" + path + "' 2>&1");
  ASSERT_EQ(status, 0) << "nm failed on " << path << ":\n" << listing;

  // Each line: address, symbol type, name (with @version when versioned).
  std::multiset<std::string> names;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address;
    std::string type;
    std::string name;
    fields >> address >> type >> name;
    ASSERT_FALSE(name.empty()) << "unexpected nm line: " << line;
    EXPECT_EQ(type, "T") << name << " is exported but is not a function in the text section";
    names.insert(name.substr(0, name.find('@')));
  }
#define OSTREL_CALLBACK_NAME(name, type) #name,
  const std::multiset<std::string> want{HOST_MODULE_CALLBACKS(OSTREL_CALLBACK_NAME)};
#undef OSTREL_CALLBACK_NAME
  EXPECT_EQ(names, want) << "nm -D --defined-only listed:\n" << listing;
}

}  // namespace
}  // namespace ostrel_test
