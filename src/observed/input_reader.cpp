#include "observed/input_reader.h"

#include <optional>

#include "common/answer_reader.h"
#include "common/failure_stop.h"

namespace halvorn {
namespace {

class InputFileReader {
 public:
  InputFileReader(std::istream& in, const std::string& fileName) : in_(in), reader_(in), fileName_(fileName) {}

  ObservedData Read();

 private:
  // A whole number of the file; nullopt when the file has ended before it.
  std::optional<LongInt> ReadNumber(const std::string& what);
  char ReadSiteClass();
  void CheckStream();
  [[noreturn]] void Refuse(const std::string& problem) const;

  std::istream& in_;
  AnswerReader reader_;
  const std::string& fileName_;
};

void InputFileReader::Refuse(const std::string& problem) const {
  throw FailureStop("The input file " + fileName_ + " cannot be analysed: " + problem);
}

void InputFileReader::CheckStream() {
  if (in_.bad()) throw FailureStop("Cannot read the input file " + fileName_);
}

std::optional<LongInt> InputFileReader::ReadNumber(const std::string& what) {
  const std::optional<std::string> item = reader_.ReadItem();
  CheckStream();
  if (!item) return std::nullopt;
  const std::optional<std::int32_t> value = ParseWholeNumber(*item);
  if (!value) {
    throw FailureStop("Invalid input in the input file " + fileName_ + ": " + what + " is \"" + *item +
                      "\", not a whole number");
  }
  return *value;
}

// The first class letter among the next kClassSearchLength characters of the
// line, the rest of which is then skipped; '\0' when there is none.
char InputFileReader::ReadSiteClass() {
  const std::string rest = reader_.ReadLinePart(kClassSearchLength).value_or("");
  reader_.DiscardRestOfLine();
  CheckStream();
  for (const char c : rest) {
    if (c == 'p' || c == 'P') return 'P';
    if (c == 'f' || c == 'F') return 'F';
  }
  return '\0';
}

ObservedData InputFileReader::Read() {
  ObservedData data;
  data.GeneName = reader_.ReadLinePart(kMaxGeneNameLength).value_or("");
  reader_.DiscardRestOfLine();
  CheckStream();

  const std::optional<LongInt> count = ReadNumber("the number of variable sites");
  if (!count) Refuse("it ends before the number of variable sites");
  reader_.DiscardRestOfLine();
  data.NumVarSites = *count;
  if (data.NumVarSites > kMaxVarSites) {
    Refuse("it states " + std::to_string(data.NumVarSites) + " variable sites; at most " +
           std::to_string(kMaxVarSites) + " can be analysed");
  }
  if (data.NumVarSites <= 0) {
    Refuse("it states " + std::to_string(data.NumVarSites) +
           " variable sites; the analysis needs at least one polymorphism and one fixed difference");
  }

  const auto size = static_cast<std::size_t>(data.NumVarSites) + 1;
  data.MySiteNumber.assign(size, 0);
  data.MyRealPoly.assign(size, '\0');
  for (LongInt i = 1; i <= data.NumVarSites; ++i) {
    const std::string site = "site " + std::to_string(i);
    const std::optional<LongInt> position = ReadNumber("the position of " + site);
    if (!position) {
      Refuse("it ends after " + std::to_string(i - 1) + " of its " + std::to_string(data.NumVarSites) + " site lines");
    }
    const char siteClass = ReadSiteClass();
    if (siteClass == '\0') {
      Refuse(site + " (position " + std::to_string(*position) + ") has none of the letters p, P, f, F in the " +
             std::to_string(kClassSearchLength) + " characters after its position");
    }
    const auto index = static_cast<std::size_t>(i);
    data.MySiteNumber[index] = *position;
    data.MyRealPoly[index] = siteClass;
    if (siteClass == 'P') {
      ++data.NumPoly;
    } else {
      ++data.NumFixed;
    }
  }

  if (data.NumPoly == 0) Refuse("it has no polymorphism; the analysis needs at least one");
  if (data.NumFixed == 0) Refuse("it has no fixed difference; the analysis needs at least one");
  return data;
}

}  // namespace

ObservedData ReadInputFile(std::istream& in, const std::string& fileName) {
  return InputFileReader(in, fileName).Read();
}

}  // namespace halvorn
