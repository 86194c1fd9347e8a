// "Did you mean --recombination?" for an option the command line does not
// know: the closest of the command's own options by edit distance.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace halvorn {

// Every long option of `app` ("--output"), its help and version flags included.
std::vector<std::string> OptionNames(const CLI::App& app);

// "; did you mean --NAME?" for the first argument that looks like a long
// option ("--word" or "--word=value") and is not one of `options`, naming
// the closest known option when it is close enough (at most a third of its
// letters differ); else empty.
std::string DidYouMeanText(const std::vector<std::string>& args, const std::vector<std::string>& options);

}  // namespace halvorn
