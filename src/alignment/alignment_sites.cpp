/*
 * Turns an alignment into the text of a sites file and the messages shown with it.
 * MakeAlignmentSites settles the gene name, reads the FASTA rows, resolves match texts to sequence
 * names, classifies the columns and renders the sites. SummaryText words such a result for the
 * user, and RunCommandText needs just its classification and a path. Match texts can be resolved
 * only once the read has supplied the names, so reading comes before MatchedSelection. The
 * functions keep nothing between calls and work from their arguments.
 */
#include "alignment/alignment_sites.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "alignment/fasta_alignment.h"
#include "common/errors.h"
#include "common/numeric_types.h"
#include "observed/input_reader.h"

namespace halvorn {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return text;
}

std::string WithoutExtension(const std::string& name) {
  // A dot in first place marks no extension, so ".fa" stays as it is, while "adh.v2.fa" gives
  // "adh.v2".
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A path as a POSIX shell takes it: bare when it holds only safe characters.
std::string ShellWord(const std::string& path) {
  // An empty path must be quoted too, or the argument would vanish from the command; it comes out
  // as ''.
  const bool safe = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("_./,:=+-@%").find(c) != std::string_view::npos;
  });
  if (safe) return path;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoted part, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReportPathFor(const std::string& sitesPath) {
  const std::string suffix = ".sites.txt";
  // The suffix is compared without regard to case, and something must stand before it:
  // "out/adh.SITES.txt" gives "out/adh.report.txt". Any other name loses its last extension
  // instead, so "out/adh.txt" gives "out/adh.report.txt" as well.
  if (sitesPath.size() > suffix.size() && Lower(sitesPath.substr(sitesPath.size() - suffix.size())) == suffix) {
    return sitesPath.substr(0, sitesPath.size() - suffix.size()) + ".report.txt";
  }
  const std::filesystem::path path(sitesPath);
  return (path.parent_path() / (WithoutExtension(path.filename().string()) + ".report.txt")).string();
}

std::string Plural(LongInt count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

FastaReadOptions ReadOptions(const AlignmentSource& source) {
  FastaReadOptions options;
  // The rows to keep come from the selection as given, since match texts are resolved after the
  // read; an empty list makes the reader keep every row.
  options.keep = KeptNames(source.selection);
  options.maxBytes = source.maxBytes;
  options.stop = source.stop;
  return options;
}

}  // namespace

std::string DefaultGeneName(const std::string& path) {
  const std::string file = std::filesystem::path(path).filename().string();
  std::string name = file;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    const std::string extension = Lower(name.substr(dot));
    // Just the compression extension goes here, so that "adh.fa.gz" reaches WithoutExtension as
    // "adh.fa". The name ".gz" is erased to nothing, and the fallback below then returns the file
    // name.
    if (extension == ".gz" || extension == ".bgz" || extension == ".bgzf") name.erase(dot);
  }
  name = WithoutExtension(name);
  return name.empty() ? file : name;
}

std::string DefaultSitesPath(const std::string& alignmentPath) { return DefaultGeneName(alignmentPath) + ".sites.txt"; }

std::string SitesFileText(const std::string& geneName, const std::vector<ClassifiedSite>& sites) {
  std::string text = geneName + "\n" + std::to_string(sites.size()) + "\n";
  for (const ClassifiedSite& site : sites) {
    text += std::to_string(site.position);
    text += ' ';
    text += site.siteClass;
    text += " column ";
    text += std::to_string(site.column);
    text += '\n';
  }
  return text;
}

ObservedData ObservedSites(const std::string& geneName, const std::vector<ClassifiedSite>& sites) {
  ObservedData data;
  data.GeneName = geneName.substr(0, kMaxGeneNameLength);
  data.NumVarSites = static_cast<LongInt>(sites.size());
  // Both arrays count from 1: slot 0 is a filler and element i of the vector goes to slot i + 1,
  // hence one slot more than there are sites.
  data.MySiteNumber.assign(sites.size() + 1, 0);
  data.MyRealPoly.assign(sites.size() + 1, '\0');
  for (std::size_t i = 0; i < sites.size(); ++i) {
    data.MySiteNumber[i + 1] = sites[i].position;
    data.MyRealPoly[i + 1] = sites[i].siteClass;
    // The conditional picks the counter itself, not its value, so ++ raises one of the two; a
    // class other than 'P' counts as fixed.
    ++(sites[i].siteClass == 'P' ? data.NumPoly : data.NumFixed);
  }
  return data;
}

// A negative descriptor makes the other overload read from source.path.
AlignmentSites MakeAlignmentSites(const AlignmentSource& source) { return MakeAlignmentSites(source, -1); }

namespace {

// The selection with --outgroup-match and --ingroup-match put as names.
AlignmentSelection MatchedSelection(const AlignmentSource& source, const std::vector<std::string>& names) {
  AlignmentSelection selection = source.selection;
  if (!source.outgroupMatch.empty()) {
    // Names are tried in file order and the test is case-sensitive: with sim_1 before sim_2 in the
    // file, the text "sim" picks sim_1.
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
      return name.find(source.outgroupMatch) != std::string::npos;
    });
    if (found == names.end()) {
      throw RefusedInput("--outgroup-match " + source.outgroupMatch +
                         " is part of no sequence name in the alignment; " +
                         NameChoicesText(names, source.outgroupMatch));
    }
    selection.outgroup = *found;
    if (source.outgroupAll) {
      for (const std::string& name : names) {
        if (name.find(source.outgroupMatch) != std::string::npos) selection.outgroupSample.push_back(name);
      }
    }
  }
  // Holds the selection by reference and is called after the outgroup is settled, so it sees the
  // outgroup just resolved or, without a match text, the one given.
  const auto inOutgroup = [&selection](const std::string& name) {
    return name == selection.outgroup || std::find(selection.outgroupSample.begin(), selection.outgroupSample.end(),
                                                   name) != selection.outgroupSample.end();
  };
  if (!source.ingroupMatch.empty()) {
    selection.ingroup.clear();
    for (const std::string& name : names) {
      // For mel_1, mel_2, sim_1 and sim_2 with outgroup text "sim" and ingroup text "_", the
      // ingroup becomes "mel_1,mel_2,sim_2"; with outgroupAll, sim_2 belongs to the outgroup as
      // well and drops out.
      if (inOutgroup(name) || name.find(source.ingroupMatch) == std::string::npos) continue;
      selection.ingroup += (selection.ingroup.empty() ? "" : ",") + name;
    }
    if (selection.ingroup.empty()) {
      throw RefusedInput("--ingroup-match " + source.ingroupMatch +
                         " is part of no sequence name besides the outgroup's; " +
                         NameChoicesText(names, source.ingroupMatch));
    }
  }
  return selection;
}

}  // namespace

AlignmentSites MakeAlignmentSites(const AlignmentSource& source, int fd) {
  AlignmentSites result;
  result.geneName = source.geneName.empty() ? DefaultGeneName(source.path) : source.geneName;
  // Checked before the read, so a bad name costs no time on a large file. A line break would move
  // the site count off the second line of the sites file.
  if (result.geneName.find_first_of("\r\n") != std::string::npos) {
    throw RefusedInput("--name holds a line break; the gene name is a single line");
  }
  const Alignment alignment = fd >= 0 ? ReadFastaAlignment(fd, source.path, ReadOptions(source))
                                      : ReadFastaAlignment(source.path, ReadOptions(source));
  result.classification = ClassifySites(alignment, MatchedSelection(source, alignment.names), source.stop);
  CheckSitesUsable(result.classification);
  result.sitesText = SitesFileText(result.geneName, result.classification.sites);
  return result;
}

std::string SummaryText(const std::string& alignmentPath, const AlignmentSites& sites) {
  const SiteClassification& c = sites.classification;
  // Both ends are included: columns 101 to 400 make 300, and with 280 of them complete, 20 are
  // skipped.
  const LongInt used = c.lastColumn - c.firstColumn + 1;
  const LongInt skipped = used - c.completeColumns;
  std::string text;
  text += "Alignment: " + alignmentPath + ", " + Plural(c.alignmentColumns, "column", "columns") + "\n";
  text += "Gene name: " + sites.geneName + "\n";
  text += "Ingroup: " + Plural(static_cast<LongInt>(c.ingroupNames.size()), "sequence", "sequences") + " (" +
          ListNames(c.ingroupNames) + ")\n";
  // An empty outgroupNames stands for a single outgroup sequence, named in outgroupName; a filled
  // one holds the whole sample.
  if (c.outgroupNames.empty()) {
    text += "Outgroup: 1 sequence (" + c.outgroupName + ")\n";
  } else {
    text += "Outgroup: " + Plural(static_cast<LongInt>(c.outgroupNames.size()), "sequence", "sequences") + " (" +
            ListNames(c.outgroupNames) + "), the whole sample\n";
  }
  text += "Columns used: " + std::to_string(c.firstColumn) + "-" + std::to_string(c.lastColumn) + " (" +
          Plural(used, "column", "columns") + ")\n";
  text += "Complete columns: " + std::to_string(c.completeColumns) + " (site positions count these, 1 to " +
          std::to_string(c.completeColumns) + "; each site line also names its alignment column)\n";
  text += "Skipped columns: " + std::to_string(skipped) + " (" + std::to_string(c.gapColumns) + " with a gap, " +
          std::to_string(c.missingColumns) + " with missing data, " + std::to_string(c.otherColumns) +
          " with another character)\n";
  text += "Polymorphisms: " + std::to_string(c.polymorphisms) + " (" + std::to_string(c.multiBasePolymorphisms) +
          " with three or more bases in the ingroup, " + std::to_string(c.divergentPolymorphisms) +
          " where the outgroup base is none of the ingroup bases)\n";
  text += "Fixed differences: " + std::to_string(c.fixedDifferences) + "\n";
  // A single outgroup sequence has one base in a column, so this count has a meaning just for a
  // sample.
  if (!c.outgroupNames.empty()) {
    text += "Polymorphic in the outgroup only: " + std::to_string(c.outgroupPolymorphisms) +
            " (one base in the ingroup, two or more in the outgroup; not fixed differences, left out)\n";
  }
  text += "Variable sites: " + std::to_string(c.sites.size()) + "\n";
  return text;
}

std::string RunCommandText(const std::string& sitesPath, const SiteClassification& classification) {
  std::string text = "halvorn run --input " + ShellWord(sitesPath) + " --sequences " +
                     std::to_string(classification.ingroupNames.size()) + " --length " +
                     std::to_string(classification.completeColumns) +
                     " --recombination 0,10 --null-model coalescent --replicates 1000 --output " +
                     ShellWord(ReportPathFor(sitesPath)) + "\n";
  const std::string range = "Note: halvorn run takes a --length from " + std::to_string(kMinRunLength) + " to " +
                            std::to_string(kMaxRunLength) + "; ";
  // The command above keeps the length unchanged; the note follows it when the length lies outside
  // the range, whose two ends are both allowed.
  if (classification.completeColumns > kMaxRunLength) {
    text += range + "choose at most " + std::to_string(kMaxRunLength) +
            " complete columns with --region to analyse these sites\n";
  } else if (classification.completeColumns < kMinRunLength) {
    text += range + "these " + std::to_string(classification.completeColumns) + " complete columns are too few\n";
  }
  return text;
}

}  // namespace halvorn
