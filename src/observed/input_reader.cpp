/*
 * Builds an ObservedData table from text in one forward pass, and checks a finished table's
 * positions separately. ReadInputFile makes one InputFileReader for a single call of Read, which
 * takes the gene name, the count and then the site lines in that order, as a shared AnswerReader
 * moves through the stream. What makes the table unusable leaves as a FailureStop; what is merely
 * doubtful adds a sentence to the caller's warnings. SitePositionWarnings reads no stream, since
 * it needs a sequence length that the file does not give.
 */
#include "observed/input_reader.h"

#include <optional>

#include "common/answer_reader.h"
#include "common/echo_text.h"
#include "common/errors.h"
#include "statistics/heterogeneity_statistics.h"

namespace halvorn {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `text` at `at` begins with `prefix`, letters compared without case.
bool StartsWithWord(const std::string& text, std::size_t at, std::string_view prefix) {
  // `at` must not exceed text.size(), or the unsigned subtraction would wrap; ReadSiteClass passes
  // the index of a character it has just read.
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so `prefix` must be given in lower case.
    if (Lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// The class letter at `at` of a site line is clear when it stands alone or
// begins a word that names its class ("poly...", "fix..."); otherwise it was
// taken from inside some other word, such as the p of "snp" or "replacement".
bool ClassLetterStandsClear(const std::string& rest, std::size_t at) {
  const bool letterBefore = at > 0 && IsLetter(rest[at - 1]);
  const bool letterAfter = at + 1 < rest.size() && IsLetter(rest[at + 1]);
  if (letterBefore) return false;
  if (!letterAfter) return true;
  // "Fixed" and "polymorphic" are clear here, while the p that begins "present" is not.
  return StartsWithWord(rest, at, "poly") || StartsWithWord(rest, at, "fix");
}

// The word around position `at` of `text`.
std::string WordAround(const std::string& text, std::size_t at) {
  // The character at `at` is taken as part of the word without a test, so `at` must be a valid
  // index: position 4 of "a snp," gives "snp".
  std::size_t begin = at;
  while (begin > 0 && IsLetter(text[begin - 1])) --begin;
  std::size_t end = at + 1;
  while (end < text.size() && IsLetter(text[end])) ++end;
  return text.substr(begin, end - begin);
}

// True when `line` (the start of a line) begins, after blanks, with a whole
// number followed by a separator or the end of what was read.
bool LooksLikeSiteLine(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  // Remembering where the digits start tells a lone sign or a blank line, which has no digits,
  // from a number.
  const std::size_t digitsBegin = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == digitsBegin) return false;
  // The cast matters where char is signed: a byte above 127 would be negative and pass for a
  // separator. "12 p" passes, "12abc" and "3.5" do not.
  return i == line.size() || static_cast<unsigned char>(line[i]) <= 32;
}

// Serves one call of Read, which uses up the stream. It keeps references to the stream and the
// file name, so both must outlive it; a null `warnings` means that none are wanted.
class InputFileReader {
 public:
  InputFileReader(std::istream& in, const std::string& fileName, std::vector<std::string>* warnings)
      : in_(in), reader_(in), fileName_(fileName), warnings_(warnings) {}

  ObservedData Read();

 private:
  // A whole number of the file; nullopt when the file has ended before it.
  std::optional<LongInt> ReadNumber(const std::string& what);
  char ReadSiteClass(LongInt position);
  void ReadGeneName(ObservedData& data);
  void CountIgnoredSiteLines(LongInt numVarSites);
  void CheckStream();
  void Warn(const std::string& warning) {
    if (warnings_ != nullptr) warnings_->push_back(warning);
  }
  // Being [[noreturn]], it lets Read use an optional's value straight after the test that refuses
  // an empty one.
  [[noreturn]] void Refuse(const std::string& problem) const;

  std::istream& in_;
  AnswerReader reader_;
  const std::string& fileName_;
  std::vector<std::string>* warnings_;
};

void InputFileReader::Refuse(const std::string& problem) const {
  throw FailureStop("The input file " + fileName_ + " cannot be analysed: " + problem);
}

void InputFileReader::CheckStream() {
  // Only bad() counts as a read error. Reaching the end of the input is no error here; the callers
  // see it as a missing item and word their own refusal.
  if (in_.bad()) throw FailureStop("Cannot read the input file " + fileName_);
}

std::optional<LongInt> InputFileReader::ReadNumber(const std::string& what) {
  const std::optional<std::string> item = reader_.ReadItem();
  // Comes before the test for a missing item, or a read error would be reported as a file that
  // ends too early.
  CheckStream();
  if (!item) return std::nullopt;
  const std::optional<std::int32_t> value = ParseWholeNumber(*item);
  if (!value) {
    throw FailureStop("Invalid input in the input file " + fileName_ + ": " + what + " is \"" + EchoText(*item) +
                      "\", not a whole number");
  }
  return *value;
}

// The first class letter among the next kClassSearchLength characters of the
// line, the rest of which is then skipped; '\0' when there is none.
char InputFileReader::ReadSiteClass(LongInt position) {
  // Taken while the reader still stands on the site's line, so that the warning names that line.
  const std::size_t lineNumber = reader_.LineNumber();
  const std::string rest = reader_.ReadLinePart(kClassSearchLength).value_or("");
  reader_.DiscardRestOfLine();
  CheckStream();
  for (std::size_t at = 0; at < rest.size(); ++at) {
    const char c = rest[at];
    // The first of the four letters decides, even inside a word: " snp fixed" is read as P from
    // "snp", with a warning, and "fixed" is never reached.
    if (c != 'p' && c != 'P' && c != 'f' && c != 'F') continue;
    const char siteClass = Lower(c) == 'p' ? 'P' : 'F';
    if (!ClassLetterStandsClear(rest, at)) {
      Warn("line " + std::to_string(lineNumber) + " (\"" + EchoText(std::to_string(position) + rest) +
           "\") takes its class letter " + std::string(1, c) + " from inside the word \"" +
           EchoText(WordAround(rest, at)) + "\": the site is read as " +
           (siteClass == 'P' ? "a polymorphism" : "a fixed difference"));
    }
    return siteClass;
  }
  return '\0';
}

void InputFileReader::ReadGeneName(ObservedData& data) {
  data.GeneName = reader_.ReadLinePart(kMaxGeneNameLength).value_or("");
  reader_.DiscardRestOfLine();
  CheckStream();
  const std::string& name = data.GeneName;
  const bool byteOrderMark =
      name.size() >= 2 && ((name[0] == '\xFF' && name[1] == '\xFE') || (name[0] == '\xFE' && name[1] == '\xFF'));
  // UTF-16 stores an ASCII letter with a zero byte beside it, so the search for NUL also finds
  // such a file when it has no byte-order mark.
  if (byteOrderMark || name.find('\0') != std::string::npos) {
    Refuse(
        "it is not plain text (its first line holds a UTF-16 byte-order mark or NUL characters); save it as plain "
        "text (ASCII or UTF-8)");
  }
}

// Counts the lines after the last site line that look like further site
// lines (a whole number first), which the analysis ignores.
void InputFileReader::CountIgnoredSiteLines(LongInt numVarSites) {
  LongInt ignored = 0;
  while (!reader_.AtEnd()) {
    const std::string start = reader_.ReadLinePart(kClassSearchLength).value_or("");
    reader_.DiscardRestOfLine();
    // The table is already complete at this point, so a read error among the surplus lines ends
    // the count without a warning instead of stopping the run as CheckStream would.
    if (in_.bad()) return;
    if (LooksLikeSiteLine(start)) ++ignored;
  }
  if (ignored > 0) {
    Warn("it states " + std::to_string(numVarSites) + " variable sites but has " + std::to_string(ignored) +
         " more site line" + (ignored == 1 ? "" : "s") + " after them; " + (ignored == 1 ? "it is" : "they are") +
         " ignored");
  }
}

ObservedData InputFileReader::Read() {
  ObservedData data;
  ReadGeneName(data);

  const std::optional<LongInt> count = ReadNumber("the number of variable sites");
  if (!count) Refuse("it ends before the number of variable sites");
  // Drops whatever follows the number, so a count line such as "12 sites" is accepted and the next
  // number read is the first position.
  reader_.DiscardRestOfLine();
  data.NumVarSites = *count;
  // Both limits are tested before the vectors are sized: a huge count would ask for as much
  // memory, and a negative one would become huge in the cast to size_t.
  if (data.NumVarSites > kMaxVarSites) {
    Refuse("it states " + std::to_string(data.NumVarSites) + " variable sites; at most " +
           std::to_string(kMaxVarSites) + " can be analysed");
  }
  if (data.NumVarSites <= 0) {
    Refuse("it states " + std::to_string(data.NumVarSites) +
           " variable sites; the analysis needs at least one polymorphism and one fixed difference");
  }

  // One element more than there are sites, because sites are numbered from 1 and element 0 is a
  // filler; SitePositionWarnings relies on the same layout.
  const auto size = static_cast<std::size_t>(data.NumVarSites) + 1;
  data.MySiteNumber.assign(size, 0);
  data.MyRealPoly.assign(size, '\0');
  for (LongInt i = 1; i <= data.NumVarSites; ++i) {
    const std::string site = "site " + std::to_string(i);
    const std::optional<LongInt> position = ReadNumber("the position of " + site);
    if (!position) {
      Refuse("it ends after " + std::to_string(i - 1) + " of its " + std::to_string(data.NumVarSites) + " site lines");
    }
    const char siteClass = ReadSiteClass(*position);
    if (siteClass == '\0') {
      Refuse(site + " (position " + std::to_string(*position) + ") has none of the letters p, P, f, F in the " +
             std::to_string(kClassSearchLength) + " characters after its position");
    }
    const auto index = static_cast<std::size_t>(i);
    data.MySiteNumber[index] = *position;
    data.MyRealPoly[index] = siteClass;
    // '\0' was refused above, so the else branch can only be 'F', and the two counts add up to
    // NumVarSites.
    if (siteClass == 'P') {
      ++data.NumPoly;
    } else {
      ++data.NumFixed;
    }
  }

  // Known only once every site is classed. A file with a single site always fails one of these two
  // tests.
  if (data.NumPoly == 0) Refuse("it has no polymorphism; the analysis needs at least one");
  if (data.NumFixed == 0) Refuse("it has no fixed difference; the analysis needs at least one");
  // Runs last, so a refused file is not read to its end, and is skipped when nobody would receive
  // the warning.
  if (warnings_ != nullptr) CountIgnoredSiteLines(data.NumVarSites);
  return data;
}

}  // namespace

ObservedData ReadInputFile(std::istream& in, const std::string& fileName, std::vector<std::string>* warnings) {
  return InputFileReader(in, fileName, warnings).Read();
}

// The three checks are independent, so one site can count in several. Positions 5, 3, 3, -1 with
// length 4 give three unordered pairs (the first is site 2 after site 1), one site below 1 and one
// beyond the length.
std::vector<std::string> SitePositionWarnings(const ObservedData& data, LongInt sequenceLength) {
  std::vector<std::string> warnings;
  const auto numSites = static_cast<LongInt>(data.MySiteNumber.size()) - 1;
  LongInt outOfOrder = 0;
  LongInt belowOne = 0;
  LongInt beyondLength = 0;
  std::string firstOutOfOrder;
  std::string firstBelowOne;
  std::string firstBeyondLength;
  const auto positionOf = [&data](LongInt i) { return data.MySiteNumber[static_cast<std::size_t>(i)]; };
  const auto siteAt = [&positionOf](LongInt i) {
    return "site " + std::to_string(i) + " (position " + std::to_string(positionOf(i)) + ")";
  };
  for (LongInt i = 1; i <= numSites; ++i) {
    // The increment is reached only when the pair is out of order, and comparing the old count
    // with 0 keeps the text of the first pair alone. Equal neighbours count too.
    if (i > 1 && positionOf(i) <= positionOf(i - 1) && outOfOrder++ == 0) {
      firstOutOfOrder = siteAt(i) + " follows " + siteAt(i - 1);
    }
    if (positionOf(i) < 1 && belowOne++ == 0) firstBelowOne = siteAt(i);
    if (positionOf(i) > sequenceLength && beyondLength++ == 0) firstBeyondLength = siteAt(i);
  }
  // Empty for a single case, which the sentence has already named in full.
  const auto inAll = [](LongInt count, const char* what) {
    return count > 1 ? " (" + std::to_string(count) + " " + what + " in all)" : std::string();
  };
  if (outOfOrder > 0) {
    warnings.push_back("the positions are not in ascending order: " + firstOutOfOrder +
                       inAll(outOfOrder, "such pairs") + "; the analysis takes the sites in the order of the file");
  }
  if (belowOne > 0) {
    warnings.push_back(firstBelowOne + " lies below position 1" + inAll(belowOne, "sites") +
                       "; positions count from 1");
  }
  if (beyondLength > 0) {
    warnings.push_back(firstBeyondLength + " lies beyond the sequence length of " + std::to_string(sequenceLength) +
                       " nucleotides" + inAll(beyondLength, "sites"));
  }
  return warnings;
}

}  // namespace halvorn
