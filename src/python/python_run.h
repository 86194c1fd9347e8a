// halvorn.run: one gene's whole analysis in memory, as `halvorn run --input`
// makes it from the sites file the Sites write, through the same run loop
// (RunSignificance) and the same writers: the report, the table and the
// JSON record rendered as text, byte for byte those of the command line
// with the same seed and settings (the record's input path, report path and
// provenance aside: the module has none of them).
//
// The settings arrive as the command line's option texts, so a value out of
// range is refused (UsageError) with the command line's message before any
// replicate is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/stop_source.h"
#include "python/interruptible_call.h"
#include "python/python_sites.h"

namespace halvorn::python {

// The options of `halvorn run`, as text; empty (or none) for an option not given.
struct RunRequest {
  std::string recombination;  // "R1,R2,..."
  std::string replicates;
  std::optional<std::string> seed;  // none: a seed from the operating system's entropy
  std::string threads = "1";
  std::string nullModel = "classic";
  std::optional<std::string> divergenceTime;
  std::string streams;
  std::vector<std::string> graphs;  // window sizes, or "best"
  std::string ingroupSpecies = "ingroup";
  std::string outgroupSpecies = "outgroup";
  bool strict = false;  // warnings on the sites refuse the run
  // A Demes file for the coalescent model, and its two species' demes.
  std::optional<std::string> demography;
  std::optional<std::string> ingroupDeme;
  std::optional<std::string> outgroupDeme;
  // Adaptive replicates: each test stops at `exceedances` (default 10)
  // replicates as extreme as the data; `replicates` is then the cap.
  bool adaptive = false;
  std::optional<std::string> exceedances;
};

struct RunOutput {
  std::uint32_t seed = 0;
  std::string report;   // the report file's text
  std::string summary;  // the console's results and critical values (and graphs)
  std::string table;    // the --table file's text
  std::string json;     // the --json file's text, without provenance
  std::vector<std::string> warnings;
};

// The work half, safe on a thread without the GIL: checks the request,
// reads the sites, runs and renders. Throws UsageError, FailureStop, or
// InterruptStop once `stop` is requested.
RunOutput RunSites(const Sites& sites, const RunRequest& request, StopSource& stop, WorkProgress& progress);

}  // namespace halvorn::python
