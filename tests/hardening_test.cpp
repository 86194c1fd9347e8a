// Halvorn where users push hardest: the FASTA reader under a memory limit,
// with a size limit and with unselected sequences; FIFOs refused before they
// are opened for reading; the input hashed and read through one descriptor;
// a failed standard output; the `sites` command's suggested `run` that runs
// without warnings; and the newcomer's trips (a misspelt option, an unknown
// sequence name, a FASTA file given as a sites file).
#include <fcntl.h>
#include <htslib/bgzf.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/alignment_sites.h"
#include "alignment/fasta_alignment.h"
#include "cli/run_input.h"
#include "command_harness.h"
#include "common/edit_distance.h"
#include "common/errors.h"
#include "common/stop_source.h"
#include "output/file_digest.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang reports its sanitizers through __has_feature, which has to be tested for existence first
// because other compilers may not know it.
#define HALVORN_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with these macros. Where both blocks apply, the second definition
// is identical to the first, which the preprocessor allows.
#define HALVORN_SANITIZED 1
#endif

namespace halvorn {
namespace {

using test_support::CommandResult;
using test_support::Halvorn;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestHost;
using test_support::WriteFile;

// The mode "wg" makes htslib write ordinary gzip instead of its blocked variant. The ASSERT macros
// need a void function and return only from this helper, so after a failure the calling test still
// goes on.
void WriteGzip(const std::string& path, const std::string& content) {
  BGZF* file = bgzf_open(path.c_str(), "wg");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(bgzf_write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ASSERT_EQ(bgzf_close(file), 0);
}

// The address space this process maps now, in bytes.
std::uint64_t MappedBytes() {
  // The first field of statm is the total mapped size in pages, hence the multiplication by the
  // page size. If it cannot be read, pages is 0 and a limit built on it is the headroom alone.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Reads `path` in a child whose address space may grow by `headroom` bytes
// at most; the child's exit code: 0 read, 1 refused for memory, 2 another
// refusal. A crash shows as a signal.
[[maybe_unused]] int ReadUnderLimit(const std::string& path, std::uint64_t headroom, int* signalNumber) {
  // The limit is set in a child because it applies to the whole process, and an unprivileged
  // process cannot raise a hard limit again once it is lowered.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{MappedBytes() + headroom, MappedBytes() + headroom};
    // _exit skips the exit handlers and leaves unflushed the stdio buffers copied from the parent.
    // Code 3 means the limit could not be set and 4 that the row count was wrong; the calling test
    // accepts neither.
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    try {
      const Alignment alignment = ReadFastaAlignment(path);
      ::_exit(alignment.rows.size() == 2 ? 0 : 4);
    } catch (const AlignmentMemoryError&) {
      ::_exit(1);
    } catch (const std::bad_alloc&) {
      ::_exit(1);  // even the refusal's message found no memory
    } catch (const RefusedInput&) {
      ::_exit(2);
    }
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  *signalNumber = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  // A child killed by a signal has no exit code, so -1 keeps it from passing for a successful
  // read.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(HardeningTest, TheReaderSurvivesEveryMemoryLimit) {
#ifdef HALVORN_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under RLIMIT_AS";
#else
  TempFolder folder;
  // Two rows of 24 MiB need 48 MiB for the bases alone, so the headrooms up to 40 MiB are too
  // small for both, while 200 MiB is meant to leave plenty.
  const std::string row(std::size_t{24} << 20, 'A');
  const std::string fasta = ">a\n" + row + "\n>b\n" + row + "\n";
  const std::string plain = folder / "big.fa";
  const std::string gzip = folder / "big.fa.gz";
  WriteFile(plain, fasta);
  // A run of one letter compresses to a tiny file, so here the size on disk says nothing about the
  // memory the read needs.
  WriteGzip(gzip, fasta);
  for (const std::string& path : {plain, gzip}) {
    // Reset for each file: the plain and the gzip form must each show both outcomes somewhere in
    // the list. The headroom at which refusal turns into success is left open.
    bool refused = false;
    bool read = false;
    for (const unsigned megabytes : {2U, 8U, 20U, 30U, 40U, 52U, 70U, 200U}) {
      SCOPED_TRACE(path + " with " + std::to_string(megabytes) + " MiB");
      int signalNumber = 0;
      const int code = ReadUnderLimit(path, std::uint64_t{megabytes} << 20, &signalNumber);
      EXPECT_EQ(signalNumber, 0);
      EXPECT_TRUE(code == 0 || code == 1) << code;
      refused = refused || code == 1;
      read = read || code == 0;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(read);
  }
#endif
}

TEST(HardeningTest, TheMemoryRefusalNamesTheFileAndTheMemory) {
#ifdef HALVORN_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under RLIMIT_AS";
#else
  TempFolder folder;
  const std::string path = folder / "big.fa";
  // Two rows of 32 MiB give the 64.0 MiB expected in the message. The headroom of 16 MiB is below
  // even one row, so the read must be refused.
  const std::string row(std::size_t{32} << 20, 'C');
  WriteFile(path, ">a\n" + row + "\n>b\n" + row + "\n");
  // After the fork the child's memory is its own copy, so the text of its exception has to come
  // back through a pipe.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    const std::uint64_t bytes = MappedBytes() + (std::uint64_t{16} << 20);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
    try {
      ReadFastaAlignment(path);
    } catch (const AlignmentMemoryError& error) {
      const std::string text = error.what();
      if (::write(ends[1], text.data(), text.size()) < 0) ::_exit(2);
      ::_exit(0);
    }
    ::_exit(1);
  }
  ::close(ends[1]);
  std::string message;
  char buffer[512];
  // read returns 0 only when every write end is closed, which is why the parent closes its own
  // copy first. Draining the pipe before waitpid also means the child cannot stall on a full pipe
  // while the parent waits for it.
  for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // Exit code 0 means the memory refusal was caught and its text written; 1 means the read
  // succeeded under the limit, and 2 that the write to the pipe failed.
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  // The amount of address space between the two fragments depends on the process, so it is not
  // matched.
  EXPECT_NE(message.find("big.fa (64.0 MiB on disk) cannot be read in the "), std::string::npos) << message;
  EXPECT_NE(message.find("of address space this process may use (ulimit -v)"), std::string::npos) << message;
#endif
}

TEST(HardeningTest, OnlyTheChosenSequencesAreKept) {
  TempFolder folder;
  const std::string path = folder / "a.fa";
  WriteFile(path, ">a\nACGT\n>b\nAC\nGT\n>c\nAGGT\n>o\nTCGT\n");
  FastaReadOptions options;
  // The order given here differs from the file's on purpose: the result follows the file.
  options.keep = {"o", "c"};
  const Alignment alignment = ReadFastaAlignment(path, options);
  EXPECT_EQ(alignment.names, (std::vector<std::string>{"a", "b", "c", "o"}));
  // Unkept sequences leave empty rows, so one index fits names, rows and kept alike. The column
  // count is still 4 although the first row is empty.
  EXPECT_EQ(alignment.rows, (std::vector<std::string>{"", "", "AGGT", "TCGT"}));
  EXPECT_EQ(alignment.kept, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(alignment.columns, 4);

  // An unkept sequence of another length is still refused.
  WriteFile(path, ">a\nACGT\n>b\nACG\n>o\nTCGT\n");
  // Only b, with 3 bases, breaks the common length of 4, and b is not among the chosen names.
  options.keep = {"a", "o"};
  EXPECT_THROW(ReadFastaAlignment(path, options), RefusedInput);
}

TEST(HardeningTest, TheDecompressedSizeHasALimit) {
  TempFolder folder;
  const std::string path = folder / "a.fa.gz";
  WriteGzip(path, ">a\n" + std::string(300000, 'A') + "\n>o\n" + std::string(300000, 'A') + "\n");
  FastaReadOptions options;
  // The text is 600,008 bytes once decompressed but far smaller on disk, so only a count of
  // decompressed bytes can pass this limit. 200000 / 1024 gives the 195.3 KiB of the message; the
  // 700000 below leaves room for the whole text.
  options.maxBytes = 200000;
  try {
    ReadFastaAlignment(path, options);
    ADD_FAILURE() << "read beyond the limit";
  } catch (const RefusedInput& error) {
    EXPECT_NE(std::string(error.what()).find("holds more than 195.3 KiB once decompressed"), std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find("give a larger --max-alignment-size"), std::string::npos);
  }
  options.maxBytes = 700000;
  EXPECT_EQ(ReadFastaAlignment(path, options).columns, 300000);
}

TEST(HardeningTest, AStopEndsTheRead) {
  TempFolder folder;
  const std::string path = folder / "a.fa";
  WriteFile(path, ">a\nACGT\n>o\nTCGT\n");
  StopSource stop;
  // The stop is requested before the read begins, so the outcome does not depend on timing, and
  // even a file this small must notice it.
  stop.Request(SIGTERM);
  FastaReadOptions options;
  options.stop = &stop;
  EXPECT_THROW(ReadFastaAlignment(path, options), InterruptStop);
}

TEST(HardeningTest, NonRegularInputsAreRefusedWithoutBlocking) {
  TempFolder folder;
  // A plain open of a FIFO for reading waits for a writer, and there is none here: a reader that
  // opened it before checking its kind would hang the test, not fail it.
  const std::string fifo = folder / "pipe.fa";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    ReadFastaAlignment(fifo);
    ADD_FAILURE() << "read a FIFO";
  } catch (const RefusedInput& error) {
    EXPECT_NE(std::string(error.what()).find("is not a regular file (a FIFO, device or socket)"), std::string::npos)
        << error.what();
  }
  const HostEnvironment host = TestHost(folder);
  for (const std::string option : {"--input", "--alignment"}) {
    // The other options are filled in with ordinary values so that the FIFO is what gets refused,
    // whichever option names it.
    std::vector<std::string> args = {"run",
                                     option,
                                     fifo,
                                     "--output",
                                     folder / "r.txt",
                                     "--sequences",
                                     "4",
                                     "--length",
                                     "100",
                                     "--recombination",
                                     "0",
                                     "--replicates",
                                     "10"};
    if (option == "--alignment") args.insert(args.end(), {"--outgroup", "o"});
    const CommandResult result = Halvorn(args, host);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("not a folder, FIFO or device"), std::string::npos) << result.err;
  }
}

TEST(HardeningTest, TheInputIsHashedAndReadThroughOneDescriptor) {
  TempFolder folder;
  const std::string path = folder / "gene.fa";
  // This text has 4 columns and its replacement 5, so the column count shows which of the two was
  // read.
  const std::string first = ">a\nACGT\n>b\nAAGT\n>o\nACGA\n";
  WriteFile(path, first);
  const RegularFile file(path);
  ASSERT_TRUE(file.IsOpen());
  // Another file moved over the path after it was opened is never seen.
  WriteFile(folder / "other.fa", ">a\nACGTT\n>b\nAAGTT\n>o\nACGAA\n");
  // The rename replaces only the folder entry. The open descriptor still refers to the first file,
  // which stays readable until it is closed.
  std::filesystem::rename(folder / "other.fa", path);

  std::istringstream firstBytes(first);
  EXPECT_EQ(Sha256OfFile(file, path), Sha256Hex(firstBytes, "first"));
  // The hash and the alignment reader share one descriptor and so one file position; the rewind
  // puts it back at the first byte.
  ASSERT_TRUE(file.Rewind());
  const AlignmentSites sites = MakeAlignmentSites({path, {"o", "", ""}, ""}, file.Descriptor());
  EXPECT_EQ(sites.classification.alignmentColumns, 4);

  // No Rewind stands between the alignment reader and this buffer, yet the copy must hold the text
  // from its first byte.
  DescriptorStreamBuffer buffer(file);
  std::istream text(&buffer);
  std::ostringstream copy;
  copy << text.rdbuf();
  EXPECT_EQ(copy.str(), first);
}

TEST(HardeningTest, SitesAndTheRunItSuggestsAgree) {
  TempFolder folder;
  // Gaps and missing data drop columns 2, 3 and 6: the complete columns are 1, 4, 5, 7, ..., 14.
  const std::string path = folder / "gappy.fa";
  WriteFile(path,
            ">a\nA--CANAGTACGTA\n"
            ">b\nAC-GAAAGTACGTC\n"
            ">c\nACGCA-AGTACGAA\n"
            ">o\nTCGCAAAGTTCGTA\n");
  const HostEnvironment host = TestHost(folder);
  const std::string sitesPath = folder / "gappy.sites.txt";
  const CommandResult sites = Halvorn({"sites", path, "--outgroup", "o", "--output", sitesPath}, host);
  ASSERT_EQ(sites.status, 0) << sites.err;
  // Sites are numbered by complete column: with columns 2, 3 and 6 dropped, alignment column 10 is
  // the seventh. It is F because a, b and c share A while o has T; column 4 is P because b has G
  // where a and c have C.
  EXPECT_EQ(ReadFile(sitesPath),
            "gappy\n5\n1 F column 1\n2 P column 4\n7 F column 10\n10 P column 13\n11 P column 14\n");
  EXPECT_NE(sites.out.find("--length 11 "), std::string::npos) << sites.out;

  // The suggested command, seeded and with few replicates, runs without a warning.
  std::istringstream suggested(sites.out.substr(sites.out.find("halvorn run ")));
  std::vector<std::string> args;
  // Words are split at white space, without regard to quotes. Everything from --replicates on is
  // dropped, to be replaced by the small, seeded run below.
  for (std::string word; suggested >> word && word != "--replicates";) args.push_back(word);
  // Removes the program's name, which Halvorn() does not take; the subcommand run becomes the
  // first argument.
  args.erase(args.begin());
  args.insert(args.end(),
              {"--replicates", "20", "--seed", "1", "--strict", "--quiet", "--output", folder / "gappy.report.txt"});
  const CommandResult run = Halvorn(args, host);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // --alignment warns, and --strict refuses, as --input does: the last site is complete column 11.
  const std::vector<std::string> alignmentRun = {
      "run", "--alignment",  path, "--outgroup", "o", "--length", "10",       "--recombination",
      "0",   "--replicates", "10", "--seed",     "1", "--quiet",  "--output", folder / "a.report.txt"};
  const CommandResult warned = Halvorn(alignmentRun, host);
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_NE(warned.err.find("beyond the sequence length"), std::string::npos) << warned.err;
  std::vector<std::string> strict = alignmentRun;
  // The output path has to be replaced while it is still the last element, before --strict is
  // appended.
  strict.back() = folder / "b.report.txt";
  strict.push_back("--strict");
  const CommandResult refused = Halvorn(strict, host);
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_NE(refused.err.find("--strict refuses"), std::string::npos) << refused.err;
}

TEST(HardeningTest, AFailedStandardOutputIsAFailure) {
  TempFolder folder;
  const std::string path = folder / "gene.fa";
  WriteFile(path, ">a\nACGTA\n>b\nAAGTA\n>c\nACGTA\n>o\nACGAA\n");
  // Writes to /dev/full fail with "No space left on device". The redirection needs a shell and the
  // real binary, and standard error goes to a file so that the test can read it afterwards.
  const std::string command = "'" + std::string(HALVORN_BINARY) + "' sites '" + path + "' --outgroup o >/dev/full 2>'" +
                              (folder / "err.txt") + "'";
  // std::system returns a wait status, not the exit code, hence the WIFEXITED check before the
  // code is taken out.
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 217);
  const std::string err = ReadFile(folder / "err.txt");
  EXPECT_NE(err.find("cannot write the sites file to standard output: No space left on device"), std::string::npos)
      << err;
  // The note of success must not appear beside the error. Each later command truncates err.txt, so
  // it is read before the next one runs.
  EXPECT_EQ(err.find("written to standard output"), std::string::npos) << err;

  // The same for a gene taken from variant calls.
  const std::string examples = HALVORN_EXAMPLES_DIR;
  const std::string vcf = "'" + std::string(HALVORN_BINARY) + "' sites --vcf '" + examples +
                          "/example.vcf.gz' --outgroup out --genes '" + examples +
                          "/example_genes.bed' --gene adh >/dev/full 2>'" + (folder / "err.txt") + "'";
  const int vcfRaw = std::system(vcf.c_str());
  ASSERT_TRUE(WIFEXITED(vcfRaw));
  EXPECT_EQ(WEXITSTATUS(vcfRaw), 217);
  const std::string vcfErr = ReadFile(folder / "err.txt");
  EXPECT_NE(vcfErr.find("cannot write the sites file to standard output"), std::string::npos) << vcfErr;
  EXPECT_EQ(vcfErr.find("written to standard output"), std::string::npos) << vcfErr;

  // The run's summary on standard output too.
  WriteFile(folder / "gene.txt", "gene\n3\n10 P\n20 F\n30 P\n");
  // The report goes to an ordinary file here, so standard output is the only one sent to the full
  // device.
  const std::string run = "'" + std::string(HALVORN_BINARY) + "' run --input '" + (folder / "gene.txt") +
                          "' --output '" + (folder / "r.txt") +
                          "' --sequences 4 --length 50 --recombination 0 --replicates 10 --seed 1 >/dev/full 2>'" +
                          (folder / "err.txt") + "'";
  const int runRaw = std::system(run.c_str());
  ASSERT_TRUE(WIFEXITED(runRaw));
  EXPECT_EQ(WEXITSTATUS(runRaw), 217) << ReadFile(folder / "err.txt");
}

TEST(HardeningTest, ANewcomersTripsGetAHint) {
  TempFolder folder;
  const HostEnvironment host = TestHost(folder);
  struct Case {
    std::vector<std::string> args;
    std::string fragment;
  };
  std::string many;
  // Thirty numbered names and simulans make 31 sequences, enough for the message to give just the
  // closest and the last ones; the three names of gene.fa are listed in full.
  for (int i = 1; i <= 30; ++i) many += ">mel" + std::to_string(i) + "\nAC\n";
  many += ">simulans\nAG\n";
  WriteFile(folder / "many.fa", many);
  WriteFile(folder / "gene.fa", ">a\nACGTA\n>b\nAAGTA\n>o\nACGAA\n");
  const std::vector<Case> cases = {
      {{"run", "--recombinaton", "0,10"}, "did you mean --recombination?"},
      {{"run", "--output=x", "--replicate", "5"}, "did you mean --replicates?"},
      {{"sites", "gene.fa", "--outgrop", "o"}, "did you mean --outgroup?"},
      {{"sites", folder / "many.fa", "--outgroup", "simulan"},
       "of its 31 sequences, the closest to simulan are simulans, mel1, mel2, mel3, mel4, and the last 3 are mel29, "
       "mel30, simulans"},
      {{"sites", folder / "gene.fa", "--outgroup", "x"}, "its 3 sequences are a, b, o"},
      {{"run", "--input", folder / "gene.fa", "--output", folder / "r.txt", "--sequences", "4", "--length", "100",
        "--recombination", "0", "--replicates", "10"},
       "this looks like an aligned FASTA file: give it with --alignment PATH"},
  };
  for (const Case& c : cases) {
    const CommandResult result = Halvorn(c.args, host);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.fragment), std::string::npos) << result.err;
  }
  // One dropped letter costs 1 and an empty word costs one insertion per letter. From kitten to
  // sitting it takes two replacements, k to s and e to i, and an added g.
  EXPECT_EQ(EditDistance("recombination", "recombinaton"), 1U);
  EXPECT_EQ(EditDistance("", "abc"), 3U);
  EXPECT_EQ(EditDistance("kitten", "sitting"), 3U);
}

}  // namespace
}  // namespace halvorn
