// The edit distance between two words, and the words of a list closest to
// one, for the "did you mean" of a misspelt option or sequence name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace halvorn {

// The fewest insertions, deletions and substitutions that turn `a` into `b`.
std::size_t EditDistance(const std::string& a, const std::string& b);

// Up to `count` words of `words` closest to `wanted`, nearest first; ties
// keep the list's order.
std::vector<std::string> ClosestWords(const std::vector<std::string>& words, const std::string& wanted,
                                      std::size_t count);

}  // namespace halvorn
