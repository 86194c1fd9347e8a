// Fuzz target: the whole command line, run in-process by HalvornMain with a
// made-up host. The input's lines are the arguments, one a line; the first
// empty line ends them and the rest is what the console types (the
// interactive program's answers).
//
// Each input runs in a fresh scratch folder, its current folder, which holds
// a sites file (gene.txt), an alignment (aln.fa) and a folder (sub, holding
// sub/gene.txt) to refer to, and which is removed afterwards. So that nothing
// outside it is ever touched and every run stays short, the input is
// rewritten first: '/' is kept inside a path, so paths into sub/ and missing
// folders are tried, but a '/' that would begin a path (at the start of an
// argument or answer, or after '=', ',' or a blank) becomes '_' and ".." becomes "._"; every run
// of digits keeps only its first two digits, and the replicate count its
// first one.
//
// Any input must end with one of HalvornMain's exit statuses and never crash,
// and a usage error (status 2) must leave the scratch folder exactly as it
// was: no file created, changed or removed.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/halvorn_main.h"
#include "cli/host_environment.h"

namespace {

constexpr std::size_t kMaxDigits = 2;
constexpr std::size_t kMaxReplicateDigits = 1;

constexpr std::string_view kSitesFile =
    "fuzz gene\n"
    "8\n"
    "3 P\n"
    "11 F\n"
    "20 P\n"
    "41 P\n"
    "44 F\n"
    "57 F\n"
    "80 P\n"
    "93 P\n";

constexpr std::string_view kAlignmentFile =
    ">a first\n"
    "ACGTACGTAC\n"
    "GTACGTACGT\n"
    ">b\n"
    "ACGAACGTAC\n"
    "GTACCTACGT\n"
    ">c\n"
    "ACGTACGTAC-TNCCGTACG\n"
    ">out\n"
    "ACGTTCGTACGTACGTAAGG\n";

// Keeps the first `limit` digits of every run of digits.
std::string CapDigits(const std::string& text, std::size_t limit) {
  std::string capped;
  std::size_t run = 0;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      if (++run > limit) continue;
    } else {
      run = 0;
    }
    const bool startsPath = capped.empty() || std::string_view("=,\n \t").find(capped.back()) != std::string_view::npos;
    capped += c == '/' && startsPath ? '_' : c;
    if (capped.size() >= 2 && capped.compare(capped.size() - 2, 2, "..") == 0) capped.back() = '_';
  }
  return capped;
}

// Every file and folder under the current folder with its bytes, in order.
std::vector<std::pair<std::string, std::string>> Snapshot() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    std::ostringstream bytes;
    if (entry.is_regular_file()) {
      std::ifstream file(entry.path(), std::ios::binary);
      bytes << file.rdbuf();
    }
    entries.emplace_back(entry.path().string(), bytes.str());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file) std::abort();
}

// A fresh folder made the current one for the life of the object.
class ScratchFolder {
 public:
  ScratchFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvorn-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::string console;
  bool replicatesNext = false;
  for (std::size_t start = 0; start < input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string line = input.substr(start, end - start);
    if (line.empty()) {
      console = CapDigits(input.substr(std::min(end + 1, input.size())), kMaxDigits);
      break;
    }
    const bool replicates = replicatesNext || line.rfind("--replicates=", 0) == 0;
    args.push_back(CapDigits(line, replicates ? kMaxReplicateDigits : kMaxDigits));
    replicatesNext = line == "--replicates";
    start = end + 1;
  }

  const ScratchFolder folder;
  WriteFile("gene.txt", kSitesFile);
  WriteFile("aln.fa", kAlignmentFile);
  std::filesystem::create_directory("sub");
  WriteFile("sub/gene.txt", kSitesFile);
  const auto before = Snapshot();
  halvorn::HostEnvironment host;
  host.programPath = "halvorn";  // so the interactive program's files are in the scratch folder too
  host.clockSeconds = 1766000000;
  host.entropySeed = [] { return 4242U; };
  host.steadySeconds = [] { return 0.0; };
  std::istringstream in(console);
  std::ostringstream out;
  std::ostringstream err;
  const int status = halvorn::HalvornMain(args, in, out, err, host);
  if (status != 0 && status != 2 && status != 217) std::abort();
  if (status == 2 && Snapshot() != before) std::abort();
  return 0;
}
