#include "records/scan_journal_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "common/errors.h"
#include "records/scan_json.h"
#include "records/scan_shard.h"

namespace halvorn {

JournalContents ReadScanJournal(const std::string& path) {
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
        isJournal = nlohmann::json::parse(line).value("journal", "") == "halvorn scan";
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
    start = end + 1;
    contents.wholeBytes = start;
  }
  if (contents.identity.empty()) throw UsageError("--resume: the journal " + path + " is empty");
  return contents;
}

std::string JournalPathFor(const std::string& outputPath) { return outputPath + ".journal"; }

ScanJournalWriter::~ScanJournalWriter() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void ScanJournalWriter::Create(const std::string& path, const std::string& identity) {
  path_ = path;
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor_ < 0) {
    throw FailureStop("the journal " + path + " could not be created (" + std::strerror(errno) + ")");
  }
  WriteLine(identity);
}

void ScanJournalWriter::Continue(const std::string& path, std::size_t wholeBytes) {
  path_ = path;
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor_ < 0 || ::ftruncate(descriptor_, static_cast<off_t>(wholeBytes)) != 0 ||
      ::lseek(descriptor_, 0, SEEK_END) < 0) {
    throw FailureStop("the journal " + path + " could not be opened to add to it (" + std::strerror(errno) + ")");
  }
}

void ScanJournalWriter::Append(const GeneOutcome& gene) { WriteLine(GeneOutcomeLine(gene)); }

void ScanJournalWriter::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(descriptor_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw FailureStop("the journal " + path_ + " could not be written (" + std::strerror(errno) + ")");
    written += static_cast<std::size_t>(n);
  }
}

void ScanJournalWriter::Close() {
  if (descriptor_ >= 0 && ::close(descriptor_) != 0) {
    descriptor_ = -1;
    throw FailureStop("the journal " + path_ + " could not be closed (" + std::strerror(errno) + ")");
  }
  descriptor_ = -1;
}

ScanJournalFile::ScanJournalFile(std::string path, bool resume) : path_(std::move(path)), resume_(resume) {
  if (resume_) contents_ = ReadScanJournal(path_);
}

std::uint32_t ScanJournalFile::ResumedSeed() const {
  if (!resume_) return 0;
  return nlohmann::json::parse(contents_.identity).value("seed", std::uint32_t{0});
}

std::vector<GeneOutcome> ScanJournalFile::Resumed(const ScanRecord& record, const std::optional<ShardSpec>& shard) {
  identity_ = shard ? ShardIdentityLine(ScanIdentityLine(record), *shard) : ScanIdentityLine(record);
  if (!resume_) return {};
  if (contents_.identity != identity_) {
    throw UsageError("--resume: the journal " + path_ +
                     " belongs to a scan with other settings or inputs (an input changed, or an option); run the "
                     "scan as it was started, or start over with --force");
  }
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
