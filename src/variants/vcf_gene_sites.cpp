/*
 * Classes the positions of genes from the genotypes of a VCF or BCF, comparing an ingroup of
 * samples with one outgroup sample, and hands each gene's result to a callback. The reader opens
 * the file, checks any index, resolves the samples and loads the mask before it walks the records.
 * With an index it queries gene by gene; without one it reads the file from start to end and keeps
 * open the genes around the current position. A record is reduced to one status byte, stored by
 * the genes that cover it; finishing a gene turns its bytes into counts and sites.
 */
#include "variants/vcf_gene_sites.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kseq.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>

#include "alignment/fasta_alignment.h"
#include "alignment/site_classification.h"
#include "common/errors.h"
#include "common/regular_file.h"
#include "variants/variants_error.h"
#include "variants/vcf_record_shape.h"

namespace halvorn {
namespace {

// ---- htslib handles -------------------------------------------------------

struct HtsFileClose {
  // The result of hts_close is dropped: the file is opened for reading, so no buffered output can
  // be lost here.
  void operator()(htsFile* file) const { hts_close(file); }
};
struct HeaderDestroy {
  void operator()(bcf_hdr_t* header) const { bcf_hdr_destroy(header); }
};
struct RecordDestroy {
  void operator()(bcf1_t* record) const { bcf_destroy(record); }
};
struct IndexDestroy {
  void operator()(hts_idx_t* index) const { hts_idx_destroy(index); }
};
struct TabixDestroy {
  void operator()(tbx_t* index) const { tbx_destroy(index); }
};
struct IteratorDestroy {
  void operator()(hts_itr_t* iterator) const { hts_itr_destroy(iterator); }
};
using FilePtr = std::unique_ptr<htsFile, HtsFileClose>;
using HeaderPtr = std::unique_ptr<bcf_hdr_t, HeaderDestroy>;
using RecordPtr = std::unique_ptr<bcf1_t, RecordDestroy>;
using IndexPtr = std::unique_ptr<hts_idx_t, IndexDestroy>;
using TabixPtr = std::unique_ptr<tbx_t, TabixDestroy>;
using IteratorPtr = std::unique_ptr<hts_itr_t, IteratorDestroy>;

// A buffer htslib grows with realloc.
template <typename T>
struct HtsBuffer {
  // Passed by address together with capacity to bcf_get_genotypes, which may move the block and
  // update both; keep the two in step.
  T* data = nullptr;
  int capacity = 0;
  HtsBuffer() = default;
  // A copy would free the same block twice.
  HtsBuffer(const HtsBuffer&) = delete;
  HtsBuffer& operator=(const HtsBuffer&) = delete;
  ~HtsBuffer() { std::free(data); }  // NOLINT(cppcoreguidelines-no-malloc): htslib allocates it
};

// Owns a kstring_t whose buffer is reused from line to line and freed once, hence no copying.
struct KString {
  kstring_t text = KS_INITIALIZE;
  KString() = default;
  KString(const KString&) = delete;
  KString& operator=(const KString&) = delete;
  ~KString() { ks_free(&text); }
};

// ---- the verdict on one record --------------------------------------------

// A position's status in an open gene, one byte each. The drop causes keep
// the order in which they are tried (and VcfDroppedPositions' fields).
enum Status : std::uint8_t {
  kOutside = 0,  // between two pieces of a gene: not part of it
  // The starting state of a position inside a gene; it stays so until a SNP record is stored
  // there.
  kUnlisted,
  kMasked,
  kFiltered,
  kLowQuality,
  kIngroupMissing,
  kOutgroupMissing,
  kOutgroupHeterozygous,
  kOtherGenotype,
  kInvariant,
  kPolymorphism,
  kFixedDifference,
};
// The low four bits hold the Status, whose largest value is 11; the flags lie above them. Compare
// a stored byte with a Status after applying this mask, or a flagged polymorphism such as 0x8A (10
// with the divergent flag) matches nothing.
constexpr std::uint8_t kStatusMask = 0x0F;
constexpr std::uint8_t kMultiBaseFlag = 0x40;  // a polymorphism with three or four ingroup bases
constexpr std::uint8_t kDivergentFlag = 0x80;  // a polymorphism whose outgroup base no ingroup sequence has

// One bit per base lets a set of bases be joined with OR, compared with AND and counted with
// popcount: A and G give 1 | 4 = 5. Zero means not a plain base, N included.
unsigned BaseBit(char base) {
  switch (base) {
    case 'A':
    case 'a':
      return 1U;
    case 'C':
    case 'c':
      return 2U;
    case 'G':
    case 'g':
      return 4U;
    case 'T':
    case 't':
      return 8U;
    default:
      return 0U;
  }
}

// What one record says about its position. The sequence count has meaning when the status is
// kInvariant or later; an earlier return may leave it partly summed.
struct Verdict {
  bool snp = false;
  std::uint8_t status = kUnlisted;  // with the polymorphism flags
  LongInt sequences = 0;            // ingroup alleles at a complete position
};

// Turns one record into a Verdict. It carries state from call to call: IsSnp fills alleleBits_ for
// the record that Judge then reads, and Judge leaves the ploidies for Ploidy, so the three must be
// called in that order for the same record.
class RecordJudge {
 public:
  RecordJudge(const bcf_hdr_t* header, const VcfSiteRules& rules, std::vector<int> ingroup, int outgroup)
      : header_(header), rules_(rules), ingroup_(std::move(ingroup)), outgroup_(outgroup) {
    passId_ = bcf_hdr_id2int(header, BCF_DT_ID, "PASS");
  }

  // Whether the record is a SNP record, by its alleles alone.
  bool IsSnp(bcf1_t* record) {
    // Unpacks up to the alleles, which is enough here and spares the genotype columns of records
    // that turn out not to be SNPs.
    bcf_unpack(record, BCF_UN_STR);
    alleleBits_.assign(record->n_allele, 0U);
    const char* ref = record->d.allele[0];
    // REF must be exactly one of A, C, G or T, in either case. Reading allele[0] relies on the
    // record having at least one allele, which RefuseMalformed has checked before Feed.
    if (ref[0] == '\0' || ref[1] != '\0' || BaseBit(ref[0]) == 0) return false;
    alleleBits_[0] = BaseBit(ref[0]);
    for (unsigned i = 1; i < record->n_allele; ++i) {
      // A one-base ALT gets its bit; a placeholder allele keeps bit 0 and does not disqualify the
      // record. REF A with ALT G,<*> gives {1, 4, 0}, while an ALT of AT makes the whole record a
      // non-SNP. A record without ALT passes, so invariant sites of an all-sites VCF are judged
      // too.
      const std::string_view allele(record->d.allele[i]);
      if (allele.size() == 1 && BaseBit(allele[0]) != 0) {
        alleleBits_[i] = BaseBit(allele[0]);
      } else if (allele != "<*>" && allele != "<NON_REF>" && allele != "*" && allele != "<X>") {
        return false;
      }
    }
    return true;
  }

  // After IsSnp: the status of the record's position, and the ploidy of each ingroup sample.
  Verdict Judge(bcf1_t* record) {
    // The tests run in the order of the Status values and the first that fails decides, so a
    // position is counted under one cause even when several apply.
    Verdict verdict;
    verdict.snp = true;
    bcf_unpack(record, BCF_UN_ALL);
    if (rules_.passOnly) {
      // A record with an empty FILTER list passes this loop, as does one that lists PASS alone;
      // one other filter is enough to drop it.
      for (int i = 0; i < record->d.n_flt; ++i) {
        if (record->d.flt[i] != passId_) {
          verdict.status = kFiltered;
          return verdict;
        }
      }
    }
    // A missing QUAL fails any minimum. It has to be tested by itself because htslib stores it as
    // a NaN, for which the comparison with the minimum is false.
    if (rules_.minQual && (bcf_float_is_missing(record->qual) || record->qual < *rules_.minQual)) {
      verdict.status = kLowQuality;
      return verdict;
    }
    const int values = bcf_get_genotypes(header_, record, &genotypes_.data, &genotypes_.capacity);
    const int samples = bcf_hdr_nsamples(header_);
    // No genotype values at all count as missing in the ingroup; the test also keeps the division
    // below from dividing by zero.
    if (values <= 0 || samples == 0) {
      verdict.status = kIngroupMissing;
      return verdict;
    }
    // htslib gives every sample the same number of slots, that of the highest ploidy in the
    // record, and pads shorter genotypes with bcf_int32_vector_end. With 4 samples and 8 values
    // the width is 2, and a haploid sample fills one slot and ends at the second.
    const int width = values / samples;
    // Collects one sample's bases and allele count and tells whether its genotype is complete. One
    // missing allele makes the sample missing, so 0/. is treated like ./. here.
    const auto alleles = [&](int sample, unsigned& bits, int& count, bool& symbolic) {
      const std::int32_t* gt = genotypes_.data + static_cast<std::ptrdiff_t>(sample) * width;
      bits = 0;
      count = 0;
      symbolic = false;
      for (int j = 0; j < width && gt[j] != bcf_int32_vector_end; ++j) {
        if (bcf_gt_is_missing(gt[j])) return false;
        const int allele = bcf_gt_allele(gt[j]);
        // An index outside the record's alleles counts as missing; used as it stands it would read
        // beyond alleleBits_.
        if (allele < 0 || allele >= static_cast<int>(alleleBits_.size())) return false;
        const unsigned bit = alleleBits_[static_cast<std::size_t>(allele)];
        if (bit == 0) symbolic = true;
        // Set when an allele adds a base to those already seen in this sample. Ingroup samples set
        // it as well, which is why it is cleared before the outgroup is examined.
        if (count > 0 && (bits & bit) == 0 && bit != 0) heterozygous_ = true;
        bits |= bit;
        ++count;
      }
      return count > 0;
    };
    unsigned ingroupBits = 0;
    bool symbolic = false;
    ploidy_.resize(ingroup_.size());
    // The first incomplete ingroup sample drops the position, so a position that is kept has the
    // full number of ingroup sequences.
    for (std::size_t i = 0; i < ingroup_.size(); ++i) {
      unsigned bits = 0;
      int count = 0;
      bool sampleSymbolic = false;
      if (!alleles(ingroup_[i], bits, count, sampleSymbolic)) {
        verdict.status = kIngroupMissing;
        return verdict;
      }
      ingroupBits |= bits;
      symbolic = symbolic || sampleSymbolic;
      // Kept per sample because OpenGene::Add names one sequence for each allele copy.
      ploidy_[i] = count;
      verdict.sequences += count;
    }
    unsigned outgroupBits = 0;
    int outgroupCount = 0;
    bool outgroupSymbolic = false;
    // Clears what heterozygous ingroup samples have left behind; without this they would make the
    // outgroup look heterozygous.
    heterozygous_ = false;
    if (!alleles(outgroup_, outgroupBits, outgroupCount, outgroupSymbolic)) {
      verdict.status = kOutgroupMissing;
      return verdict;
    }
    // The outgroup must show a single state. A base beside a placeholder allele, such as G/<*>, is
    // refused here too, since the placeholder has no bit that could raise heterozygous_.
    if (heterozygous_ || (outgroupSymbolic && outgroupBits != 0)) {
      verdict.status = kOutgroupHeterozygous;
      return verdict;
    }
    // From here on each allele that was read has a base bit, so the ingroup has at least one base
    // and the outgroup exactly one.
    if (symbolic || outgroupSymbolic) {
      verdict.status = kOtherGenotype;
      return verdict;
    }
    // Ingroup A and G give 1 | 4 = 5, two bases, a polymorphism. With outgroup A (1) the sets
    // share a base; with outgroup T (8) 5 & 8 is 0, so the divergent flag is added. Ingroup A
    // alone against outgroup G compares 1 with 4 and is a fixed difference.
    const int ingroupBases = std::popcount(ingroupBits);
    if (ingroupBases >= 2) {
      verdict.status = kPolymorphism;
      if (ingroupBases >= 3) verdict.status |= kMultiBaseFlag;
      if ((ingroupBits & outgroupBits) == 0) verdict.status |= kDivergentFlag;
    } else {
      verdict.status = ingroupBits == outgroupBits ? kInvariant : kFixedDifference;
    }
    return verdict;
  }

  // Describes the record last judged and is in step with the ingroup when that verdict was
  // complete; after an early return it may hold values of an earlier record.
  const std::vector<int>& Ploidy() const { return ploidy_; }

 private:
  const bcf_hdr_t* header_;
  // A reference: the rules must outlive the judge.
  const VcfSiteRules& rules_;
  std::vector<int> ingroup_;
  int outgroup_;
  int passId_ = -1;
  std::vector<unsigned> alleleBits_;
  // One entry per ingroup sample, in the order of ingroup_.
  std::vector<int> ploidy_;
  HtsBuffer<std::int32_t> genotypes_;
  // Written by the genotype lambda in Judge and read for the outgroup.
  bool heterozygous_ = false;
};

// ---- the mask -------------------------------------------------------------

using Mask = std::unordered_map<std::string, std::vector<GenePiece>>;

// Loads the BED intervals by chromosome, sorted and merged so that OpenGene can search them by
// bisection. An empty path means no mask and gives an empty map.
Mask ReadMask(const std::string& path) {
  Mask mask;
  if (path.empty()) return mask;
  if (const auto kind = NotRegularFile(path)) {
    throw VariantsError("the --mask file " + path + " is " + *kind + ", not a regular file; give a BED file");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) throw VariantsError("cannot read the --mask file " + path + "; give a BED file of positions to drop");
  std::ostringstream content;
  content << file.rdbuf();
  for (GeneRegion& interval : ParseBed(content.str(), "the --mask file " + path)) {
    mask[interval.chromosome].push_back(interval.pieces.front());
  }
  for (auto& [chromosome, intervals] : mask) {
    // Sorting by start lets one pass merge the intervals, since an interval can then touch none
    // but the last merged one or begin a new one.
    std::sort(intervals.begin(), intervals.end(),
              [](const GenePiece& a, const GenePiece& b) { return a.start < b.start; });
    std::vector<GenePiece> merged;
    for (const GenePiece& piece : intervals) {
      // Ends are inclusive, so 5-10 and 11-20 touch and become 5-20. Taking the larger end handles
      // nesting: 1-100 followed by 20-30 stays 1-100. Unmerged, the ends would run 100, 30 and the
      // bisection on ends in OpenGene would miss intervals.
      if (!merged.empty() && piece.start <= merged.back().end + 1) {
        merged.back().end = std::max(merged.back().end, piece.end);
      } else {
        merged.push_back(piece);
      }
    }
    intervals = std::move(merged);
  }
  return mask;
}

// ---- one gene being read --------------------------------------------------

class OpenGene {
 public:
  // Allocates a byte for each position from the gene's start to its end, gaps between the pieces
  // included. It begins as kOutside, then the pieces become kUnlisted, and last the mask is laid
  // over them; the mask step depends on the pieces being marked already.
  OpenGene(std::size_t index, const GeneRegion& gene, const Mask& mask, bool chromosomeInVcf)
      : gene_(gene), status_(static_cast<std::size_t>(gene.end - gene.start + 1), kOutside) {
    result_.geneIndex = index;
    result_.chromosomeInVcf = chromosomeInVcf;
    for (const GenePiece& piece : gene.pieces) {
      std::fill(At(piece.start), At(piece.end) + 1, kUnlisted);
    }
    if (const auto found = mask.find(gene.chromosome); found != mask.end()) {
      const std::vector<GenePiece>& intervals = found->second;
      // Finds the first interval that does not end before the gene. For a gene at 100-200, an
      // interval 50-99 is skipped and 150-160 is the first one used.
      auto it = std::lower_bound(intervals.begin(), intervals.end(), gene.start,
                                 [](const GenePiece& piece, Position start) { return piece.end < start; });
      for (; it != intervals.end() && it->start <= gene.end; ++it) {
        // Clips the interval to the gene, because At does no range check.
        for (Position p = std::max(it->start, gene.start); p <= std::min(it->end, gene.end); ++p) {
          // Only positions of a piece are masked; a gap stays kOutside and so stays out of the
          // counts.
          if (*At(p) == kUnlisted) *At(p) = kMasked;
        }
      }
    }
  }

  Position Start() const { return gene_.start; }
  Position End() const { return gene_.end; }

  // Counts the record without touching the status, so a SNP record at the same position can still
  // be stored, before or after it.
  void AddNonSnp(Position position) {
    if (*At(position) != kOutside) ++result_.nonSnpRecords;
  }

  // Stores the verdict of the first SNP record at a position. The position must lie from Start to
  // End, which Feed checks.
  void Add(Position position, const Verdict& verdict, const std::vector<int>& ploidy,
           const std::vector<std::string>& ingroupSamples) {
    std::uint8_t& status = *At(position);
    // A masked position ignores its records altogether, so they are not counted as duplicates
    // either.
    if (status == kOutside || status == kMasked) return;
    // A second SNP record, for instance from a multiallelic site split over two lines, is counted
    // and otherwise ignored: the first one keeps the position.
    if (status != kUnlisted) {
      ++result_.duplicateRecords;
      return;
    }
    status = verdict.status;
    // Relies on the order of the enum: values below kInvariant are dropped positions, which must
    // not set the gene's sequence count.
    if ((status & kStatusMask) < kInvariant) return;
    // The first complete position fixes the number of ingroup sequences and their names. Ploidies
    // 2 and 1 for samples a and b give a:1, a:2 and b.
    if (sequences_ == 0) {
      sequences_ = verdict.sequences;
      auto& names = result_.classification.ingroupNames;
      for (std::size_t i = 0; i < ploidy.size(); ++i) {
        for (int copy = 1; copy <= ploidy[i]; ++copy) {
          names.push_back(ploidy[i] == 1 ? ingroupSamples[i] : ingroupSamples[i] + ":" + std::to_string(copy));
        }
      }
    } else if (verdict.sequences != sequences_) {
      // A position with another total, say 3 sequences where the gene began with 4, is dropped,
      // because the sites of one gene are reported for one sample size. The assignment also clears
      // the polymorphism flags.
      status = kOtherGenotype;
    }
  }

  // Turns the status bytes into counts and sites. Call it once, after the last Add: it empties the
  // bytes and moves the result out.
  VcfGeneSites Finish(bool variantsOnly, const std::string& outgroupName) {
    VcfGeneSites& r = result_;
    r.gene = gene_;
    SiteClassification& c = r.classification;
    c.outgroupName = outgroupName;
    c.alignmentColumns = static_cast<LongInt>(gene_.Length());
    c.firstColumn = 1;
    c.lastColumn = c.alignmentColumns;
    VcfDroppedPositions& d = r.dropped;
    LongInt column = 0;
    for (const GenePiece& piece : gene_.pieces) {
      for (Position p = piece.start; p <= piece.end; ++p) {
        // Counts positions of the pieces laid end to end, dropped ones included. For pieces
        // 101-103 and 201-202 with 102 dropped, position 201 is column 4 and complete column 3.
        ++column;
        const std::uint8_t status = *At(p);
        switch (status & kStatusMask) {
          case kUnlisted:
            // Unlisted positions count as complete only under variantsOnly and where the
            // chromosome is in the VCF; a chromosome the VCF does not know says nothing about its
            // positions.
            if (variantsOnly && r.chromosomeInVcf) {
              ++c.completeColumns;
            } else {
              ++d.notListed;
            }
            break;
          case kMasked:
            ++d.masked;
            break;
          case kFiltered:
            ++d.filtered;
            break;
          case kLowQuality:
            ++d.lowQuality;
            break;
          case kIngroupMissing:
            ++d.ingroupMissing;
            break;
          case kOutgroupMissing:
            ++d.outgroupMissing;
            break;
          case kOutgroupHeterozygous:
            ++d.outgroupHeterozygous;
            break;
          case kOtherGenotype:
            ++d.otherGenotype;
            break;
          case kInvariant:
            ++c.completeColumns;
            break;
          case kPolymorphism:
            ++c.completeColumns;
            ++c.polymorphisms;
            if ((status & kMultiBaseFlag) != 0) ++c.multiBasePolymorphisms;
            if ((status & kDivergentFlag) != 0) ++c.divergentPolymorphisms;
            // completeColumns has to be raised before this line, as its new value is the site's
            // own 1-based number. The reference position is pushed along with the site, so entry i
            // of both vectors describes the same site.
            c.sites.push_back({c.completeColumns, column, 'P'});
            r.referencePositions.push_back(p);
            break;
          case kFixedDifference:
            ++c.completeColumns;
            ++c.fixedDifferences;
            c.sites.push_back({c.completeColumns, column, 'F'});
            r.referencePositions.push_back(p);
            break;
          default:
            break;
        }
      }
    }
    // Splits the dropped positions in two: those without usable data, and the remainder, which is
    // masked, filtered, low quality, heterozygous outgroup and other genotype.
    c.missingColumns = d.notListed + d.ingroupMissing + d.outgroupMissing;
    c.otherColumns = d.Total() - c.missingColumns;
    status_ = {};
    return std::move(result_);
  }

 private:
  // Maps a reference position to its byte, unchecked. Valid from gene_.start to gene_.end and
  // until Finish has run.
  std::uint8_t* At(Position position) { return status_.data() + (position - gene_.start); }

  // Refers to the caller's list of genes, which must outlive this object.
  const GeneRegion& gene_;
  std::vector<std::uint8_t> status_;
  // Zero until the first complete position has been stored.
  LongInt sequences_ = 0;
  VcfGeneSites result_;
};

// ---- samples --------------------------------------------------------------

[[noreturn]] void EmptyName(const std::string& option, const std::string& list) {
  throw VariantsError(option + " " + list + " holds an empty name; separate the names by commas");
}

// Splits at commas and trims spaces and tabs: "a , b" gives a and b. A trailing or doubled comma
// leaves an empty name, which is refused rather than skipped.
std::vector<std::string> SplitList(const std::string& list, const std::string& option) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t first = name.find_first_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t") - first + 1);
    if (name.empty()) EmptyName(option, list);
    names.push_back(std::move(name));
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// An argument that names an existing regular file is read as a file, one sample per line; anything
// else is taken as a comma-separated list. A file therefore wins over a sample of the same name.
std::vector<std::string> IngroupNames(const std::string& ingroup) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(ingroup, error)) return SplitList(ingroup, "--ingroup-samples");
  std::ifstream file(ingroup);
  if (!file) throw VariantsError("cannot read the --ingroup-samples file " + ingroup);
  std::vector<std::string> names;
  for (std::string line; std::getline(file, line);) {
    // Removes the carriage return of Windows line ends first, since the trimming below strips
    // spaces and tabs alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // The whole trimmed line is one name, so names read from a file may contain commas or inner
    // spaces.
    names.push_back(line.substr(first, line.find_last_not_of(" \t") - first + 1));
  }
  if (names.empty()) throw VariantsError("the --ingroup-samples file " + ingroup + " names no sample");
  return names;
}

// ---- the reader -----------------------------------------------------------

class VcfGeneReader {
 public:
  // The steps depend on each other: Open supplies the header and contigs, ChooseSamples needs the
  // header, and CheckChromosomes needs the contigs. The rules, genes and callback are held by
  // reference and must outlive the reader.
  VcfGeneReader(const std::string& path, const VcfSampleChoice& samples, const VcfSiteRules& rules,
                const std::vector<GeneRegion>& genes, const VcfGeneCallback& onGene, std::ostream* warnings)
      : path_(path), rules_(rules), genes_(genes), onGene_(onGene) {
    Open();
    ChooseSamples(samples);
    mask_ = ReadMask(rules.maskPath);
    CheckChromosomes();
    // Placed after the checks above, so that input refused there gets its refusal without this
    // warning before it.
    if (rules.variantsOnly && warnings != nullptr) {
      *warnings << "Warning: --variants-only: every position of a gene that the VCF does not list counts as "
                   "complete and invariant; this holds only if every such position was called in every sample "
                   "(an all-sites VCF needs no such assumption).\n";
    }
  }

  // Chooses the way of reading by whether Open found an index. Genes come in the caller's order
  // with an index, and otherwise in an order set by the file, so a callback should go by
  // geneIndex.
  VcfReadSummary Run() {
    if (index_ || tabix_) {
      ReadIndexed();
    } else {
      ReadStreaming();
    }
    return summary_;
  }

 private:
  void Open() {
    // htslib would wait in open for a FIFO's writer.
    if (const auto kind = NotRegularFile(path_)) {
      throw VariantsError("the VCF " + path_ + " is " + *kind +
                          ", not a regular file; give a VCF, bgzipped VCF or BCF file");
    }
    // The error_code form makes a path that cannot be examined count as absent instead of throwing
    // a std::filesystem exception.
    std::error_code missing;
    if (!std::filesystem::exists(path_, missing)) {
      throw VariantsError("the VCF " + path_ +
                          " does not exist; check its path, or give a VCF, bgzipped VCF or BCF "
                          "file");
    }
    {
      // Halvorn says why the file cannot be opened; htslib's own line would only repeat it, unasked.
      const htsLogLevel level = hts_get_log_level();
      hts_set_log_level(HTS_LOG_OFF);
      file_.reset(hts_open(path_.c_str(), "r"));
      // Taken at once and put back after the log level is restored, so that the message below
      // reports why hts_open failed.
      const int error = errno;
      hts_set_log_level(level);
      errno = error;
    }
    if (!file_) throw VariantsError("cannot open the VCF " + path_ + ": " + std::strerror(errno));
    const htsFormat* format = hts_get_format(file_.get());
    if (format->category != variant_data || (format->format != vcf && format->format != bcf)) {
      throw VariantsError("the file " + path_ + " is not a VCF or BCF; give a VCF, bgzipped VCF or BCF file");
    }
    bcf_ = format->format == bcf;
    header_.reset(bcf_hdr_read(file_.get()));
    if (!header_) throw VariantsError("cannot read the header of the VCF " + path_ + "; is it a VCF or BCF file?");
    const int gt = bcf_hdr_id2int(header_.get(), BCF_DT_ID, "GT");
    // INFO, FILTER and FORMAT names share one dictionary in htslib, so finding the id is not
    // enough; it must be declared as a FORMAT field.
    if (gt < 0 || !bcf_hdr_idinfo_exists(header_.get(), BCF_HL_FMT, gt)) {
      throw VariantsError("the VCF " + path_ +
                          " declares no GT field (##FORMAT=<ID=GT,...>); the genotypes are needed to class sites");
    }
    // A bgzipped file cut at a block boundary reads as a whole but shorter
    // one: only the end-of-file block tells them apart.
    if (format->compression == bgzf && hts_check_EOF(file_.get()) == 0) {
      // A FailureStop, not the VariantsError used for the other refusals here. It is raised for
      // the answer 0, marker absent; other answers of hts_check_EOF pass.
      throw FailureStop("the VCF " + path_ +
                        " ends without the BGZF end-of-file block: the file is truncated (an unfinished copy or "
                        "download?); copy or compress it again");
    }
    // Random access needs BGZF blocks, so other files are streamed. A missing index is no error:
    // the silent flag keeps htslib quiet, both handles stay null and the file is read from start
    // to end.
    if (format->compression == bgzf) {
      if (bcf_) {
        index_.reset(bcf_index_load3(path_.c_str(), nullptr, HTS_IDX_SILENT_FAIL));
      } else {
        tabix_.reset(tbx_index_load3(path_.c_str(), nullptr, HTS_IDX_SILENT_FAIL));
      }
    }
    summary_.indexed = index_ || tabix_;
    if (summary_.indexed) CheckIndex();
    int count = 0;
    // htslib allocates the array, but its strings belong to the header. They are copied into
    // summary_, and then the array alone is freed.
    const char** names = bcf_hdr_seqnames(header_.get(), &count);
    for (int i = 0; i < count; ++i) summary_.contigs.emplace_back(names[i]);
    std::free(static_cast<void*>(names));  // NOLINT(cppcoreguidelines-no-malloc): htslib allocates it
    if (tabix_) {
      const char** indexed = tbx_seqnames(tabix_.get(), &count);
      for (int i = 0; i < count; ++i) {
        // Adds contigs that the index knows but the header does not declare, so that genes on them
        // are not taken for genes on an unknown chromosome.
        if (std::find(summary_.contigs.begin(), summary_.contigs.end(), indexed[i]) == summary_.contigs.end()) {
          summary_.contigs.emplace_back(indexed[i]);
        }
      }
      std::free(static_cast<void*>(indexed));  // NOLINT(cppcoreguidelines-no-malloc)
    }
  }

  // An index answers for the file it was built from: one older than the
  // file, or whose last record is not the file's last, would silently leave
  // records out of the genes' queries.
  void CheckIndex() {
    std::error_code error;
    std::string indexPath = path_ + ".csi";
    std::string rebuild = bcf_ ? "bcftools index " + path_ : "tabix -C -p vcf " + path_;
    if (!bcf_ && std::filesystem::exists(path_ + ".tbi", error)) {
      indexPath = path_ + ".tbi";
      rebuild = "tabix -f -p vcf " + path_;
    }
    // Throws, so nothing after a call to it runs.
    const auto refuse = [&](const std::string& problem) {
      throw VariantsError("the index " + indexPath + " " + problem + "; rebuild it (" + rebuild +
                          ") or remove it to read " + path_ + " from start to end");
    };
    struct stat data {};
    struct stat index {};
    // Times are compared to the nanosecond, and equal ones pass. If either file cannot be examined
    // this test is skipped and the coverage test below still runs.
    if (::stat(path_.c_str(), &data) == 0 && ::stat(indexPath.c_str(), &index) == 0 &&
        (index.st_mtim.tv_sec < data.st_mtim.tv_sec ||
         (index.st_mtim.tv_sec == data.st_mtim.tv_sec && index.st_mtim.tv_nsec < data.st_mtim.tv_nsec))) {
      refuse("is older than the VCF " + path_);
    }
    BGZF* stream = hts_get_bgzfp(file_.get());
    if (stream == nullptr) return;
    // The virtual offset of the first record, just after the header. It is the lower limit for the
    // last indexed byte, which covers an index without records, and the place to return to.
    const std::int64_t headerEnd = bgzf_tell(stream);
    const hts_idx_t* idx = tabix_ ? tabix_->idx : index_.get();
    std::uint64_t lastEnd = static_cast<std::uint64_t>(headerEnd);
    const int sequences = hts_idx_nseq(idx);
    for (int tid = 0; tid < sequences; ++tid) {
      // Queries the whole of each sequence merely to obtain its chunks, without reading a record.
      // The largest chunk end is where the last indexed record stops.
      const IteratorPtr all(tabix_ ? tbx_itr_queryi(tabix_.get(), tid, 0, HTS_POS_MAX)
                                   : bcf_itr_queryi(index_.get(), tid, 0, HTS_POS_MAX));
      if (!all) continue;
      for (int i = 0; i < all->n_off; ++i) lastEnd = std::max(lastEnd, all->off[i].v);
    }
    // Nothing may follow that offset. If records were appended after indexing, bgzf_getc returns
    // their first byte, a value of 0 or more, and the index is refused.
    const bool covered = bgzf_seek(stream, static_cast<std::int64_t>(lastEnd), SEEK_SET) == 0 && bgzf_getc(stream) < 0;
    // Puts the stream back behind the header, as bcf_hdr_read left it, before the verdict on the
    // index is given.
    if (bgzf_seek(stream, headerEnd, SEEK_SET) != 0) {
      throw VariantsError("cannot read the VCF " + path_ + " again after checking its index");
    }
    if (!covered) refuse("does not cover the whole of the VCF " + path_ + " (records after its last one)");
  }

  // Resolves the sample names, narrows the header to them where possible, and builds the judge
  // with the resulting sample numbers.
  void ChooseSamples(const VcfSampleChoice& choice) {
    const int count = bcf_hdr_nsamples(header_.get());
    std::vector<std::string> all;
    all.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) all.emplace_back(header_->samples[i]);
    // Copied before the header is narrowed: a text record still holds the columns of all samples,
    // and its shape is checked against the full list.
    sampleNames_ = all;
    const auto known = [&](const std::string& name, const std::string& option) {
      if (std::find(all.begin(), all.end(), name) == all.end()) {
        throw VariantsError(option + " names " + name + ", which is not a sample of the VCF; " +
                            NameChoicesText(all, name, "sample"));
      }
    };
    if (choice.outgroup.empty())
      throw VariantsError("no outgroup given; name the outgroup sample with --outgroup SAMPLE");
    known(choice.outgroup, "--outgroup");
    std::vector<std::string> ingroup;
    if (choice.ingroup.empty()) {
      // Without a choice the ingroup is every sample but the outgroup, in the header's order.
      for (const std::string& name : all) {
        if (name != choice.outgroup) ingroup.push_back(name);
      }
    } else {
      ingroup = IngroupNames(choice.ingroup);
      std::unordered_set<std::string> seen;
      for (const std::string& name : ingroup) {
        known(name, "--ingroup-samples");
        if (name == choice.outgroup) {
          throw VariantsError("--ingroup-samples names " + name +
                              ", the outgroup; the outgroup cannot be in the ingroup as well");
        }
        if (!seen.insert(name).second) {
          throw VariantsError("--ingroup-samples names " + name + " twice; name each sample once");
        }
      }
    }
    if (ingroup.empty()) {
      throw VariantsError("the ingroup has no sample; the VCF needs at least one sample besides the outgroup");
    }
    // An early limit on samples. A complete sample contributes at least one sequence, so too many
    // samples can already be refused here; the ploidy is known only from the records.
    if (static_cast<LongInt>(ingroup.size()) > kMaxIngroupSequences) {
      throw VariantsError("the ingroup has " + std::to_string(ingroup.size()) + " samples; at most " +
                          std::to_string(kMaxIngroupSequences) +
                          " sequences can be analysed; choose samples with --ingroup-samples");
    }
    // Parse only the chosen samples' columns: the bulk of reading a VCF.
    std::string list;
    bool plain = true;
    for (const std::string& name : ingroup) {
      list += name + ",";
      // htslib takes the selection as one comma-separated string, in which an ingroup name with a
      // comma would fall apart. The header is then left whole and the samples are picked by number
      // alone.
      plain = plain && name.find(',') == std::string::npos;
    }
    list += choice.outgroup;
    // Nothing is gained by selecting when the chosen samples are already all of them.
    if (plain && static_cast<int>(ingroup.size()) + 1 < count) {
      if (bcf_hdr_set_samples(header_.get(), list.c_str(), 0) != 0) {
        throw VariantsError("htslib could not select the samples " + list + " of " + path_);
      }
      subset_ = true;
    }
    std::vector<int> ingroupIndex;
    ingroupIndex.reserve(ingroup.size());
    // Must follow the selection, which renumbers the samples. From A, B, C, D with ingroup B and
    // outgroup D, the narrowed header holds B and D, numbered 0 and 1 instead of 1 and 3.
    for (const std::string& name : ingroup) {
      ingroupIndex.push_back(bcf_hdr_id2int(header_.get(), BCF_DT_SAMPLE, name.c_str()));
    }
    const int outgroupIndex = bcf_hdr_id2int(header_.get(), BCF_DT_SAMPLE, choice.outgroup.c_str());
    summary_.ingroupSamples = ingroup;
    summary_.outgroupSample = choice.outgroup;
    // The judge keeps the bare header pointer, so header_ must not be replaced after this.
    judge_ = std::make_unique<RecordJudge>(header_.get(), rules_, std::move(ingroupIndex), outgroupIndex);
  }

  bool HasContig(const std::string& name) const {
    return std::find(summary_.contigs.begin(), summary_.contigs.end(), name) != summary_.contigs.end();
  }

  void CheckChromosomes() {
    // Without contig lines or an index the contigs are known only once read.
    if (summary_.contigs.empty() || genes_.empty()) return;
    // One gene on a known contig is enough to go on. Genes elsewhere are still reported, with
    // chromosomeInVcf false.
    for (const GeneRegion& gene : genes_) {
      if (HasContig(gene.chromosome)) return;
    }
    RefuseChromosomes();
  }

  // `withRecords`, when the whole VCF was read: the contigs its records lie on.
  [[noreturn]] void RefuseChromosomes(const std::unordered_set<std::string>* withRecords = nullptr) const {
    std::vector<std::string> asked;
    for (const GeneRegion& gene : genes_) {
      if (std::find(asked.begin(), asked.end(), gene.chromosome) == asked.end()) asked.push_back(gene.chromosome);
    }
    if (withRecords != nullptr &&
        std::any_of(asked.begin(), asked.end(), [this](const std::string& name) { return HasContig(name); })) {
      // The header declares the contig, but no record lies on it.
      std::vector<std::string> used;
      // Walks the contigs rather than the set to list the names in the VCF's order. ReadStreaming
      // adds each contig it meets to summary_.contigs, so none is left out.
      for (const std::string& name : summary_.contigs) {
        if (withRecords->count(name) != 0) used.push_back(name);
      }
      throw VariantsError("the VCF " + path_ + " holds no record on " + ListNames(asked, 5) +
                          ", although its header declares " + (asked.size() == 1 ? "it" : "them") +
                          "; its records lie on " + (used.empty() ? std::string("no contig") : ListNames(used)) +
                          ". Choose genes or a region there, or a VCF with records on " + ListNames(asked, 5));
    }
    throw VariantsError("no gene lies on a chromosome of the VCF " + path_ + ": the genes name " + ListNames(asked, 5) +
                        "; the VCF's contigs are " +
                        (summary_.contigs.empty() ? std::string("none") : ListNames(summary_.contigs)) +
                        ". Names are matched exactly (chr2 is not 2)");
  }

  // Passes one record to the open genes that cover its position. The position is that of the
  // record's start, so a deletion beginning before a gene is not counted in it.
  void Feed(bcf1_t* record, std::vector<std::unique_ptr<OpenGene>>& open) {
    // htslib counts from 0, the genes from 1.
    const Position position = record->pos + 1;
    if (!judge_->IsSnp(record)) {
      for (auto& gene : open) {
        if (gene->Start() <= position && position <= gene->End()) gene->AddNonSnp(position);
      }
      return;
    }
    bool judged = false;
    Verdict verdict;
    for (auto& gene : open) {
      if (gene->Start() <= position && position <= gene->End()) {
        // Judging decodes the genotypes, so it waits until a gene covers the position, and
        // overlapping genes share the one verdict.
        if (!judged) {
          verdict = judge_->Judge(record);
          judged = true;
        }
        gene->Add(position, verdict, judge_->Ploidy(), summary_.ingroupSamples);
      }
    }
  }

  void Emit(OpenGene& gene) { onGene_(gene.Finish(rules_.variantsOnly, summary_.outgroupSample)); }

  // Reads the genes one after another in the caller's order. Records in the overlap of two genes
  // are fetched for both and counted twice in recordsRead.
  void ReadIndexed() {
    RecordPtr record(bcf_init());
    KString line;
    for (std::size_t i = 0; i < genes_.size(); ++i) {
      const GeneRegion& gene = genes_[i];
      std::vector<std::unique_ptr<OpenGene>> open;
      open.push_back(std::make_unique<OpenGene>(i, gene, mask_, HasContig(gene.chromosome)));
      // A tabix index numbers the sequences by itself, independently of the header, so the number
      // must come from the same source as the query that uses it.
      const int tid = tabix_ ? tbx_name2id(tabix_.get(), gene.chromosome.c_str())
                             : bcf_hdr_name2id(header_.get(), gene.chromosome.c_str());
      // A gene whose chromosome has no number skips the reading and is still emitted, its
      // positions unlisted or masked.
      if (tid >= 0) {
        // The query is 0-based and half-open: a gene at 101-200 asks for 100 to 200. It returns
        // records that overlap the range, including those that start before the gene, which Feed
        // leaves out.
        IteratorPtr iterator(tabix_ ? tbx_itr_queryi(tabix_.get(), tid, gene.start - 1, gene.end)
                                    : bcf_itr_queryi(index_.get(), tid, gene.start - 1, gene.end));
        if (!iterator) throw VariantsError("the index of " + path_ + " could not be queried for " + gene.chromosome);
        for (;;) {
          // Both branches are brought to one convention: -1 is the end of the query, anything
          // lower a failure, 0 or more a record.
          int status = 0;
          if (tabix_) {
            status = tbx_itr_next(file_.get(), tabix_.get(), iterator.get(), &line.text);
            if (status >= 0) status = ParseText(line.text, record.get());
          } else {
            status = bcf_itr_next(file_.get(), iterator.get(), record.get());
            // Records read through an index skip the header's sample selection.
            if (status >= 0 && subset_ && bcf_subset_format(header_.get(), record.get()) != 0) status = -2;
          }
          if (status == -1) break;
          if (status < 0) throw VariantsError("the VCF " + path_ + " could not be read in " + gene.chromosome);
          // Comes before Feed, because IsSnp reads the first allele without checking that there is
          // one.
          RefuseMalformed(record.get());
          ++summary_.recordsRead;
          Feed(record.get(), open);
        }
      }
      Emit(*open.front());
    }
  }

  // The next record of the file read from start to end: 0, -1 at its end,
  // or below -1 when it cannot be read. Text records are checked before
  // htslib parses them.
  int ReadNext(bcf1_t* record) {
    if (bcf_) return bcf_read(file_.get(), header_.get(), record);
    const int status = hts_getline(file_.get(), KS_SEP_LINE, &line_.text);
    // A successful hts_getline returns the line's length, so failures are the negative values;
    // those other than -1 are folded into -2.
    if (status < 0) return status == -1 ? -1 : -2;
    return ParseText(line_.text, record);
  }

  // Parses one text record after checking its shape: 0, or -2 when htslib
  // cannot parse it.
  int ParseText(kstring_t& text, bcf1_t* record) const {
    // The view is built from the stored length, so a NUL inside the line does not hide what
    // follows it. The check comes first because vcf_parse writes into the buffer it splits.
    const std::string_view line(text.s, text.l);
    if (const auto problem = RecordShapeProblem(line, sampleNames_)) {
      // The record named by its first two columns, as far as they can be shown.
      const auto column = [](std::string_view rest) {
        // Cuts at the first tab or NUL and at 40 characters at most, which keeps a damaged line
        // from flooding the message. A separator that is not found yields npos and loses the
        // minimum.
        return rest.substr(0, std::min({rest.find('\t'), rest.find('\0'), std::size_t{40}}));
      };
      const std::string_view chromosome = column(line);
      const std::size_t tab = line.find('\t');
      const std::string_view position = tab == std::string_view::npos ? "" : column(line.substr(tab + 1));
      throw VariantsError("the VCF " + path_ + " has a malformed record after " + std::to_string(summary_.recordsRead) +
                          " records (" + std::string(chromosome) + ":" + std::string(position) + "): " + *problem +
                          "; check the file with 'bcftools view'");
    }
    return vcf_parse(&text, header_.get(), record) == 0 ? 0 : -2;
  }

  // htslib reads some broken lines (too few columns, a NUL inside a line)
  // as records with an error flag and no alleles: refuse them, naming the
  // record, rather than read what is left of them.
  void RefuseMalformed(const bcf1_t* record) const {
    if ((record->errcode & BCF_ERR_NCOLS) == 0 && record->n_allele > 0) return;
    const char* chromosome = bcf_hdr_id2name(header_.get(), record->rid);
    throw VariantsError("the VCF " + path_ + " has a malformed record after " + std::to_string(summary_.recordsRead) +
                        " records (" + (chromosome != nullptr ? std::string(chromosome) : std::string("?")) + ":" +
                        std::to_string(record->pos + 1) +
                        "): too few columns or a field that cannot be read; check the file with 'bcftools view'");
  }

  // Reads the file once and sweeps along each chromosome. Genes open when the position reaches
  // their start and are emitted once it has passed their end, so memory holds the status bytes of
  // the genes around the current position.
  void ReadStreaming() {
    // Each chromosome's genes by start; a chromosome is read once, in the VCF's order.
    std::map<std::string, std::vector<std::size_t>> byChromosome;
    for (std::size_t i = 0; i < genes_.size(); ++i) byChromosome[genes_[i].chromosome].push_back(i);
    for (auto& [chromosome, indices] : byChromosome) {
      // Order by start lets `next` move forward only; genes with equal starts keep the caller's
      // order.
      std::stable_sort(indices.begin(), indices.end(),
                       [this](std::size_t a, std::size_t b) { return genes_[a].start < genes_[b].start; });
    }
    RecordPtr record(bcf_init());
    std::set<int> finished;
    int current = -1;
    Position last = 0;
    // Points into byChromosome, which must not change while reading; null when no gene lies on the
    // current chromosome.
    const std::vector<std::size_t>* pending = nullptr;
    std::size_t next = 0;
    std::vector<std::unique_ptr<OpenGene>> open;
    std::unordered_set<std::string> seen;
    bool anyGene = false;
    // Ends the current chromosome. Genes that start beyond its last record were not opened yet;
    // they are opened here so that they too are emitted. With no chromosome begun it does nothing.
    const auto closeChromosome = [&] {
      if (pending != nullptr) {
        for (; next < pending->size(); ++next) {
          open.push_back(std::make_unique<OpenGene>((*pending)[next], genes_[(*pending)[next]], mask_, true));
        }
      }
      for (auto& gene : open) Emit(*gene);
      open.clear();
      pending = nullptr;
      next = 0;
    };
    for (;;) {
      const int status = ReadNext(record.get());
      if (status == -1) break;
      if (status < 0) {
        throw VariantsError("the VCF " + path_ + " could not be read after " + std::to_string(summary_.recordsRead) +
                            " records; it may be truncated or malformed");
      }
      RefuseMalformed(record.get());
      ++summary_.recordsRead;
      const Position position = record->pos + 1;
      if (record->rid != current) {
        closeChromosome();
        // A contig is entered here when its first record arrives, so failing to insert means its
        // records are not together, as in chr1, chr2, chr1.
        if (!finished.insert(record->rid).second) RefuseUnsorted(record.get());
        current = record->rid;
        last = 0;
        const std::string name = bcf_hdr_id2name(header_.get(), current);
        seen.insert(name);
        // Text records may lie on a contig without a header line; adding it keeps the list
        // complete for the result and for messages.
        if (std::find(summary_.contigs.begin(), summary_.contigs.end(), name) == summary_.contigs.end()) {
          summary_.contigs.push_back(name);
        }
        if (const auto found = byChromosome.find(name); found != byChromosome.end()) {
          pending = &found->second;
          anyGene = true;
        }
      }
      // Equal positions are allowed, since several records may share one; OpenGene::Add deals with
      // the repeats.
      if (position < last) RefuseUnsorted(record.get());
      last = position;
      if (pending == nullptr) continue;
      // Opening comes before closing on purpose. If the records jump from 90 to 300, a gene at
      // 100-200 is opened here and emitted by the loop below, before Feed and without a record.
      while (next < pending->size() && genes_[(*pending)[next]].start <= position) {
        open.push_back(std::make_unique<OpenGene>((*pending)[next], genes_[(*pending)[next]], mask_, true));
        ++next;
      }
      for (std::size_t i = 0; i < open.size();) {
        if (open[i]->End() < position) {
          Emit(*open[i]);
          // The index stays where it is, because the next gene moves into the freed place.
          open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
      if (!open.empty()) Feed(record.get(), open);
    }
    closeChromosome();
    // Covers what CheckChromosomes could not know: a header without contigs, or contigs declared
    // but without records.
    if (!anyGene && !genes_.empty()) RefuseChromosomes(&seen);
    for (const auto& [chromosome, indices] : byChromosome) {
      if (seen.count(chromosome) != 0) continue;
      for (const std::size_t index : indices) {
        // Genes on chromosomes where no record was met. HasContig tells a declared but empty
        // contig from an unknown one, and that decides under variantsOnly whether the positions
        // count as complete.
        OpenGene gene(index, genes_[index], mask_, HasContig(chromosome));
        Emit(gene);
      }
    }
  }

  [[noreturn]] void RefuseUnsorted(const bcf1_t* record) const {
    throw VariantsError("the VCF " + path_ + " is not sorted by position (at " +
                        std::string(bcf_hdr_id2name(header_.get(), record->rid)) + ":" +
                        std::to_string(record->pos + 1) +
                        "); sort it (bcftools sort), or compress it with bgzip and index it (tabix -p vcf)");
  }

  std::string path_;
  const VcfSiteRules& rules_;
  const std::vector<GeneRegion>& genes_;
  const VcfGeneCallback& onGene_;
  // The header, index and judge are declared after the file and so destroyed before it; the judge
  // goes before the header it points to.
  FilePtr file_;
  HeaderPtr header_;
  IndexPtr index_;
  TabixPtr tabix_;
  bool bcf_ = false;
  // Set when the header was narrowed; indexed BCF records must then be cut down to the same
  // samples by hand.
  bool subset_ = false;
  std::vector<std::string> sampleNames_;  // every sample of the header, in its order
  KString line_;                          // the text record being read
  // Filled once in the constructor and read by each OpenGene as it is built.
  Mask mask_;
  std::unique_ptr<RecordJudge> judge_;
  VcfReadSummary summary_;
};

}  // namespace

// Every drop counter must be part of this sum: Finish derives otherColumns from it by subtraction.
LongInt VcfDroppedPositions::Total() const {
  return masked + notListed + filtered + lowQuality + ingroupMissing + outgroupMissing + outgroupHeterozygous +
         otherGenotype;
}

// The reader lives for this call only, so the references it keeps to the arguments stay valid.
// Refusals leave as exceptions, and when one is thrown during reading some genes may already have
// been handed to onGene.
VcfReadSummary ForEachVcfGene(const std::string& vcfPath, const VcfSampleChoice& samples, const VcfSiteRules& rules,
                              const std::vector<GeneRegion>& genes, const VcfGeneCallback& onGene,
                              std::ostream* warnings) {
  VcfGeneReader reader(vcfPath, samples, rules, genes, onGene, warnings);
  return reader.Run();
}

}  // namespace halvorn
