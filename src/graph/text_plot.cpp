/*
 * Turns windows into marks on a character grid and the grid into lines of text. The bounds are
 * searched for as counts of polymorphisms, then turned into rows by PlotRow, the same scaling that
 * places the windows, so marks and bounds agree in height. SetSignificanceRows has to come before
 * MarkWindow, because each simply overwrites the cells it touches. Lines reads the grid without
 * changing it, so a plot can be drawn again.
 */
#include "graph/text_plot.h"

#include <utility>

#include "common/field_format.h"
#include "statistics/g_statistic.h"

namespace halvorn {
namespace {

constexpr int kFirstDrawnColumn = 1;
constexpr int kLastDrawnColumn = TextPlot::kLastColumn - 1;

bool Reaches(int a, SmallInt w, LongInt numPoly, LongInt numFixed, long double critical) {
  return WindowG(a, w, numPoly, numFixed) >= critical;
}

// The label before a row: its share on every fourth row, "poly" on row 11.
std::string RowLabel(int row) {
  // Row 8 is labelled 0.40, as 8 / 20. Row 11 is not a multiple of 4, so its word never competes
  // with a number.
  if (row % 4 == 0) {
    return "     " + Real80Field(static_cast<long double>(row) / 20.0L, 4, 2) + " |";
  }
  if (row == 11) return "poly      |";
  return "          |";
}

std::string AxisLine(LongInt firstPosition, LongInt lastPosition) {
  std::string line = "      ";
  const long double first = firstPosition;
  const long double span = static_cast<long double>(lastPosition) - first;
  // Seven labels, at k = 0, 10 and so on to 60. With first = 100 and last = 700, k = 30 gives 100
  // + 0.5 * 600 = 400.
  for (int k = 0; k <= TextPlot::kLastColumn; k += 10) {
    const long double position = first + (static_cast<long double>(k) / 60.0L) * span;
    line += IntField(RoundHalfEven(position), 6);
    line += "    ";
  }
  return line;
}

}  // namespace

SignificanceCounts FindSignificanceCounts(SmallInt w, LongInt numPoly, LongInt numFixed, LongInt numVarSites,
                                          long double critical) {
  SignificanceCounts counts;
  // With w = 10 and 30 polymorphisms among 60 sites, the product is 300 and the expected count 5.
  // The upper search then tries 5 to 10 and the lower one 5 down to 0. Both include the expected
  // count, so if that already reaches critical, upper and lower are equal. numVarSites must not be
  // 0.
  const long product = static_cast<long>(w) * numPoly;
  const long long rounded = RoundHalfEven(static_cast<long double>(product) / static_cast<long double>(numVarSites));
  const auto expected = static_cast<int>(rounded);
  for (int a = expected; a <= w; ++a) {
    if (Reaches(a, w, numPoly, numFixed, critical)) {
      counts.upper = a;
      break;
    }
  }
  for (int a = expected; a >= 0; --a) {
    if (Reaches(a, w, numPoly, numFixed, critical)) {
      counts.lower = a;
      break;
    }
  }
  return counts;
}

SignificanceRows FindSignificanceRows(SmallInt w, LongInt numPoly, LongInt numFixed, LongInt numVarSites,
                                      long double critical) {
  const SignificanceCounts counts = FindSignificanceCounts(w, numPoly, numFixed, numVarSites, critical);
  SignificanceRows rows;
  // Rows are coarser than counts once w exceeds 20. With w = 100, counts 80 and 81 both fall on
  // row 16, so an X on a dotted row may still be short of the bound.
  if (counts.upper) rows.upper = PlotRow(static_cast<SmallInt>(*counts.upper), w);
  if (counts.lower) rows.lower = PlotRow(static_cast<SmallInt>(*counts.lower), w);
  return rows;
}

// For a from 0 to w the row stays within 0 to 20, which the grid's indexing relies on; w must not
// be 0. For example, 3 of 4 gives 60 / 4 = row 15.
int PlotRow(SmallInt a, SmallInt w) {
  const long product = 20L * a;
  return static_cast<int>(RoundHalfEven(static_cast<long double>(product) / static_cast<long double>(w)));
}

std::optional<long long> PlotColumn(LongInt start, LongInt end, LongInt lastPosition) {
  if (lastPosition <= 0) return std::nullopt;
  // Added in long long so that two large positions can't overflow LongInt. A window from 100 to
  // 300 with the last site at 1000 has midpoint 200 and column 12.
  const long long sum = static_cast<long long>(start) + end;
  const long double midpoint = static_cast<long double>(sum) / 2.0L;
  return RoundHalfEven(midpoint / static_cast<long double>(lastPosition) * 60.0L);
}

TextPlot::TextPlot() {
  for (auto& row : grid_) row.fill(' ');
  grid_[0].fill('-');
  grid_[kTopRow].fill('-');
}

void TextPlot::SetSignificanceRows(const SignificanceRows& rows) {
  significance_ = rows;
  for (const auto& row : {rows.upper, rows.lower}) {
    if (!row) continue;
    auto& cells = grid_[static_cast<std::size_t>(*row)];
    for (int x = kFirstDrawnColumn; x <= kLastDrawnColumn; ++x) cells[static_cast<std::size_t>(x)] = '.';
  }
}

void TextPlot::MarkWindow(LongInt start, LongInt end, SmallInt a, SmallInt w, LongInt lastPosition) {
  const auto column = PlotColumn(start, end, lastPosition);
  // The column is compared while still a long long, before it becomes an index. A midpoint of 995
  // out of 1000 gives 59.7, rounds to column 60 and is dropped.
  if (!column || *column < kFirstDrawnColumn || *column > kLastDrawnColumn) return;
  grid_[static_cast<std::size_t>(PlotRow(a, w))][static_cast<std::size_t>(*column)] = 'X';
}

bool TextPlot::IsSignificanceRow(int row) const {
  return (significance_.upper && *significance_.upper == row) || (significance_.lower && *significance_.lower == row);
}

std::vector<std::string> TextPlot::Lines(LongInt firstPosition, LongInt lastPosition) const {
  std::vector<std::string> lines;
  lines.emplace_back();
  lines.emplace_back();
  for (int y = kTopRow; y >= 0; --y) {
    const auto& row = grid_[static_cast<std::size_t>(y)];
    std::string line = RowLabel(y);
    // The end iterator is exclusive, hence the + 1: columns 1 to 59 are copied, 59 characters
    // between the two bars.
    line.append(row.begin() + kFirstDrawnColumn, row.begin() + kLastDrawnColumn + 1);
    line += IsSignificanceRow(y) ? "| P<0.05" : "|";
    lines.push_back(std::move(line));
  }
  lines.push_back(AxisLine(firstPosition, lastPosition));
  lines.emplace_back("                              Midpoint of sliding window");
  lines.emplace_back();
  return lines;
}

void TextPlot::Draw(Console& console, LongInt firstPosition, LongInt lastPosition) const {
  for (const std::string& line : Lines(firstPosition, lastPosition)) console.WriteLine(line);
}

}  // namespace halvorn
