// The command line's progress display: one bar per recombination parameter
// on a terminal (standard error), redrawn in place with the replicates done,
// the elapsed time and an estimate of the time left for that parameter and,
// with several parameters, for the whole run.
//
// With sequential stopping a parameter's replicates are not known ahead (it
// ends once every test has stopped, at the latest at the cap): its line
// shows the replicates drawn so far, the rate and the time spent instead of
// a bar, and the parameter's line ends with the replicates it used.
//
// It redraws at most ten times a second and always on a parameter's last
// replicate, then ends the parameter's line. When standard error is not a
// terminal (a batch job's log) it writes instead one plain line every 30
// seconds, each ended by a line end. It only writes; it never asks the run
// to stop.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "common/numeric_types.h"
#include "common/run_parameters.h"
#include "significance/significance_run.h"

namespace halvorn {

// The bar line of parameter r of numRecomb after k of numReps replicates,
// with `elapsed` seconds spent on it (no line end).
std::string ProgressLine(int r, int numRecomb, double recomb, LongInt k, LongInt numReps, double elapsed);

// The line of parameter r of numRecomb with sequential stopping after k
// replicates of at most `cap`, `elapsed` seconds spent on it (no line end).
std::string AdaptiveProgressLine(int r, int numRecomb, double recomb, LongInt k, LongInt cap, double elapsed);

// ", about T left in all" for a run of numRecomb parameters of numReps
// replicates with `done` replicates counted in `elapsed` seconds; empty with
// one parameter (the bar says it) or before the first replicate.
std::string TotalLeftText(int numRecomb, LongInt numReps, long long done, double elapsed);

// Seconds as m:ss, or h:mm:ss from an hour on.
std::string Duration(double seconds);

class TerminalProgress : public RunObserver {
 public:
  // `adaptive`: the run stops each parameter's tests at their H-th exceedance, NumReps the cap.
  TerminalProgress(std::ostream& err, const RunParameters& params, std::function<double()> steadySeconds,
                   bool terminal = true, bool adaptive = false)
      : err_(err), params_(params), seconds_(std::move(steadySeconds)), terminal_(terminal), adaptive_(adaptive) {}

  void ParameterStarted(int r) override;
  void ReplicateDone(int r, LongInt k) override;
  void ParameterDone(int r) override;

 private:
  void Draw(int r, LongInt k);

  std::ostream& err_;
  const RunParameters& params_;
  std::function<double()> seconds_;
  bool terminal_;
  bool adaptive_;
  LongInt lastReplicate_ = 0;  // the parameter's replicates done so far
  double runStart_ = -1.0;
  double start_ = 0.0;
  double lastDraw_ = 0.0;
};

}  // namespace halvorn
