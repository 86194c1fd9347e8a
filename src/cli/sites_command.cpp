#include "cli/sites_command.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "alignment/alignment_error.h"
#include "common/errors.h"
#include "common/stop_source.h"
#include "output/output_plan.h"
#include "output/output_writer.h"

namespace halvorn {

int RunSitesCommand(const SitesOptions& options, std::ostream& out, std::ostream& err) {
  try {
    std::optional<PlannedOutput> output;
    if (!options.outputPath.empty()) {
      OutputPlan plan(options.force);
      plan.AddInput("ALIGNMENT", options.source.path, "the alignment file");
      output = plan.Add("--output", options.outputPath);
    }
    const AlignmentSites sites = MakeAlignmentSites(options.source);
    const std::string summary = SummaryText(options.source.path, sites);
    // The last moment a stop leaves every file as it was.
    ThrowIfStopRequested(options.source.stop);
    if (!output) {
      errno = 0;
      out << sites.sitesText << std::flush;
      if (!out) {
        const int error = errno;
        err << "halvorn sites: cannot write the sites file to standard output"
            << (error != 0 ? ": " + std::string(std::strerror(error)) : std::string())
            << " (a full disk or a closed pipe)\n"
            << std::flush;
        return kFailureExitStatus;
      }
      err << summary << "Sites file: written to standard output\n"
          << "Saved as " << DefaultSitesPath(options.source.path) << ", analyse it with:\n"
          << RunCommandText(DefaultSitesPath(options.source.path), sites.classification) << std::flush;
    } else {
      WriteCompleteFile(*output, sites.sitesText);
      out << summary << "Sites file: " << options.outputPath << "\n"
          << "Analyse it with:\n"
          << RunCommandText(options.outputPath, sites.classification) << std::flush;
    }
    return 0;
  } catch (...) {
    const CommandEnding ending = EndingOf(std::current_exception(), "halvorn sites");
    err << ending.message << std::flush;
    return ending.status;
  }
}

}  // namespace halvorn
