/*
 * Keeps a scan's finished genes in an append-only file of lines, so that a stopped scan can go on
 * from them. When resuming, the constructor reads the file, Resumed checks it against the scan and
 * hands over its genes, and Open cuts off a partial last line before new ones are added. Resumed
 * must come before Open in a new scan as well, because it sets the identity line that Open writes
 * first. The writer's one descriptor carries both the appends and the lock that keeps a second
 * scan out.
 */
#include "records/scan_journal_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "common/errors.h"
#include "common/regular_file.h"
#include "records/json_limits.h"
#include "records/scan_json.h"
#include "records/scan_shard.h"
#include "scan/gene_outcome_check.h"

namespace halvorn {

// Splits the text at line feeds: the first line must be a scan's identity, each later one a gene.
// A damaged line that has its line end is refused, while an unended tail is dropped.
JournalContents ReadScanJournal(const std::string& path) {
  // Asked before the open, since opening a named pipe for reading would wait for a writer.
  if (const auto kind = NotRegularFile(path)) {
    throw UsageError("--resume needs the journal " + path + ", a regular file, not " + *kind);
  }
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    throw UsageError("--resume needs the journal " + path + ", which cannot be read (" +
                     std::string(std::strerror(errno)) + "); start the scan without --resume");
  }
  std::ostringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  JournalContents contents;
  std::size_t start = 0;
  std::size_t lineNumber = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // cut by a stop: dropped
    const std::string line = text.substr(start, end - start);
    ++lineNumber;
    if (lineNumber == 1) {
      bool isJournal = false;
      try {
        // The scan takes its seed from this line: a whole number of 32 bits.
        const nlohmann::json first = JsonDepthWithin(line) ? nlohmann::json::parse(line) : nlohmann::json();
        // A "journal" of another type makes value() throw, which the catch below turns into the
        // same refusal as a wrong name.
        isJournal = first.is_object() && first.value("journal", "") == "halvorn scan" && first.contains("seed") &&
                    WholeNumber<std::uint32_t>(first.at("seed")).has_value();
      } catch (const nlohmann::json::exception&) {
        isJournal = false;
      }
      if (!isJournal) throw UsageError("--resume: " + path + " is not the journal of a halvorn scan");
      contents.identity = line;
    } else {
      auto gene = ParseGeneOutcomeLine(line);
      if (!gene) {
        throw UsageError("--resume: line " + std::to_string(lineNumber) + " of the journal " + path +
                         " is not a gene's outcome; the journal was changed by hand");
      }
      contents.genes.push_back(std::move(*gene));
    }
    // Counts only ended lines: after lines of 40 and 25 bytes, line ends included, and a cut one
    // of 10, wholeBytes is 65 and Continue cuts the file there.
    start = end + 1;
    contents.wholeBytes = start;
  }
  // Also reached when the file holds only an unended first line, as after a stop while the
  // identity was being written.
  if (contents.identity.empty()) throw UsageError("--resume: the journal " + path + " is empty");
  return contents;
}

std::string JournalPathFor(const std::string& outputPath) { return outputPath + ".journal"; }

// Closing the descriptor also releases the lock taken in Open.
ScanJournalWriter::~ScanJournalWriter() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// The type is checked on the open descriptor, so it is that of the very file written to.
// O_NONBLOCK keeps the open from waiting on a named pipe, and O_CLOEXEC keeps the descriptor, and
// so the lock, out of programs started by exec.
void ScanJournalWriter::Open(const std::string& path, int extraFlags) {
  path_ = path;
  // Never through a link; appended to only, so no write lands past a cut.
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | extraFlags, 0644);
  if (descriptor_ < 0) {
    throw FailureStop("the journal " + path + " could not be opened (" + std::strerror(errno) +
                      (errno == ELOOP ? "; it is a symbolic link, which Halvorn never writes through" : "") + ")");
  }
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) {
    throw FailureStop("the journal " + path + " is not a regular file; remove it or give another --table");
  }
  // One scan per journal: a second is refused at once, not interleaved.
  if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    throw FailureStop("the journal " + path + " is in use by another scan (it holds the journal's lock); wait for " +
                      "that scan to end, or give another --table or --json");
  }
}

void ScanJournalWriter::Create(const std::string& path, const std::string& identity) {
  Open(path, O_CREAT);
  // Emptied only now that Open holds the lock; O_TRUNC in the open would wipe the journal of a
  // running scan before the lock could refuse.
  if (::ftruncate(descriptor_, 0) != 0) {
    throw FailureStop("the journal " + path + " could not be emptied (" + std::strerror(errno) + ")");
  }
  WriteLine(identity);
}

// Passes no O_CREAT, so a journal that has gone since it was read is a failure and not a new file
// without an identity.
void ScanJournalWriter::Continue(const std::string& path, std::size_t wholeBytes) {
  Open(path, 0);
  if (::ftruncate(descriptor_, static_cast<off_t>(wholeBytes)) != 0) {
    throw FailureStop("the journal " + path + " could not be opened to add to it (" + std::strerror(errno) + ")");
  }
}

void ScanJournalWriter::Append(const GeneOutcome& gene) { WriteLine(GeneOutcomeLine(gene)); }

void ScanJournalWriter::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t written = 0;
  // write() may take only part of the text or be interrupted by a signal; the loop goes on from
  // the first byte not yet written.
  while (written < text.size()) {
    const ssize_t n = ::write(descriptor_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw FailureStop("the journal " + path_ + " could not be written (" + std::strerror(errno) + ")");
    written += static_cast<std::size_t>(n);
  }
}

void ScanJournalWriter::Close() {
  // The descriptor, and with it the lock, is kept until the writer ends:
  // the scan's outputs are written after the last gene.
  if (descriptor_ >= 0 && ::fsync(descriptor_) != 0 && errno != EINVAL) {
    throw FailureStop("the journal " + path_ + " could not be written (" + std::strerror(errno) + ")");
  }
}

ScanJournalFile::ScanJournalFile(std::string path, bool resume) : path_(std::move(path)), resume_(resume) {
  if (resume_) contents_ = ReadScanJournal(path_);
}

// Needs no Resumed first: the constructor has read the identity and checked that its seed fits 32
// bits.
std::uint32_t ScanJournalFile::ResumedSeed() const {
  if (!resume_) return 0;
  return nlohmann::json::parse(contents_.identity).value("seed", std::uint32_t{0});
}

std::vector<GeneOutcome> ScanJournalFile::Resumed(const ScanRecord& record, const std::optional<Shard>& shard) {
  identity_ = shard ? ShardIdentityLine(ScanIdentityLine(record), *shard) : ScanIdentityLine(record);
  if (!resume_) return {};
  // Compared byte for byte, so any change in what ScanIdentityLine writes, the program's version
  // included, refuses the journal.
  if (contents_.identity != identity_) {
    throw UsageError("--resume: the journal " + path_ +
                     " belongs to a scan with other settings or inputs (an input changed, or an option); run the "
                     "scan as it was started, or start over with --force");
  }
  for (const GeneOutcome& gene : contents_.genes) {
    if (const auto problem = GeneOutcomeProblem(gene, record.settings)) {
      throw UsageError("--resume: the journal " + path_ + " is damaged: " + *problem +
                       "; start the scan over with --force");
    }
  }
  // Moves the genes out, so they can be taken once; wholeBytes stays behind for Open.
  return std::move(contents_.genes);
}

void ScanJournalFile::Open() {
  if (resume_) {
    writer_.Continue(path_, contents_.wholeBytes);
  } else {
    writer_.Create(path_, identity_);
  }
}

}  // namespace halvorn
