/*
 * Builds the plain constant-size history and checks any history against the rules in the header.
 * The check runs the same epoch test over ingroup, outgroup and ancestor in turn, each with its
 * own start and required last end, and returns the first fault found as text.
 */
#include "sim/size_history.h"

#include <cmath>
#include <limits>

namespace halvorn {

SizeHistory ConstantSizeHistory(double splitTime) {
  const double infinity = std::numeric_limits<double>::infinity();
  return SizeHistory{
      splitTime, {SizeEpoch{splitTime, 1.0, 0.0}}, {SizeEpoch{splitTime, 1.0, 0.0}}, {SizeEpoch{infinity, 1.0, 0.0}}};
}

namespace {

std::string CheckEpochs(const std::vector<SizeEpoch>& epochs, double start, double last, const char* who) {
  const std::string name(who);
  if (epochs.empty()) return name + ": no epoch";
  double previous = start;
  for (const SizeEpoch& epoch : epochs) {
    // Written as a negated comparison so that a NaN end is refused too.
    if (!(epoch.end > previous)) return name + ": epoch ends not increasing after " + std::to_string(start);
    if (!std::isfinite(epoch.factor) || !(epoch.factor > 0.0)) return name + ": coalescence factor not above 0";
    if (!std::isfinite(epoch.growth)) return name + ": growth rate not finite";
    previous = epoch.end;
  }
  // Compared exactly, without tolerance; for the ancestor both sides are infinity.
  if (epochs.back().end != last) return name + ": the last epoch does not end at " + std::to_string(last);
  return {};
}

}  // namespace

std::string CheckSizeHistory(const SizeHistory& history) {
  if (!std::isfinite(history.splitTime) || history.splitTime < 0.0) return "split time not finite and >= 0";
  const double infinity = std::numeric_limits<double>::infinity();
  // A split at 0 leaves the species no time: they then have one empty epoch.
  const double speciesStart = history.splitTime > 0.0 ? 0.0 : -1.0;
  std::string fault = CheckEpochs(history.ingroup, speciesStart, history.splitTime, "ingroup");
  if (fault.empty()) fault = CheckEpochs(history.outgroup, speciesStart, history.splitTime, "outgroup");
  if (fault.empty()) fault = CheckEpochs(history.ancestor, history.splitTime, infinity, "ancestor");
  // The empty fault shows that the ancestor has an epoch, so back() is valid. Over endless time a
  // negative growth would shrink the coalescence rate towards 0, and lineages might never meet.
  if (fault.empty() && history.ancestor.back().growth != 0.0) fault = "ancestor: the last epoch grows";
  return fault;
}

}  // namespace halvorn
