/*
 * Builds an ObservedData table from a string of class letters instead of a file, with sites at
 * equal distances.
 */
#include "observed/observed_data.h"

#include <utility>

namespace halvorn {

ObservedData ObservedDataFromPattern(std::string_view pattern, LongInt spacing, std::string geneName) {
  ObservedData data;
  data.GeneName = std::move(geneName);
  data.MySiteNumber.assign(1, 0);
  data.MyRealPoly.assign(1, ' ');
  LongInt position = 0;
  for (const char kind : pattern) {
    position += spacing;
    // Any character but a capital 'P', even 'p', makes a fixed difference.
    const bool poly = kind == 'P';
    data.MySiteNumber.push_back(position);
    data.MyRealPoly.push_back(poly ? 'P' : 'F');
    ++(poly ? data.NumPoly : data.NumFixed);
  }
  data.NumVarSites = data.NumPoly + data.NumFixed;
  return data;
}

}  // namespace halvorn
