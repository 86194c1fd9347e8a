/*
 * Suggests a known option for a mistyped one. The candidate list holds the parser's long names
 * with their dashes put back, which is the form the arguments are compared in. Only the first
 * unknown long option is considered, even if it has no close match.
 */
#include "cli/did_you_mean.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "common/edit_distance.h"

namespace halvorn {

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

std::string DidYouMeanText(const std::vector<std::string>& args, const std::vector<std::string>& options) {
  // Needed before front() below, which requires at least one candidate.
  if (options.empty()) return "";
  for (const std::string& arg : args) {
    // Skips short options, plain values and a bare "--".
    if (arg.size() < 3 || arg.rfind("--", 0) != 0) continue;
    const std::string name = arg.substr(0, arg.find('='));
    if (std::find(options.begin(), options.end(), name) != options.end()) continue;
    const std::string closest = ClosestWords(options, name, 1).front();
    // The 2 removes the dashes from the length. For --output, 6 letters remain, so distance 2 (6 >
    // 6 is false) is still suggested and distance 3 (9 > 6) is not.
    if (EditDistance(closest, name) * 3 > closest.size() - 2) return "";
    std::string text = "; ";
    text += name;
    text += " is not an option: did you mean ";
    text += closest;
    text += "?";
    return text;
  }
  return "";
}

}  // namespace halvorn
