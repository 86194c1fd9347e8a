#include "alignment/fasta_alignment.h"

#include <htslib/bgzf.h>
#include <htslib/hts_log.h>
#include <htslib/kseq.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>

#include "alignment/alignment_error.h"

namespace halvorn {
namespace {

// What kseq reads from: a BGZF stream, which reads plain files as well as
// gzip and bgzip ones. A read error is recorded here and shown to kseq as the
// end of the file, since kseq would take a negative count for data.
struct ByteSource {
  BGZF* file = nullptr;
  bool failed = false;
};

int ReadBytes(ByteSource* source, void* buffer, int size) {
  const ssize_t count = bgzf_read(source->file, buffer, static_cast<std::size_t>(size));
  if (count < 0) {
    source->failed = true;
    return 0;
  }
  return static_cast<int>(count);
}

// kseq.h defines its reader as a macro that expands here; its code narrows
// size_t and int as htslib wrote it, so -Wconversion is quiet for it alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
KSEQ_INIT(ByteSource*, ReadBytes)
#pragma GCC diagnostic pop

// htslib's own log lines on stderr would only repeat, less clearly, what the
// refusal says; they are silenced while a file is read.
class QuietHtslib {
 public:
  QuietHtslib() : previous_(hts_get_log_level()) { hts_set_log_level(HTS_LOG_OFF); }
  QuietHtslib(const QuietHtslib&) = delete;
  QuietHtslib& operator=(const QuietHtslib&) = delete;
  ~QuietHtslib() { hts_set_log_level(previous_); }

 private:
  htsLogLevel previous_;
};

// bgzf_compression's value for bgzip data (htsCompression's bgzf).
constexpr int kBgzipCompression = 2;

struct BgzfCloser {
  void operator()(BGZF* file) const { bgzf_close(file); }
};
struct KseqDestroyer {
  void operator()(kseq_t* seq) const { kseq_destroy(seq); }
};

bool IsBlank(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A character as a message shows it: itself when printable, else its code.
std::string Shown(int c) {
  if (std::isprint(c) != 0) return std::string("'") + static_cast<char>(c) + "'";
  return "the byte " + std::to_string(c);
}

class FastaReader {
 public:
  explicit FastaReader(const std::string& path) : path_(path) {}
  Alignment Read();

 private:
  [[noreturn]] void Refuse(const std::string& problem) const {
    throw AlignmentError("the alignment file " + path_ + " " + problem);
  }
  void Open();
  void CheckFastaStart();
  void AddSequence(const kseq_t& seq);

  const std::string& path_;
  std::unique_ptr<BGZF, BgzfCloser> file_;
  Alignment alignment_;
  std::unordered_map<std::string, std::size_t> indexOfName_;
};

void FastaReader::Open() {
  std::error_code ignored;
  if (std::filesystem::is_directory(path_, ignored)) Refuse("is a folder; give the path of an aligned FASTA file");
  errno = 0;
  file_.reset(bgzf_open(path_.c_str(), "r"));
  if (!file_) {
    const int error = errno;
    Refuse("cannot be opened" + (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()));
  }
  // bgzip data cut at a block boundary reads as a shorter file; only the
  // missing end-of-file block tells. Files that cannot seek are not checked.
  if (bgzf_compression(file_.get()) == kBgzipCompression && bgzf_check_EOF(file_.get()) == 0) {
    Refuse("is cut short: its bgzip data lacks the end-of-file block that ends every bgzip file");
  }
}

// Skips white space before the first '>', and refuses a file that begins
// with anything else: kseq itself would skip any text up to a '>'.
void FastaReader::CheckFastaStart() {
  for (;;) {
    const int c = bgzf_peek(file_.get());
    if (c == -2) Refuse("cannot be read: its data is damaged or cut short");
    if (c == -1) Refuse("holds no sequences; an aligned FASTA file holds lines \">name\" each followed by a sequence");
    if (c == '>') return;
    if (!IsBlank(c)) {
      Refuse("is not a FASTA file: it begins with " + Shown(c) +
             " where a FASTA file begins with '>' and the first sequence's name");
    }
    if (bgzf_getc(file_.get()) < 0) Refuse("cannot be read: its data is damaged or cut short");
  }
}

void FastaReader::AddSequence(const kseq_t& seq) {
  const std::size_t number = alignment_.rows.size() + 1;
  std::string name(seq.name.s, seq.name.l);
  if (name.empty() && seq.comment.l > 0) {  // "> name": the first word after the blanks
    const std::string comment(seq.comment.s, seq.comment.l);
    const std::size_t start = comment.find_first_not_of(" \t\r\v\f");
    if (start != std::string::npos) name = comment.substr(start, comment.find_first_of(" \t\r\v\f", start) - start);
  }
  if (name.empty()) Refuse("has a sequence without a name (sequence " + std::to_string(number) + ")");

  std::string row;
  row.reserve(seq.seq.l);
  for (std::size_t i = 0; i < seq.seq.l; ++i) {
    if (!IsBlank(seq.seq.s[i])) row.push_back(seq.seq.s[i]);
  }
  if (row.size() > static_cast<std::size_t>(std::numeric_limits<LongInt>::max())) {
    Refuse("has a sequence (" + name + ") longer than " + std::to_string(std::numeric_limits<LongInt>::max()) +
           " columns");
  }
  const auto columns = static_cast<LongInt>(row.size());
  if (alignment_.rows.empty()) {
    if (columns == 0) Refuse("has an empty first sequence (" + name + "); an alignment needs at least one column");
    alignment_.columns = columns;
  } else if (columns != alignment_.columns) {
    Refuse("is not an alignment: sequence " + name + " has " + std::to_string(columns) + " columns where " +
           alignment_.names.front() + " and the sequences before it have " + std::to_string(alignment_.columns) +
           "; every aligned sequence has the same length, gaps included");
  }
  const auto [at, inserted] = indexOfName_.emplace(name, alignment_.names.size());
  if (!inserted) {
    Refuse("has two sequences named " + name + " (sequences " + std::to_string(at->second + 1) + " and " +
           std::to_string(number) + "); each sequence needs a name of its own");
  }
  alignment_.names.push_back(std::move(name));
  alignment_.rows.push_back(std::move(row));
}

Alignment FastaReader::Read() {
  const QuietHtslib quiet;
  Open();
  CheckFastaStart();
  ByteSource source{file_.get(), false};
  const std::unique_ptr<kseq_t, KseqDestroyer> seq(kseq_init(&source));
  if (!seq) throw std::bad_alloc();
  int status = 0;
  while ((status = kseq_read(seq.get())) >= 0 && !source.failed) {
    const std::string name(seq->name.s, seq->name.l);
    if (seq->qual.l > 0) {
      Refuse("is not an aligned FASTA file: a line of sequence " + Quoted(name) +
             " begins with '+', as in FASTQ; FASTA holds only '>' lines and sequence lines");
    }
    AddSequence(*seq);
    if (seq->last_char == '@') {
      Refuse("is not an aligned FASTA file: a line after sequence " + Quoted(name) +
             " begins with '@', as in FASTQ; FASTA holds only '>' lines and sequence lines");
    }
  }
  if (source.failed) Refuse("cannot be read: its data is damaged or cut short");
  if (status == -2) {
    Refuse(
        "is not an aligned FASTA file: a line begins with '+', as in FASTQ; FASTA holds only '>' lines and "
        "sequence lines");
  }
  if (status < -2) Refuse("holds a sequence too long to read");
  if (alignment_.rows.empty()) {
    Refuse("holds no sequences; an aligned FASTA file holds lines \">name\" each followed by a sequence");
  }
  return std::move(alignment_);
}

}  // namespace

Alignment ReadFastaAlignment(const std::string& path) { return FastaReader(path).Read(); }

std::string ListNames(const std::vector<std::string>& names, std::size_t shown) {
  std::string list;
  const std::size_t listed = names.size() <= shown + 1 ? names.size() : shown;
  for (std::size_t i = 0; i < listed; ++i) list += (i == 0 ? "" : ", ") + names[i];
  if (listed < names.size()) list += " and " + std::to_string(names.size() - listed) + " more";
  return list;
}

}  // namespace halvorn
