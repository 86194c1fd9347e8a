// The Python module `halvorn`: the bindings of Sites, the sites readers,
// run and scan, and the translation of Halvorn's errors into exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/stop_source.h"
#include "common/version.h"
#include "python/interruptible_call.h"
#include "python/python_run.h"
#include "python/python_sites.h"
#include "python/scan_adapter.h"

namespace py = pybind11;

namespace halvorn::python {
namespace {

// Python's own exception for Halvorn's refusals, a ValueError.
PyObject* errorType = nullptr;

// The text the command line takes for a list of numbers: a string as it
// is, a number by str(), a sequence joined by commas.
std::string NumberListText(const py::handle& value) {
  // A string can be iterated too, so it is tested first; otherwise "10" would be joined letter by
  // letter as "1,0".
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::iterable>(value)) {
    std::string text;
    // The comma goes between items: [0, 10, 50] gives "0,10,50", and an empty sequence gives empty
    // text. Each item goes through str(), so Python and numpy numbers may be mixed.
    for (const py::handle item : value) text += (text.empty() ? "" : ",") + py::str(item).cast<std::string>();
    return text;
  }
  return py::str(value).cast<std::string>();
}

// None means that the caller gave no value and becomes nullopt, while 0 is a value and becomes
// "0". str() also lets a number or a pathlib.Path stand where the command takes text.
std::optional<std::string> OptionalText(const py::object& value) {
  if (value.is_none()) return std::nullopt;
  return py::str(value).cast<std::string>();
}

// A site's classes from a string ("PPF") or a sequence of one-letter strings.
std::string KindsText(const py::handle& kinds) {
  if (py::isinstance<py::str>(kinds)) return kinds.cast<std::string>();
  std::string text;
  for (const py::handle kind : kinds) {
    const auto letter = py::str(kind).cast<std::string>();
    // One letter per element keeps the classes in step with the positions: ['PP', 'F'] would
    // otherwise become three classes from two elements.
    if (letter.size() != 1) throw UsageError("kinds holds '" + letter + "'; it takes 'P' or 'F' per site");
    text += letter;
  }
  return text;
}

using IntArray = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// c_style makes the array contiguous and ordered row by row, so a plain copy from data() also
// suits two dimensions: [[0, 1], [2, 3]] gives 0, 1, 2, 3.
std::vector<std::int64_t> Values(const IntArray& array) { return {array.data(), array.data() + array.size()}; }

// Positions as Halvorn counts them (32 bits); larger ones are refused.
std::vector<LongInt> Positions(const IntArray& array) {
  std::vector<LongInt> positions;
  positions.reserve(static_cast<std::size_t>(array.size()));
  for (const std::int64_t position : Values(array)) {
    if (position < 0 || position > std::numeric_limits<LongInt>::max()) {
      throw UsageError("positions holds " + std::to_string(position) + "; positions take 1 to " +
                       std::to_string(std::numeric_limits<LongInt>::max()));
    }
    // The upper limit was tested on the 64-bit value, before this narrowing; cast first,
    // 4294967297 would pass as position 1.
    positions.push_back(static_cast<LongInt>(position));
  }
  return positions;
}

// The result of halvorn.run, as text; the table and record are parsed when asked for.
struct RunResult {
  RunOutput output;
};

// pandas is imported here and not when the module loads, so only a caller who asks for a table
// needs it. Python objects are made, so the GIL must be held.
py::object ReadTable(const std::string& text) {
  const py::object stream = py::module_::import("io").attr("StringIO")(text);
  return py::module_::import("pandas").attr("read_csv")(stream, py::arg("sep") = "\t");
}

// Turns the Python arguments into the text a RunRequest holds, runs the analysis and returns its
// output. Numbers go over as text, as a command line would give them, and no range is checked
// here. A refusal thrown during the run reaches Python through TranslateErrors.
RunResult Run(const Sites& sites, const py::object& recombination, const py::object& replicates, const py::object& seed,
              const std::string& nullModel, const py::object& divergenceTime, int threads, const py::object& streams,
              const std::vector<py::object>& graphs, const std::string& ingroupSpecies,
              const std::string& outgroupSpecies, bool strict, const py::object& progress, const py::object& demography,
              const py::object& ingroupDeme, const py::object& outgroupDeme, bool adaptive,
              const py::object& exceedances) {
  RunRequest request;
  request.recombination = NumberListText(recombination);
  request.replicates = py::str(replicates).cast<std::string>();
  request.seed = OptionalText(seed);
  request.threads = std::to_string(threads);
  request.nullModel = nullModel;
  request.divergenceTime = OptionalText(divergenceTime);
  if (!streams.is_none()) request.streams = py::str(streams).cast<std::string>();
  // Window sizes and words may be mixed in one list: [20, 'best'] gives "20" and "best".
  for (const py::object& graph : graphs) request.graphs.push_back(py::str(graph).cast<std::string>());
  request.ingroupSpecies = ingroupSpecies;
  request.outgroupSpecies = outgroupSpecies;
  request.strict = strict;
  request.demography = OptionalText(demography);
  request.ingroupDeme = OptionalText(ingroupDeme);
  request.outgroupDeme = OptionalText(outgroupDeme);
  request.adaptive = adaptive;
  request.exceedances = OptionalText(exceedances);
  // stop and state go both to the work and to CallInterruptibly, so the two sides share the
  // request to stop and the progress made. They and result are captured by reference and must
  // outlive the call.
  StopSource stop;
  WorkProgress state;
  RunResult result;
  // The work uses only what was converted above and touches no Python object, so it can run
  // without the GIL. Reading a Python argument inside it would break that.
  CallInterruptibly([&] { result.output = RunSites(sites, request, stop, state); }, stop, &state, progress);
  return result;
}

// Writes the arguments of 'halvorn scan' as a list of strings, runs the command in this process
// and reads the table it gives. Values are not checked here. No shell takes the list apart, so a
// path with spaces stays one argument.
py::object Scan(const py::object& alignments, const py::object& outgroup, const py::object& outgroupMatch,
                const py::object& ingroupMatch, const py::object& recombination, const py::object& recombinationPerSite,
                const py::object& replicates, const py::object& seed, const py::object& threads,
                const py::object& nullModel, const py::object& divergenceTime, const py::object& alignmentList,
                const py::object& vcf, const py::object& genes, const py::object& outgroupSample,
                const py::object& ingroupSamples, const py::object& feature, bool passOnly, const py::object& minQual,
                const py::object& mask, bool variantsOnly, const py::object& demography, const py::object& ingroupDeme,
                const py::object& outgroupDeme, bool adaptive, const py::object& exceedances, const py::object& fdr,
                bool outgroupAll) {
  std::vector<std::string> args;
  if (!alignments.is_none()) {
    // One path is told from several before any loop: a string can be iterated, so "a.fa" would
    // otherwise be added as four paths of one letter. __fspath__ marks a pathlib.Path and its
    // like.
    if (py::isinstance<py::str>(alignments) || py::hasattr(alignments, "__fspath__")) {
      args.push_back(py::str(alignments).cast<std::string>());
    } else {
      for (const py::handle path : alignments) args.push_back(py::str(path).cast<std::string>());
    }
  }
  // Adds a name and its value as two arguments, or nothing when there is no value, which leaves
  // the choice to the command. A seed of 7 adds "--seed" and "7".
  const auto option = [&args](const char* name, const std::optional<std::string>& value) {
    if (value) args.insert(args.end(), {name, *value});
  };
  // None must be caught before NumberListText, which would turn it into the text "None".
  const auto list = [](const py::object& value) {
    return value.is_none() ? std::nullopt : std::optional<std::string>(NumberListText(value));
  };
  option("--alignment-list", OptionalText(alignmentList));
  option("--vcf", OptionalText(vcf));
  option("--genes", OptionalText(genes));
  // Two Python arguments share this option, one named for alignments and one for variant calls.
  // When both are given, outgroup is used and outgroup_sample is passed over.
  option("--outgroup", OptionalText(outgroup.is_none() ? outgroupSample : outgroup));
  option("--outgroup-match", OptionalText(outgroupMatch));
  if (outgroupAll) args.emplace_back("--outgroup-all");
  option("--ingroup-match", OptionalText(ingroupMatch));
  // Names are joined by the same function as numbers: ['s1', 's2'] gives "s1,s2", and a single
  // string goes over as it is.
  option("--ingroup-samples", list(ingroupSamples));
  option("--feature", OptionalText(feature));
  if (passOnly) args.emplace_back("--pass-only");
  option("--min-qual", OptionalText(minQual));
  option("--mask", OptionalText(mask));
  if (variantsOnly) args.emplace_back("--variants-only");
  option("--recombination", list(recombination));
  option("--recombination-per-site", OptionalText(recombinationPerSite));
  option("--replicates", OptionalText(replicates));
  option("--seed", OptionalText(seed));
  option("--threads", OptionalText(threads));
  option("--null-model", OptionalText(nullModel));
  option("--divergence-time", OptionalText(divergenceTime));
  option("--demography", OptionalText(demography));
  option("--ingroup-deme", OptionalText(ingroupDeme));
  option("--outgroup-deme", OptionalText(outgroupDeme));
  if (adaptive) args.emplace_back("--adaptive");
  option("--exceedances", OptionalText(exceedances));
  option("--fdr", OptionalText(fdr));
  StopSource stop;
  std::string table;
  // table is filled from within the work, so it is read only after this call has returned. The
  // null pointer and None mean that a scan reports no progress to Python.
  CallInterruptibly([&] { table = RunScanCommand(args, stop); }, stop, nullptr, py::none());
  return ReadTable(table);
}

// pybind11 hands the error over by value.
void TranslateErrors(std::exception_ptr error) {  // NOLINT(performance-unnecessary-value-param)
  // pybind11 calls this with the exception that left a bound function. Its type is found by
  // throwing it again, and the clauses are tried from the top. A type that none of them names
  // leaves this function, and pybind11 then asks the translators registered earlier.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const InterruptStop&) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
  } catch (const UsageError& refusal) {
    PyErr_SetString(errorType, refusal.what());
  } catch (const RefusedInput& refusal) {
    PyErr_SetString(errorType, refusal.what());
  } catch (const FailureStop& stop) {
    PyErr_SetString(errorType, stop.what());
  }
}

}  // namespace
}  // namespace halvorn::python

// Fills the module when Python imports it. errorType is set before the translator that uses it is
// registered. Sites and RunResult are registered before the functions that take or return them, so
// the signatures pybind11 writes into their help show the Python types. A new function needs no
// error code of its own to refuse a value: it throws UsageError.
PYBIND11_MODULE(halvorn, m) {
  using namespace halvorn;
  using namespace halvorn::python;
  m.doc() =
      "Halvorn from Python: whether the polymorphisms and fixed differences of a gene cluster along it,\n"
      "with significance from coalescent simulations, as the halvorn command computes it.\n\n"
      "Make a gene's Sites (by hand, from an alignment, or from haplotype arrays), then halvorn.run(sites, ...);\n"
      "halvorn.scan(...) runs a whole study as 'halvorn scan' does. The same seed and settings give the same\n"
      "P-values as the command line.";
  m.attr("__version__") = HalvornVersion();
  // The new class has ValueError as its base, so code that catches ValueError catches it too. The
  // temporary gives up its reference at the end of the statement; the module's attribute Error
  // keeps the class alive, and errorType only borrows it.
  errorType = py::exception<UsageError>(m, "Error", PyExc_ValueError).ptr();
  py::register_exception_translator(&TranslateErrors);

  // Python can read the members but not assign them: each is bound read-only or as a property
  // without a setter. Sites are thus fixed once made, and a change means making new ones.
  py::class_<Sites>(m, "Sites",
                    "A gene's variable sites: each site's position and class ('P' a polymorphism within the\n"
                    "ingroup, 'F' a fixed difference from the outgroup) in order along the gene, the ingroup's\n"
                    "number of sequences and the gene's length in nucleotides: what a sites file and\n"
                    "'halvorn run --sequences N --length L' give.")
      .def(py::init([](const IntArray& positions, const py::object& kinds, LongInt sequences, LongInt length,
                       std::string name) {
             // Two dimensions would otherwise be flattened without notice: a 2 by 3 array would
             // pass as six positions.
             if (positions.ndim() != 1) throw UsageError("positions must be one-dimensional");
             return MakeSites(std::move(name), Positions(positions), KindsText(kinds), sequences, length);
           }),
           py::arg("positions"), py::arg("kinds"), py::arg("sequences"), py::arg("length"), py::arg("name") = "gene",
           "positions: the sites' positions (1-based) in order along the gene; kinds: a string such as 'PPF' or\n"
           "a sequence of 'P'/'F'; sequences: the number of ingroup sequences; length: the gene's length.")
      .def_readonly("name", &Sites::name, "The gene's name, the first line of its sites file.")
      .def_property_readonly(
          "positions",
          [](const Sites& s) {
            const std::vector<std::int64_t> wide(s.positions.begin(), s.positions.end());
            // Given no owner for the memory, the array copies the numbers. It can therefore
            // outlive wide, and writing into it does not change the Sites; each access makes a new
            // array.
            return IntArray(static_cast<py::ssize_t>(wide.size()), wide.data());
          },
          "The sites' positions, a numpy array.")
      .def_readonly("kinds", &Sites::kinds, "The sites' classes, one letter ('P' or 'F') per site.")
      .def_readonly("sequences", &Sites::sequences, "The ingroup's number of sequences.")
      .def_readonly("length", &Sites::length, "The gene's length, the positions a site could be at.")
      .def_readonly("source", &Sites::source, "The alignment the sites come from; '' for none.")
      .def_property_readonly("polymorphisms", &Sites::Polymorphisms, "The number of polymorphisms.")
      .def_property_readonly("fixed_differences", &Sites::FixedDifferences, "The number of fixed differences.")
      .def("to_text", &Sites::Text, "The sites file 'halvorn run --input' reads for these sites.")
      .def("__len__", [](const Sites& s) { return s.positions.size(); })
      .def("__repr__", [](const Sites& s) {
        return "<halvorn.Sites '" + s.name + "': " + std::to_string(s.Polymorphisms()) + " P, " +
               std::to_string(s.FixedDifferences()) + " F, " + std::to_string(s.sequences) + " sequences, length " +
               std::to_string(s.length) + ">";
      });

  m.def(
      "sites_from_alignment",
      [](const std::string& path, const py::object& outgroup, const py::object& outgroupMatch,
         const py::object& ingroupMatch, const py::object& region, const py::object& name) {
        // The reader gets the address of stop, and CallInterruptibly gets the same object, so a
        // long read can be asked to end. If the reader throws, no Sites reaches Python.
        StopSource stop;
        Sites sites;
        CallInterruptibly(
            [&] {
              sites =
                  SitesFromAlignment(path, OptionalText(outgroup).value_or(""),
                                     OptionalText(outgroupMatch).value_or(""), OptionalText(ingroupMatch).value_or(""),
                                     OptionalText(region).value_or(""), OptionalText(name).value_or(""), &stop);
            },
            stop, nullptr, py::none());
        return sites;
      },
      py::arg("path"), py::arg("outgroup") = py::none(), py::arg("outgroup_match") = py::none(),
      py::arg("ingroup_match") = py::none(), py::arg("region") = py::none(), py::arg("name") = py::none(),
      "The Sites of an aligned FASTA file (plain or gzipped), as 'halvorn sites' classes its columns.\n\n"
      "outgroup names the outgroup sequence, or outgroup_match picks the first whose name contains it;\n"
      "the ingroup is every other sequence, or those whose names contain ingroup_match. region 'START-END'\n"
      "(1-based columns) takes part of the alignment; name the gene's name (default: the file's name).\n"
      "sequences is the ingroup's size and length the complete columns.");

  m.def(
      "sites_from_haplotypes",
      [](const IntArray& haplotypes, const IntArray& positions, const IntArray& outgroup, LongInt length,
         const std::string& name) {
        // The dimensions are tested before any shape is read, because shape(1) exists only when
        // there is a second dimension.
        if (haplotypes.ndim() != 2) throw UsageError("haplotypes must be two-dimensional (variants, haplotypes)");
        if (positions.ndim() != 1) throw UsageError("positions must be one-dimensional (variants,)");
        if (outgroup.ndim() != 1 && outgroup.ndim() != 2) {
          throw UsageError("outgroup must be (variants,) or (variants, k)");
        }
        HaplotypeCalls calls;
        calls.positions = Positions(positions);
        // Flattened row by row: with 3 haplotypes, variant 2 and haplotype 1, both counted from 0,
        // stand at 2 * 3 + 1 = 7. The row length is stored below, since the flat list no longer
        // shows it.
        calls.ingroup = Values(haplotypes);
        calls.haplotypes = static_cast<std::size_t>(haplotypes.shape(1));
        // A row is one variant, so the row count must equal the number of positions. An array
        // given the other way round, such as (10, 4) for 4 variants and 10 haplotypes, is refused
        // here.
        if (haplotypes.shape(0) != positions.shape(0)) {
          throw UsageError("haplotypes has " + std::to_string(haplotypes.shape(0)) + " rows and positions " +
                           std::to_string(positions.shape(0)) + "; give one row per variant");
        }
        calls.outgroup = Values(outgroup);
        // With one dimension each variant has a single allele, so the row length is 1; a
        // (variants, 2) array, such as diploid calls, gives 2.
        calls.outgroupCopies = outgroup.ndim() == 2 ? static_cast<std::size_t>(outgroup.shape(1)) : 1;
        calls.length = length;
        // From here only calls and name are used, both plain C++ values, so other Python threads
        // may run. The GIL is taken back when release is destroyed, on return or on an exception,
        // and so before pybind11 makes a Python object of the result or the error.
        const py::gil_scoped_release release;
        return SitesFromHaplotypes(calls, name);
      },
      py::arg("haplotypes"), py::arg("positions"), py::arg("outgroup"), py::arg("length"), py::arg("name") = "gene",
      "The Sites of one gene's variants, by the rules of 'halvorn sites --vcf --variants-only'.\n\n"
      "haplotypes: integer array (variants, haplotypes) of the ingroup's alleles, 0 to 3, -1 missing;\n"
      "positions: the variants' positions, 1-based within the gene, ascending; outgroup: the outgroup's\n"
      "alleles, (variants,) or (variants, k) for k copies (a diploid call); length: the gene's length.\n"
      "A position not listed counts as complete and invariant. A variant with a missing ingroup call, a\n"
      "missing or heterozygous outgroup is dropped; the others are P (two or more ingroup alleles), F (one,\n"
      "and the outgroup another) or invariant. Positions count the complete positions, as the length does.");

  // No constructor is bound, so Python gets a RunResult only from run(). The texts are kept, and
  // table and json are parsed anew at each access: changes to a returned DataFrame are not seen by
  // the next one, and a caller who needs it often should hold on to it.
  py::class_<RunResult>(m, "RunResult",
                        "One gene's analysis: .table, .json and .report as 'halvorn run --table --json --output'\n"
                        "write them.")
      .def_property_readonly(
          "table", [](const RunResult& r) { return ReadTable(r.output.table); },
          "A pandas DataFrame, one row per recombination parameter: the --table file read by pandas.read_csv.")
      .def_property_readonly(
          "json", [](const RunResult& r) { return py::module_::import("json").attr("loads")(r.output.json); },
          "The --json record as a dict (without provenance).")
      .def_property_readonly(
          "report", [](const RunResult& r) { return r.output.report; }, "The text report, as --output writes it.")
      .def_property_readonly(
          "summary", [](const RunResult& r) { return r.output.summary; },
          "The console's results and critical values (and any graph).")
      .def_property_readonly(
          "table_text", [](const RunResult& r) { return r.output.table; }, "The --table file's text.")
      .def_property_readonly(
          "json_text", [](const RunResult& r) { return r.output.json; }, "The --json file's text.")
      .def_property_readonly(
          "seed", [](const RunResult& r) { return r.output.seed; }, "The seed the replicates were drawn from.")
      .def_property_readonly(
          "warnings", [](const RunResult& r) { return r.output.warnings; },
          "What looked wrong in the sites, and the classic model's caveat, as the command line warns.")
      .def("__repr__",
           [](const RunResult& r) { return "<halvorn.RunResult seed " + std::to_string(r.output.seed) + ">"; });

  // pybind11 pairs these names with Run's parameters by position alone. Many parameters are plain
  // objects, so two names in the wrong order would still compile and swap their values; a new
  // parameter must go to the same place in both lists. Sites, recombination and replicates have no
  // default and must be given.
  m.def("run", &Run, py::arg("sites"), py::arg("recombination"), py::arg("replicates"), py::arg("seed") = py::none(),
        py::arg("null_model") = "classic", py::arg("divergence_time") = py::none(), py::arg("threads") = 1,
        py::arg("streams") = py::none(), py::arg("graphs") = std::vector<py::object>{},
        py::arg("ingroup_species") = "ingroup", py::arg("outgroup_species") = "outgroup", py::arg("strict") = false,
        py::arg("progress") = py::none(), py::arg("demography") = py::none(), py::arg("ingroup_deme") = py::none(),
        py::arg("outgroup_deme") = py::none(), py::arg("adaptive") = false, py::arg("exceedances") = py::none(),
        "Runs the analysis of 'halvorn run' on one gene's Sites and returns a RunResult.\n\n"
        "recombination: one parameter R or a sequence of them (0 to 500); replicates: per parameter;\n"
        "seed: 0 to 4294967295 (None: from the operating system); null_model: 'classic' or 'coalescent';\n"
        "divergence_time: the split in 4N generations (None: estimated); threads: threads to draw on (the\n"
        "results do not depend on them); streams: 'one' or 'independent'; graphs: window sizes (or 'best')\n"
        "whose graphs the report gets; strict: refuse sites with warnings; progress: called as\n"
        "progress(parameter, replicates_done, replicates) while the run goes on; demography: a Demes file\n"
        "of the species' history (coalescent model, no divergence_time), ingroup_deme / outgroup_deme its\n"
        "species' demes; adaptive: each test stops at exceedances (default 10) replicates as extreme as\n"
        "the data, replicates being the cap.\n\n"
        "The GIL is released while replicates are drawn; Ctrl-C raises KeyboardInterrupt. A value the command\n"
        "line refuses raises halvorn.Error (a ValueError) with its message.");

  // The names must follow the order of Scan's parameters here too. A default of None keeps an
  // option out of the argument list, so the command's own default applies; null_model is None
  // here, while run() names 'classic' itself.
  m.def("scan", &Scan, py::arg("alignments") = py::none(), py::arg("outgroup") = py::none(),
        py::arg("outgroup_match") = py::none(), py::arg("ingroup_match") = py::none(),
        py::arg("recombination") = py::none(), py::arg("recombination_per_site") = py::none(),
        py::arg("replicates") = py::none(), py::arg("seed") = py::none(), py::arg("threads") = py::none(),
        py::arg("null_model") = py::none(), py::arg("divergence_time") = py::none(),
        py::arg("alignment_list") = py::none(), py::arg("vcf") = py::none(), py::arg("genes") = py::none(),
        py::arg("outgroup_sample") = py::none(), py::arg("ingroup_samples") = py::none(),
        py::arg("feature") = py::none(), py::arg("pass_only") = false, py::arg("min_qual") = py::none(),
        py::arg("mask") = py::none(), py::arg("variants_only") = false, py::arg("demography") = py::none(),
        py::arg("ingroup_deme") = py::none(), py::arg("outgroup_deme") = py::none(), py::arg("adaptive") = false,
        py::arg("exceedances") = py::none(), py::arg("fdr") = py::none(), py::arg("outgroup_all") = false,
        "Runs 'halvorn scan' on a study and returns its table as a pandas DataFrame, one row per gene.\n\n"
        "alignments: a path or a list of paths (files or folders of aligned FASTA); alignment_list: a file of\n"
        "paths (each optionally with a name, chromosome, start and end). outgroup / outgroup_match /\n"
        "ingroup_match choose the sequences as in sites_from_alignment; genes (BED or GFF3) gives alignment\n"
        "genes their places by name (the table's chrom, start and end columns, 1-based, both included).\n"
        "Or from variant calls: vcf, genes (BED or GFF3), outgroup_sample, ingroup_samples (names), feature,\n"
        "pass_only, min_qual, mask, variants_only. recombination (a sequence) or recombination_per_site,\n"
        "replicates, seed, threads, null_model ('coalescent' by default), divergence_time, demography,\n"
        "ingroup_deme, outgroup_deme, adaptive, exceedances, fdr (Q, with adaptive), outgroup_all (with\n"
        "outgroup_match: every matching sequence is the outgroup's sample): as the command's options.\n"
        "The genes run through the scan command itself, in this process.");
}
