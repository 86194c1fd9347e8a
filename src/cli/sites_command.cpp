#include "cli/sites_command.h"

#include <optional>

#include "alignment/alignment_error.h"
#include "common/errors.h"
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
    if (!output) {
      out << sites.sitesText << std::flush;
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
