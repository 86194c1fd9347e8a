/*
 * Reads an aligned FASTA file through htslib into names and rows, and refuses input that is no
 * alignment. ReadFastaAlignment by path checks the file and passes its descriptor to a
 * FastaReader, whose Read opens the stream and hands each decompressed buffer to Scan. Scan is a
 * state machine over single bytes: it starts a Record at each header, feeds Append, and closes the
 * record with EndRecord, which checks it against the first sequence and moves it into alignment_.
 * An empty alignment_.rows means that the first sequence is still being read, and several methods
 * rely on this. A reader serves one Read.
 */
#include "alignment/fasta_alignment.h"

#include <fcntl.h>
#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts_log.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/errors.h"
#include "common/regular_file.h"
#include "common/stop_source.h"

namespace halvorn {
namespace {

// htslib's own log lines on stderr would only repeat, less clearly, what the
// refusal says; they are silenced while a file is read.
class QuietHtslib {
 public:
  // htslib has one log level for the whole process, so the old one is put back when the object
  // goes, also when a refusal is thrown; copying is barred lest it be put back twice.
  QuietHtslib() : previous_(hts_get_log_level()) { hts_set_log_level(HTS_LOG_OFF); }
  QuietHtslib(const QuietHtslib&) = delete;
  QuietHtslib& operator=(const QuietHtslib&) = delete;
  ~QuietHtslib() { hts_set_log_level(previous_); }

 private:
  htsLogLevel previous_;
};

// bgzf_compression's value for bgzip data (htsCompression's bgzf).
constexpr int kBgzipCompression = 2;
constexpr std::size_t kReadSize = 65536;
constexpr std::size_t kFirstRowBlock = std::size_t{1} << 18;

struct BgzfCloser {
  void operator()(BGZF* file) const { bgzf_close(file); }
};

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
// Leaves out '\n', which Scan must see as the end of a header and not as a gap after the name.
bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A character as a message shows it: itself when printable, else its code.
std::string Shown(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (std::isprint(code) != 0) return std::string("'") + c + "'";
  return "the byte " + std::to_string(code);
}

// "1.5 GB" for a byte count, one decimal, binary units.
std::string ShownBytes(std::uint64_t bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  auto value = static_cast<long double>(bytes);
  std::size_t unit = 0;
  // 1536 bytes are divided once to 1.5; 1.5 * 10 + 0.5 is cut to 15 tenths, shown as "1.5 KiB".
  // The largest unit takes whatever is left.
  while (value >= 1024.0L && unit + 1 < std::size(units)) {
    value /= 1024.0L;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " bytes";
  const auto tenths = static_cast<std::uint64_t>(value * 10.0L + 0.5L);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

// The address space this process may use, as a message shows it.
std::string MemoryGiven() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return "the " + ShownBytes(limit.rlim_cur) + " of address space this process may use (ulimit -v)";
  }
  return "the memory this machine could give";
}

// A block of the first sequence: mapped and unmapped directly, so that each
// block's memory goes back to the system the moment it is copied, whatever
// the allocator would keep.
class MappedBlock {
 public:
  MappedBlock() {
    void* data = ::mmap(nullptr, kFirstRowBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Thrown as bad_alloc so that Read reports a failed mapping like any other failed allocation.
    if (data == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(data);
  }
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;
  MappedBlock(MappedBlock&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}
  MappedBlock& operator=(MappedBlock&&) = delete;
  ~MappedBlock() { Release(); }

  bool Full() const { return size_ == kFirstRowBlock; }
  // Has no bounds check: the caller must test Full first, as Append does.
  void Add(char c) { data_[size_++] = c; }
  std::string_view Text() const { return {data_, size_}; }
  // May run twice: EndRecord calls it early and the destructor calls it again, when the null
  // pointer makes it do nothing.
  void Release() {
    if (data_ != nullptr) ::munmap(data_, kFirstRowBlock);
    data_ = nullptr;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// One sequence as it is read: its name, the count of its non-blank
// characters, and, when kept, those characters.
struct Record {
  std::string name;
  // Counted for dropped sequences too, so their length is checked as well.
  std::uint64_t columns = 0;
  bool keep = false;
  std::string row;                  // kept, once its length is known (every sequence after the first)
  std::vector<MappedBlock> blocks;  // kept, for the first sequence
};

// Holds path and options by reference, so both must outlive it; ReadFastaAlignment uses it as a
// temporary within one call.
class FastaReader {
 public:
  FastaReader(const std::string& path, const FastaReadOptions& options) : path_(path), options_(options) {
    keep_.insert(options.keep.begin(), options.keep.end());
  }
  Alignment Read(int fd);

 private:
  // kHeaderLead is the stretch between '>' and the name, kHeaderName the name itself, kHeaderRest
  // the ignored remainder. kLineStart is apart from kInLine because '>', '+' and '@' have a
  // special meaning only as the first character of a line.
  enum class State { kBeforeFirst, kHeaderLead, kHeaderName, kHeaderRest, kLineStart, kInLine };

  [[noreturn]] void Refuse(const std::string& problem) const {
    throw RefusedInput("the alignment file " + path_ + " " + problem);
  }
  [[noreturn]] void OutOfMemory() const;
  void Open(int fd);
  void Scan(const char* data, std::size_t size);
  void BeginRecord();
  void Append(char c);
  void EndRecord();

  const std::string& path_;
  const FastaReadOptions& options_;
  std::unordered_set<std::string> keep_;
  std::unique_ptr<BGZF, BgzfCloser> file_;
  std::uint64_t sizeOnDisk_ = 0;
  // Bytes set aside for kept rows, whole blocks included, as the out-of-memory message reports
  // them.
  std::uint64_t bytesKept_ = 0;
  State state_ = State::kBeforeFirst;
  bool inRecord_ = false;
  Record record_;
  Alignment alignment_;
  std::unordered_map<std::string, std::size_t> indexOfName_;
};

void FastaReader::OutOfMemory() const {
  throw AlignmentMemoryError("the alignment file " + path_ + " (" + ShownBytes(sizeOnDisk_) +
                             " on disk) cannot be read in " + MemoryGiven() + ": its chosen sequences took " +
                             ShownBytes(bytesKept_) +
                             " when memory ran out. Give Halvorn more memory, or choose fewer sequences with "
                             "--outgroup and --ingroup");
}

void FastaReader::Open(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0) sizeOnDisk_ = static_cast<std::uint64_t>(info.st_size);
  // The hFILE owns a copy of the descriptor, so the caller's stays open.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  // The copy shares its file position with fd, so the caller's position moves as this reader
  // reads.
  if (own < 0) Refuse("cannot be read: " + std::string(std::strerror(errno)));
  hFILE* handle = hdopen(own, "r");
  if (handle == nullptr) {
    // Saved before close, which may change errno. After a failed hdopen the copy is still this
    // function's to close.
    const int error = errno;
    ::close(own);
    Refuse("cannot be read" + (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()));
  }
  // Cleared so that a failure that sets no errno is not explained by an older error.
  errno = 0;
  file_.reset(bgzf_hopen(handle, "r"));
  if (!file_) {
    const int error = errno;
    if (hclose(handle) != 0) errno = error;  // closed either way; the refusal says what matters
    Refuse("cannot be read" + (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()));
  }
  // bgzip data cut at a block boundary reads as a shorter file; only the
  // missing end-of-file block tells. Files that cannot seek are not checked.
  if (bgzf_compression(file_.get()) == kBgzipCompression && bgzf_check_EOF(file_.get()) == 0) {
    Refuse("is cut short: its bgzip data lacks the end-of-file block that ends every bgzip file");
  }
}

void FastaReader::BeginRecord() {
  record_ = Record{};
  inRecord_ = true;
}

void FastaReader::Append(char c) {
  ++record_.columns;
  if (!record_.keep) return;
  // The first sequence has no known length yet, so it goes into blocks; a new one is mapped when
  // there is none or the last is full.
  if (alignment_.rows.empty()) {
    if (record_.blocks.empty() || record_.blocks.back().Full()) {
      record_.blocks.emplace_back();
      bytesKept_ += kFirstRowBlock;
    }
    record_.blocks.back().Add(c);
  } else if (record_.columns <= static_cast<std::uint64_t>(alignment_.columns)) {
    // Characters past the first sequence's length are counted but not stored: with 100 columns,
    // the 101st raises the count to 101 and EndRecord refuses the sequence.
    record_.row.push_back(c);  // reserved at the header: never grows
  }
}

void FastaReader::EndRecord() {
  inRecord_ = false;
  const std::size_t number = alignment_.rows.size() + 1;
  const std::string& name = record_.name;
  if (record_.columns > static_cast<std::uint64_t>(std::numeric_limits<LongInt>::max())) {
    Refuse("has a sequence (" + name + ") longer than " + std::to_string(std::numeric_limits<LongInt>::max()) +
           " columns");
  }
  const auto columns = static_cast<LongInt>(record_.columns);
  if (alignment_.rows.empty()) {
    if (columns == 0) Refuse("has an empty first sequence (" + name + "); an alignment needs at least one column");
    alignment_.columns = columns;
    if (record_.keep) {
      // One allocation of the exact size, its pages touched only as each
      // block is copied in and unmapped.
      record_.row.reserve(record_.columns);
      // A first sequence of 300000 columns sits in two blocks, 524288 bytes; once both are
      // released and the row is counted, bytesKept_ stands at 300000.
      for (MappedBlock& block : record_.blocks) {
        record_.row.append(block.Text());
        block.Release();
        bytesKept_ -= kFirstRowBlock;
      }
      record_.blocks.clear();
      bytesKept_ += record_.row.size();
    }
  } else if (columns != alignment_.columns) {
    Refuse("is not an alignment: sequence " + name + " has " + std::to_string(columns) + " columns where " +
           alignment_.names.front() + " and the sequences before it have " + std::to_string(alignment_.columns) +
           "; every aligned sequence has the same length, gaps included");
  }
  // The map holds positions from 0, while messages count from 1. On a duplicate, emplace leaves
  // the earlier entry in place and returns it, so both sequences can be named by number.
  const auto [at, inserted] = indexOfName_.emplace(name, number - 1);
  if (!inserted) {
    Refuse("has two sequences named " + name + " (sequences " + std::to_string(at->second + 1) + " and " +
           std::to_string(number) + "); each sequence needs a name of its own");
  }
  alignment_.names.push_back(std::move(record_.name));
  // A dropped sequence adds an empty row, which keeps the three vectors in step and marks the
  // first sequence as done.
  alignment_.rows.push_back(std::move(record_.row));
  alignment_.kept.push_back(record_.keep);
}

// state_ and record_ live across calls, so a name or line split between two buffers goes on where
// it stopped.
void FastaReader::Scan(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    switch (state_) {
      case State::kBeforeFirst:
        if (c == '>') {
          BeginRecord();
          state_ = State::kHeaderLead;
        } else if (!IsBlank(c)) {
          Refuse("is not a FASTA file: it begins with " + Shown(c) +
                 " where a FASTA file begins with '>' and the first sequence's name");
        }
        break;
      case State::kHeaderLead:
      case State::kHeaderName:
        // Blanks before the name are skipped and the first one after it ends it: "> adh x" is
        // named "adh". A newline with no name yet reaches the check below and is refused.
        if (c == '\n' || (IsLineBlank(c) && state_ == State::kHeaderName)) {
          // The name is whole: check it and, when kept, make room for its row.
          if (record_.name.empty()) {
            Refuse("has a sequence without a name (sequence " + std::to_string(alignment_.rows.size() + 1) + ")");
          }
          record_.keep = keep_.empty() || keep_.count(record_.name) > 0;
          if (record_.keep && !alignment_.rows.empty()) {
            // Reserving the full length now makes a shortage of memory show here, before the row
            // is filled.
            record_.row.reserve(static_cast<std::size_t>(alignment_.columns));
            bytesKept_ += static_cast<std::uint64_t>(alignment_.columns);
          }
          state_ = c == '\n' ? State::kLineStart : State::kHeaderRest;
        } else if (!IsLineBlank(c)) {
          record_.name.push_back(c);
          state_ = State::kHeaderName;
        }
        break;
      case State::kHeaderRest:
        if (c == '\n') state_ = State::kLineStart;
        break;
      case State::kLineStart:
        // A '>' further along a line is treated like any other sequence character.
        if (c == '>') {
          EndRecord();
          BeginRecord();
          state_ = State::kHeaderLead;
          break;
        }
        if (c == '+') {
          Refuse("is not an aligned FASTA file: a line of sequence " + Quoted(record_.name) +
                 " begins with '+', as in FASTQ; FASTA holds only '>' lines and sequence lines");
        }
        if (c == '@') {
          Refuse("is not an aligned FASTA file: a line after sequence " + Quoted(record_.name) +
                 " begins with '@', as in FASTQ; FASTA holds only '>' lines and sequence lines");
        }
        // Falls through so that the line's first character is handled as sequence; on an empty
        // line, '\n' leads straight back to kLineStart.
        state_ = State::kInLine;
        [[fallthrough]];
      case State::kInLine:
        if (c == '\n') {
          state_ = State::kLineStart;
        } else if (!IsBlank(c)) {
          Append(c);
        }
        break;
    }
  }
}

Alignment FastaReader::Read(int fd) {
  const QuietHtslib quiet;
  Open(fd);
  std::array<char, kReadSize> buffer{};
  std::uint64_t total = 0;
  try {
    for (;;) {
      ThrowIfStopRequested(options_.stop);
      const ssize_t got = bgzf_read(file_.get(), buffer.data(), buffer.size());
      if (got < 0) Refuse("cannot be read: its data is damaged or cut short");
      if (got == 0) break;
      total += static_cast<std::uint64_t>(got);
      // Tested before Scan, so bytes over the limit are not stored; exactly maxBytes passes. The
      // message gives the limit in MiB: 4 GiB shifted by 20 is 4096M.
      if (total > options_.maxBytes) {
        Refuse("holds more than " + ShownBytes(options_.maxBytes) + " once decompressed, the most Halvorn reads" +
               (options_.maxBytes == kDefaultMaxAlignmentBytes ? " by default" : "") + " (--max-alignment-size " +
               std::to_string(options_.maxBytes >> 20) +
               "M); give a larger --max-alignment-size, e.g. --max-alignment-size 16G, to read it");
      }
      Scan(buffer.data(), static_cast<std::size_t>(got));
    }
    // A file may end inside a header with no newline. The one added here gets the name checked,
    // and EndRecord then judges the sequence by its zero columns.
    if (state_ == State::kHeaderLead || state_ == State::kHeaderName) Scan("\n", 1);
    // No '>' follows the last sequence, so it is closed here, inside the try because copying its
    // row can run out of memory.
    if (inRecord_) EndRecord();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  if (alignment_.rows.empty()) {
    Refuse("holds no sequences; an aligned FASTA file holds lines \">name\" each followed by a sequence");
  }
  return std::move(alignment_);
}

}  // namespace

Alignment ReadFastaAlignment(int fd, const std::string& path, const FastaReadOptions& options) {
  return FastaReader(path, options).Read(fd);
}

Alignment ReadFastaAlignment(const std::string& path, const FastaReadOptions& options) {
  const RegularFile file(path);
  switch (file.Problem()) {
    case OpenProblem::kNone:
      break;
    case OpenProblem::kFolder:
      throw RefusedInput("the alignment file " + path + " is a folder; give the path of an aligned FASTA file");
    case OpenProblem::kNotRegular:
      throw RefusedInput("the alignment file " + path +
                         " is not a regular file (a FIFO, device or socket); give the path of an aligned FASTA "
                         "file");
    case OpenProblem::kCannotOpen:
    case OpenProblem::kCannotRead:
      throw RefusedInput("the alignment file " + path + " cannot be opened" +
                         (file.Error() != 0 ? ": " + std::string(std::strerror(file.Error())) : std::string()));
  }
  return ReadFastaAlignment(file.Descriptor(), path, options);
}

std::string ListNames(const std::vector<std::string>& names, std::size_t shown) {
  std::string list;
  // One name over the limit is listed rather than replaced by "and 1 more": with shown at 10, 11
  // names all appear, while 12 give ten names "and 2 more".
  const std::size_t listed = names.size() <= shown + 1 ? names.size() : shown;
  for (std::size_t i = 0; i < listed; ++i) list += (i == 0 ? "" : ", ") + names[i];
  if (listed < names.size()) list += " and " + std::to_string(names.size() - listed) + " more";
  return list;
}

}  // namespace halvorn
