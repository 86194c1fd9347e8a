// The journal of a scan, beside its table: the first line is the scan's
// identity (scan_json.h ScanIdentityLine: version, seed, settings, inputs and
// their SHA-256), then one line per finished gene (GeneOutcomeLine) in the
// order the genes finish, each written whole with one write() as soon as
// the gene is filed. A stop can cut only the last line; reading drops a last
// line without its line end, and appending starts after the last whole line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/shard.h"
#include "scan/gene_outcome.h"
#include "scan/scan_record.h"
#include "scan/scan_run.h"

namespace halvorn {

struct JournalContents {
  std::string identity;
  std::vector<GeneOutcome> genes;
  std::size_t wholeBytes = 0;  // the bytes up to the end of the last whole line
};

// Throws UsageError naming the file when it cannot be read or is not a scan journal.
JournalContents ReadScanJournal(const std::string& path);

// The path of the journal beside an output: "scan.tsv" -> "scan.tsv.journal".
std::string JournalPathFor(const std::string& outputPath);

class ScanJournalWriter {
 public:
  ScanJournalWriter() = default;
  ScanJournalWriter(const ScanJournalWriter&) = delete;
  ScanJournalWriter& operator=(const ScanJournalWriter&) = delete;
  ~ScanJournalWriter();

  // Creates (or empties) the journal and writes its identity line. Both
  // Create and Continue take an exclusive lock on the journal, held until
  // the writer ends, and refuse one that another scan holds or a symbolic
  // link (FailureStop).
  void Create(const std::string& path, const std::string& identity);
  // Opens a journal read before, cut back to its `wholeBytes`, to add genes.
  void Continue(const std::string& path, std::size_t wholeBytes);
  // Every failure is a FailureStop naming the journal.
  void Append(const GeneOutcome& gene);
  // Makes the journal's lines durable; the lock stays.
  void Close();

 private:
  void Open(const std::string& path, int extraFlags);
  void WriteLine(const std::string& line);

  std::string path_;
  int descriptor_ = -1;
};

// The journal file at `path` as a running scan's journal. With `resume` the
// file is read at once (throws UsageError as ReadScanJournal does), and
// Resumed refuses it unless its identity is the scan's.
class ScanJournalFile final : public ScanJournal {
 public:
  ScanJournalFile(std::string path, bool resume);

  // The seed of the scan the journal was read from (0 when not resuming).
  std::uint32_t ResumedSeed() const;

  std::vector<GeneOutcome> Resumed(const ScanRecord& record, const std::optional<Shard>& shard) override;
  void Open() override;
  void Append(const GeneOutcome& gene) override { writer_.Append(gene); }
  void Close() override { writer_.Close(); }

 private:
  std::string path_;
  bool resume_;
  JournalContents contents_;
  std::string identity_;
  ScanJournalWriter writer_;
};

}  // namespace halvorn
