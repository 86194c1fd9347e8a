// Writing the outputs of a plan (output_plan.h).
//
// A complete file (a table, a JSON record, a sites file, a figure, an HTML
// page) is written whole to a new temporary file in its own folder
// (".NAME.tmp-PID-N", created with O_EXCL) and renamed into place only when
// written, so a reader never sees half a file and two writers never
// interleave. Without `replace` the rename never replaces a file: it is done
// with renameat2(RENAME_NOREPLACE), or link() and unlink() where that is
// missing, so of two runs racing for one path exactly one wins; the other
// ends in a FailureStop that says the file was left as it was and where its
// own file was kept, so nothing is lost. With `replace` the rename replaces
// the file in one step.
//
// The report, written section by section, keeps its own file (OutputFile,
// common/output_file.h): NameReport names it for the plan's output.
//
// A failure to write is a FailureStop naming the output's role and path and
// the operating system's reason; the temporary file is removed then.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/output_file.h"
#include "output/output_plan.h"

namespace halvorn {

void WriteCompleteFile(const PlannedOutput& output, std::string_view bytes);

// An output rendered in memory, ready to be written.
struct RenderedOutput {
  PlannedOutput output;
  std::string bytes;
};

// Writes every output whole, in order: all or none. When one cannot be
// written, the ones this call wrote before it are removed again and the
// FailureStop says so, so that a command which keeps its work elsewhere (a
// scan's journal) can write them all the next time.
void WriteCompleteFiles(const std::vector<RenderedOutput>& outputs);

// Names the report in `report` as planned: created with O_EXCL at its first
// finished section, or, when the output may replace a file, emptied then.
void NameReport(OutputFile& report, const PlannedOutput& output);

}  // namespace halvorn
