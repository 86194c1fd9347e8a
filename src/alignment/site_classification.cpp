/*
 * Turns an alignment and the user's choice of names and columns into counts and a list of variable
 * sites. ClassifySites resolves names to row indices through SequenceChooser, the outgroup first,
 * because a default ingroup is whatever rows remain. It then reduces a column to two bytes, the OR
 * of the character bits over the ingroup rows and over the outgroup rows, and classes the column
 * from those bytes alone. KeptNames works from the selection without an alignment, so it can serve
 * before one is read, and CheckSitesUsable judges a finished classification. Unusable input leaves
 * these functions as a RefusedInput whose text tells the user what to change.
 */
#include "alignment/site_classification.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/edit_distance.h"
#include "common/errors.h"
#include "common/stop_source.h"
#include "statistics/heterogeneity_statistics.h"

namespace halvorn {
namespace {

// Each character is one bit: the four bases A, C, G, T (kBaseBits), then
// the three causes that make a column incomplete, in the order they count.
constexpr unsigned kBaseBits = 0x0F;
constexpr unsigned kGapBit = 0x10;
constexpr unsigned kMissingBit = 0x20;
constexpr unsigned kOtherBit = 0x40;

// Columns classed together; a stop request is heard between slices.
constexpr std::size_t kColumnSlice = std::size_t{1} << 20;
// Keep this at or above kLastNamesShown: NameChoicesText subtracts that from a list size known
// only to exceed this limit, and an unsigned difference below zero would wrap.
constexpr std::size_t kNamesListedWhole = 20;
constexpr std::size_t kClosestNamesShown = 5;
constexpr std::size_t kLastNamesShown = 3;

// Marks all 256 byte values as other first and then overwrites the known characters, so ambiguity
// codes and bytes above 127 need no entry of their own.
constexpr std::array<unsigned char, 256> MakeCharacterBits() {
  std::array<unsigned char, 256> bits{};
  bits.fill(kOtherBit);
  // The cast matters where char is signed: a byte above 127 would otherwise become a negative
  // index. The lookup in ClassifySites casts the same way.
  const auto set = [&bits](char c, unsigned bit) {
    bits[static_cast<unsigned char>(c)] = static_cast<unsigned char>(bit);
  };
  for (const char* base : {"Aa", "Cc", "Gg", "Tt"}) {
    // The base's place in "ACGT" gives its bit: G is at 2, so 'G' and 'g' both get 1 << 2 = 0x04.
    // Sharing a bit is what keeps mixed case from looking like a polymorphism.
    const unsigned bit = 1U << static_cast<unsigned>(std::string_view("ACGT").find(base[0]));
    set(base[0], bit);
    set(base[1], bit);
  }
  for (const char gap : {'-', '.'}) set(gap, kGapBit);
  for (const char missing : {'N', 'n', '?'}) set(missing, kMissingBit);
  return bits;
}
// Built at compile time, so classing a character costs one table read.
constexpr std::array<unsigned char, 256> kCharacterBits = MakeCharacterBits();

// A column number: digits only. One too large for a LongInt lies beyond any
// alignment, so it becomes the largest LongInt.
std::optional<LongInt> ParseColumn(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // The digit test comes before from_chars because from_chars accepts a leading minus sign.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  LongInt value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return std::numeric_limits<LongInt>::max();
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at the first dash and returns 1-based inclusive columns. A second dash stays in the END
// part and fails the digit test, so "10-20-30" is refused, as are "-5" and "5-", which leave one
// part empty. What is returned satisfies 1 <= START <= END <= columns, which the index arithmetic
// in ClassifySites relies on.
std::pair<LongInt, LongInt> ParseRegion(const std::string& region, LongInt columns) {
  const std::string shown = "--region " + region;
  const std::size_t dash = region.find('-');
  const std::optional<LongInt> start = dash == std::string::npos ? std::nullopt : ParseColumn(region.substr(0, dash));
  const std::optional<LongInt> end = dash == std::string::npos ? std::nullopt : ParseColumn(region.substr(dash + 1));
  if (!start || !end) {
    throw RefusedInput(shown +
                       " is not START-END; give the first and last alignment columns to use, counted from 1, "
                       "e.g. --region 101-2500");
  }
  // ParseColumn yields no negative numbers, so only a START of zero is caught here.
  if (*start < 1)
    throw RefusedInput(shown + " starts at column " + std::to_string(*start) + "; columns are counted from 1");
  if (*end < *start) throw RefusedInput(shown + " ends before it starts; give START-END with START <= END");
  // A number too large for a LongInt arrives as the largest LongInt and is refused here like other
  // columns past the end.
  if (*end > columns) {
    throw RefusedInput(shown + " ends beyond the alignment, which has " + std::to_string(columns) +
                       " columns; END may be at most " + std::to_string(columns));
  }
  return {*start, *end};
}

// Maps names to row indices by hash, so a long --ingroup list does not scan the alignment once per
// name. It keeps a reference to the alignment, which must outlive it.
class SequenceChooser {
 public:
  explicit SequenceChooser(const Alignment& alignment) : alignment_(alignment) {
    // emplace leaves an existing entry alone, so a name that occurs twice in the alignment
    // resolves to its first row.
    for (std::size_t i = 0; i < alignment.names.size(); ++i) indexOfName_.emplace(alignment.names[i], i);
  }

  // `option` opens the error message as its subject, so it is either a flag such as "--ingroup" or
  // a phrase such as "the outgroup sample".
  std::size_t Find(const std::string& name, const std::string& option) const {
    const auto found = indexOfName_.find(name);
    if (found == indexOfName_.end()) {
      throw RefusedInput(option + " names " + name + ", which is not in the alignment; " +
                         NameChoicesText(alignment_.names, name));
    }
    return found->second;
  }

 private:
  const Alignment& alignment_;
  std::unordered_map<std::string, std::size_t> indexOfName_;
};

}  // namespace

// Returns a clause without a final full stop, for the caller to append to its own message, e.g.
// "its 3 sequences are a, b, c". The plural is made by adding "s", so `noun` must be a word that
// allows it.
std::string NameChoicesText(const std::vector<std::string>& names, const std::string& wanted, const std::string& noun) {
  const std::string count = std::to_string(names.size());
  if (names.size() <= kNamesListedWhole) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : ", ") + names[i];
    return "its " + count + " " + noun + (names.size() == 1 ? " is " : "s are ") + list;
  }
  // The closest names, then the last ones, where an outgroup usually stands.
  const std::vector<std::string> closest = ClosestWords(names, wanted, kClosestNamesShown);
  std::string text = "of its " + count + " " + noun + "s, the closest to " + wanted + " are ";
  for (std::size_t i = 0; i < closest.size(); ++i) text += (i == 0 ? "" : ", ") + closest[i];
  text += ", and the last " + std::to_string(kLastNamesShown) + " are ";
  // The list has at least 21 names here, so the subtraction cannot wrap; 40 names show indices 37
  // to 39. A name may appear both here and among the closest.
  for (std::size_t i = names.size() - kLastNamesShown; i < names.size(); ++i) {
    text += (i == names.size() - kLastNamesShown ? "" : ", ") + names[i];
  }
  return text;
}

namespace {

// Trims spaces and tabs around each name but keeps those inside it. An empty piece is refused, so
// "a,,b" and "a," both throw, and so does an empty list; callers test for that first, since an
// empty --ingroup means the default.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t first = name.find_first_not_of(" \t");
    // For " ab " the first kept index is 1 and the last is 2, giving a length of 2 - 1 + 1 = 2. A
    // piece of blanks alone has no first index and becomes empty.
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t") - first + 1);
    if (name.empty()) {
      throw RefusedInput("--ingroup " + list + " holds an empty name; give the ingroup names separated by commas");
    }
    names.push_back(std::move(name));
    // The end is tested after the name is stored, because the last name has no comma behind it.
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// The row indices of the outgroup: the one named, or the whole sample.
std::vector<std::size_t> ChooseOutgroup(const SequenceChooser& chooser, const AlignmentSelection& selection,
                                        std::size_t rows) {
  // A given sample replaces the single name: selection.outgroup is not looked up in that case.
  if (selection.outgroupSample.empty()) return {chooser.Find(selection.outgroup, "--outgroup")};
  if (static_cast<LongInt>(selection.outgroupSample.size()) > kMaxOutgroupSample) {
    throw RefusedInput("the outgroup sample has " + std::to_string(selection.outgroupSample.size()) +
                       " sequences; at most " + std::to_string(kMaxOutgroupSample) +
                       " can be analysed; match fewer with --outgroup-match");
  }
  std::vector<std::size_t> outgroup;
  // Flags by row make the duplicate test one lookup per name.
  std::vector<bool> chosen(rows, false);
  for (const std::string& name : selection.outgroupSample) {
    const std::size_t row = chooser.Find(name, "the outgroup sample");
    if (chosen[row]) throw RefusedInput("the outgroup sample names " + name + " twice; name each sequence once");
    chosen[row] = true;
    outgroup.push_back(row);
  }
  return outgroup;
}

// The row indices of the ingroup, in the order chosen.
std::vector<std::size_t> ChooseIngroup(const Alignment& alignment, const SequenceChooser& chooser,
                                       const AlignmentSelection& selection, const std::vector<std::size_t>& outgroups) {
  std::vector<bool> inOutgroup(alignment.rows.size(), false);
  for (const std::size_t row : outgroups) inOutgroup[row] = true;
  std::vector<std::size_t> ingroup;
  // Without a list, the ingroup is every row outside the outgroup, in alignment order; with one,
  // the order typed is kept and shows in ingroupNames.
  if (selection.ingroup.empty()) {
    for (std::size_t i = 0; i < alignment.rows.size(); ++i) {
      if (!inOutgroup[i]) ingroup.push_back(i);
    }
  } else {
    std::vector<bool> chosen(alignment.rows.size(), false);
    for (const std::string& name : SplitNames(selection.ingroup)) {
      const std::size_t row = chooser.Find(name, "--ingroup");
      if (inOutgroup[row]) {
        throw RefusedInput("--ingroup names " + name + ", the outgroup; the outgroup cannot be in the ingroup as well");
      }
      if (chosen[row]) throw RefusedInput("--ingroup names " + name + " twice; name each sequence once");
      chosen[row] = true;
      ingroup.push_back(row);
    }
  }
  // The size limits are checked after both branches, so they bind the default ingroup as well as a
  // typed list.
  const auto count = static_cast<LongInt>(ingroup.size());
  if (count < kMinIngroupSequences) {
    throw RefusedInput("the ingroup has " + std::to_string(count) + " sequence" + (count == 1 ? "" : "s") +
                       "; at least " + std::to_string(kMinIngroupSequences) + " are needed besides the outgroup");
  }
  if (count > kMaxIngroupSequences) {
    throw RefusedInput("the ingroup has " + std::to_string(count) + " sequences; at most " +
                       std::to_string(kMaxIngroupSequences) + " can be analysed; choose them with --ingroup");
  }
  return ingroup;
}

}  // namespace

// Only gathers names, outgroup first; whether they exist or repeat is left to ClassifySites. An
// empty result means that every sequence is to be kept.
std::vector<std::string> KeptNames(const AlignmentSelection& selection) {
  if (selection.ingroup.empty() || selection.outgroup.empty()) return {};
  std::vector<std::string> names = {selection.outgroup};
  // The sample already contains the outgroup's name, so it replaces the list instead of extending
  // it.
  if (!selection.outgroupSample.empty()) names = selection.outgroupSample;
  try {
    for (std::string& name : SplitNames(selection.ingroup)) names.push_back(std::move(name));
  } catch (const RefusedInput&) {
    return {};  // every sequence kept; ClassifySites refuses the list
  }
  return names;
}

// Settles names, kept rows and region before reading any character, so a bad selection is refused
// without a pass over the data.
SiteClassification ClassifySites(const Alignment& alignment, const AlignmentSelection& selection,
                                 const StopSource* stop) {
  if (selection.outgroup.empty()) {
    throw RefusedInput("no outgroup given; name the outgroup sequence with --outgroup NAME");
  }
  const SequenceChooser chooser(alignment);
  const std::vector<std::size_t> outgroups = ChooseOutgroup(chooser, selection, alignment.rows.size());
  const std::vector<std::size_t> ingroup = ChooseIngroup(alignment, chooser, selection, outgroups);

  for (const std::size_t row : ingroup) {
    if (!alignment.kept[row]) throw RefusedInput("sequence " + alignment.names[row] + " was not kept when read");
  }
  for (const std::size_t row : outgroups) {
    if (!alignment.kept[row]) throw RefusedInput("sequence " + alignment.names[row] + " was not kept when read");
  }

  SiteClassification result;
  result.outgroupName = alignment.names[outgroups.front()];
  if (!selection.outgroupSample.empty()) {
    for (const std::size_t row : outgroups) result.outgroupNames.push_back(alignment.names[row]);
  }
  for (const std::size_t row : ingroup) result.ingroupNames.push_back(alignment.names[row]);
  result.alignmentColumns = alignment.columns;
  std::tie(result.firstColumn, result.lastColumn) = selection.region.empty()
                                                        ? std::pair<LongInt, LongInt>(1, alignment.columns)
                                                        : ParseRegion(selection.region, alignment.columns);

  // The columns go in slices: one pass along each row's slice gathers the
  // characters of every column in it (rows are contiguous, columns are not),
  // so the working memory is one slice, never a genome.
  const auto first = static_cast<std::size_t>(result.firstColumn - 1);
  // Both ends are inclusive: region 101-2500 gives first = 100 and width = 2400. An alignment with
  // no columns gives width 0, and the slice loop does not run.
  const auto width = static_cast<std::size_t>(result.lastColumn - result.firstColumn + 1);
  std::vector<unsigned char> ingroupBits(std::min(width, kColumnSlice));
  std::vector<unsigned char> outgroupBits(std::min(width, kColumnSlice));
  // ORs the bits of the given rows into one byte per column, so the byte tells which characters
  // occur there but not how often or in which row.
  const auto gather = [&](const std::vector<std::size_t>& rows, std::vector<unsigned char>& bits, std::size_t start,
                          std::size_t count) {
    // The buffers are reused, and bits left from the previous slice would be ORed into this one.
    std::fill(bits.begin(), bits.end(), static_cast<unsigned char>(0));
    for (const std::size_t row : rows) {
      // The row is read through a raw pointer, so each used row must hold at least lastColumn
      // characters.
      const char* column = alignment.rows[row].data() + first + start;
      for (std::size_t i = 0; i < count; ++i) bits[i] |= kCharacterBits[static_cast<unsigned char>(column[i])];
    }
  };
  for (std::size_t start = 0; start < width; start += kColumnSlice) {
    ThrowIfStopRequested(stop);
    // The last slice may be short: 2,500,000 columns make two slices of 1,048,576 and one of
    // 402,848.
    const std::size_t count = std::min(width - start, kColumnSlice);
    gather(ingroup, ingroupBits, start, count);
    gather(outgroups, outgroupBits, start, count);
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned outgroupBit = outgroupBits[i];
      // One incomplete character in any used row rules out the column. Testing the causes in a
      // fixed order counts it once, so a column with both a gap and an N is a gap column.
      const unsigned all = ingroupBits[i] | outgroupBit;
      if ((all & kGapBit) != 0) {
        ++result.gapColumns;
      } else if ((all & kMissingBit) != 0) {
        ++result.missingColumns;
      } else if ((all & kOtherBit) != 0) {
        ++result.otherColumns;
      } else {
        ++result.completeColumns;
        const LongInt position = result.completeColumns;
        // Column and position drift apart at each skipped column: in region 101-200 with a gap at
        // column 101, a complete column 102 has column 102 but position 1.
        const LongInt column = result.firstColumn + static_cast<LongInt>(start + i);
        // The number of set bits is the number of different bases: A and G give 0x01 | 0x04 =
        // 0x05, so two.
        const int ingroupBases = std::popcount(static_cast<unsigned>(ingroupBits[i] & kBaseBits));
        if (ingroupBases >= 2) {
          ++result.polymorphisms;
          if (ingroupBases >= 3) ++result.multiBasePolymorphisms;
          // Divergent means that no outgroup base occurs in the ingroup: A and G (0x05) against C
          // (0x02) share no bit. With several outgroup bases, one shared base is enough to prevent
          // it.
          if ((ingroupBits[i] & outgroupBit) == 0) ++result.divergentPolymorphisms;
          result.sites.push_back({position, column, 'P'});
        } else if (std::popcount(outgroupBit) >= 2) {
          ++result.outgroupPolymorphisms;  // one outgroup sequence never gets here
        } else if (ingroupBits[i] != outgroupBit) {
          // Each side has exactly one base here, so unequal bytes mean different bases. The
          // outgroup test must stay ahead of this one: A against A and C is 0x01 against 0x03 and
          // would pass as a fixed difference. Equal bytes are an invariant column, counted only in
          // completeColumns.
          ++result.fixedDifferences;
          result.sites.push_back({position, column, 'F'});
        }
      }
    }
  }
  return result;
}

void CheckSitesUsable(const SiteClassification& classification) {
  // Only chooses the wording: a region that spans the whole alignment is described like no region
  // at all.
  const bool whole = classification.firstColumn == 1 && classification.lastColumn == classification.alignmentColumns;
  const std::string where = whole ? "the alignment has"
                                  : "columns " + std::to_string(classification.firstColumn) + "-" +
                                        std::to_string(classification.lastColumn) + " have";
  const std::string complete = " in " + std::to_string(classification.completeColumns) + " complete columns";
  const std::string needed = "; the analysis needs at least one polymorphism and one fixed difference";
  if (classification.polymorphisms == 0) throw RefusedInput(where + " no polymorphism" + complete + needed);
  if (classification.fixedDifferences == 0) throw RefusedInput(where + " no fixed difference" + complete + needed);
  // Counts polymorphisms and fixed differences together, since both are entries in `sites`.
  const auto sites = static_cast<LongInt>(classification.sites.size());
  if (sites > kMaxVarSites) {
    throw RefusedInput(where + " " + std::to_string(sites) + " variable sites; a sites file holds at most " +
                       std::to_string(kMaxVarSites) + "; choose fewer columns with --region START-END");
  }
}

}  // namespace halvorn
