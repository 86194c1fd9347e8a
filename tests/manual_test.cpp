// The manual page against the program: every option each subcommand's
// --help lists is described in doc/halvorn.1, so that an option added to the
// command line without its manual entry fails here.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "command_harness.h"

namespace halvorn {
namespace {

using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;

// "--ingroup-match" as the manual's roff writes it: "\-\-ingroup\-match".
std::string InRoff(const std::string& option) {
  std::string escaped;
  for (const char c : option) {
    if (c == '-') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

TEST(ManualPage, DescribesEveryOptionOfEverySubcommand) {
  const std::string manual = ReadFile(std::string(HALVORN_EXAMPLES_DIR) + "/../doc/halvorn.1");
  ASSERT_FALSE(manual.empty());
  TempFolder folder;
  for (const char* subcommand : {"run", "sites", "scan", "merge"}) {
    SCOPED_TRACE(subcommand);
    const auto help = Halvorn({subcommand, "--help"}, test_support::TestHost(folder));
    ASSERT_EQ(help.status, 0) << help.err;
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z0-9-]*");
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it) {
      options.insert(it->str());
    }
    EXPECT_GT(options.size(), 3U);
    for (const std::string& name : options) {
      EXPECT_NE(manual.find(InRoff(name)), std::string::npos) << name << " is not in doc/halvorn.1";
    }
  }
}

}  // namespace
}  // namespace halvorn
