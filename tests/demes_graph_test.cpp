// Demes documents read into a graph (defaults filled, times in generations)
// and the two species chosen from it, put on the simulation's clock; every
// document the model cannot hold refused with the field that says why.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "demography/demes_graph.h"
#include "demography/split_model.h"
#include "sim/size_history.h"

namespace halvorn {
namespace {

// A deme without ancestors starts at this time, and the oldest piece of an ancestor's size history
// ends at it.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Two species of 10000 split 20000 generations ago from an ancestor of
// 10000: the constant-size model with a split at 0.5 x 4N generations.
constexpr const char* kConstant = R"(time_units: generations
demes:
  - name: anc
    epochs: [{start_size: 10000, end_time: 20000}]
  - name: A
    ancestors: [anc]
    epochs: [{start_size: 10000}]
  - name: B
    ancestors: [anc]
    epochs: [{start_size: 10000}]
)";

// The three demes take their start size from three places: anc from the document's defaults, A
// from its own defaults, and B from the epoch itself. Times are given in years and divided by the
// generation time of 25.
TEST(DemesGraphTest, DefaultsAreFilledAndTimesPutInGenerations) {
  const DemesGraph graph = ReadDemesGraph(R"(time_units: years
generation_time: 25
defaults:
  epoch: {start_size: 1000}
demes:
  - name: anc
    epochs:
      - {end_time: 100000}
  - name: A
    ancestors: [anc]
    defaults: {epoch: {start_size: 500}}
    epochs:
      - {end_time: 2500}
      - {end_size: 4000}
  - name: B
    start_time: 100000
    ancestors: [anc]
    epochs:
      - {start_size: 300, end_size: 300, size_function: exponential}
)");
  ASSERT_EQ(graph.demes.size(), 3U);
  const DemesDeme& anc = graph.demes[0];
  EXPECT_EQ(anc.ancestor, "");
  EXPECT_EQ(anc.startTime, kInf);
  ASSERT_EQ(anc.epochs.size(), 1U);
  // 100000 years / 25 years per generation = 4000 generations.
  EXPECT_EQ(anc.epochs[0].endTime, 4000.0);
  EXPECT_EQ(anc.epochs[0].startSize, 1000.0);
  // No end_size is given, so the epoch keeps its start size and is constant.
  EXPECT_EQ(anc.epochs[0].endSize, 1000.0);
  EXPECT_FALSE(anc.epochs[0].exponential);

  const DemesDeme& a = graph.demes[1];
  EXPECT_EQ(a.ancestor, "anc");
  EXPECT_EQ(a.startTime, 4000.0);  // the ancestor's end
  ASSERT_EQ(a.epochs.size(), 2U);
  // 2500 years / 25 = 100 generations.
  EXPECT_EQ(a.epochs[0].endTime, 100.0);
  EXPECT_EQ(a.epochs[0].startSize, 500.0);  // the deme's defaults before the document's
  EXPECT_EQ(a.epochs[1].endTime, 0.0);      // the last epoch ends at the present
  EXPECT_EQ(a.epochs[1].startSize, 500.0);
  EXPECT_EQ(a.epochs[1].endSize, 4000.0);
  // No size_function is given here; going from 500 to 4000 is enough to make the epoch
  // exponential.
  EXPECT_TRUE(a.epochs[1].exponential);

  const DemesDeme& b = graph.demes[2];
  // The stated start_time, 100000 / 25, equals the end of anc, so a start exactly at the
  // ancestor's end is accepted.
  EXPECT_EQ(b.startTime, 4000.0);
  EXPECT_FALSE(b.epochs[0].exponential);  // equal sizes stay constant
}

// Each document breaks one rule, and the error has to carry the path of the offending field, such
// as demes[0].epochs[0].end_size, so that a user can find the place in the file.
TEST(DemesGraphTest, WhatTheModelCannotHoldIsRefusedNamingTheField) {
  struct Case {
    const char* name;
    std::string document;
    // Matched as a substring, so a short entry such as "demes" pins down less than a full path
    // with indices.
    std::string field;  // the message holds it
  };
  // Cases built on this prefix add only demes, so their first deme has index 0, or index 1 when
  // anc is put before it.
  const std::string head = "time_units: generations\ndemes:\n";
  // A root deme that ends 50 generations ago; descendants take that as their start unless they
  // state another.
  const std::string anc = "  - name: anc\n    epochs: [{start_size: 100, end_time: 50}]\n";
  // Some cases turn on more than one value. In "growth since infinity" the root's first epoch has
  // no finite length over which to go from 1 to 2. In "end times not decreasing" 10 is followed by
  // 10, so equal times are refused as well. In "start before the ancestor ends" anc is gone 50
  // generations ago but its descendant appears only 20 generations ago. In "cloning by default"
  // the rate stands in the document's defaults, yet the error names the epoch that inherits it.
  const std::vector<Case> cases = {
      {"not YAML", "demes: [", "not a YAML document"},
      {"not a mapping", "- 1\n- 2\n", "document"},
      {"no time units", "demes:\n  - name: a\n    epochs: [{start_size: 1}]\n", "time_units"},
      {"other time units", "time_units: kya\ndemes:\n  - name: a\n    epochs: [{start_size: 1}]\n", "time_units"},
      {"years without generation time", "time_units: years\ndemes:\n  - name: a\n    epochs: [{start_size: 1}]\n",
       "generation_time"},
      {"unknown field", head + "  - name: a\n    colour: red\n    epochs: [{start_size: 1}]\n", "demes[0].colour"},
      {"no demes", "time_units: generations\ndemes: []\n", "demes"},
      {"no epochs", head + "  - name: a\n", "demes[0].epochs"},
      {"no size", head + "  - name: a\n    epochs: [{end_time: 0}]\n", "demes[0].epochs[0].start_size"},
      {"size 0", head + "  - name: a\n    epochs: [{start_size: 0}]\n", "demes[0].epochs[0].start_size"},
      {"negative size", head + "  - name: a\n    epochs: [{start_size: 5, end_size: -1}]\n",
       "demes[0].epochs[0].end_size"},
      {"infinite size", head + "  - name: a\n    epochs: [{start_size: .inf}]\n", "demes[0].epochs[0].start_size"},
      {"size not a number", head + "  - name: a\n    epochs: [{start_size: many}]\n", "start_size"},
      {"end times not decreasing",
       head + "  - name: a\n    epochs: [{start_size: 1, end_time: 10}, {start_size: 2, end_time: 10}]\n",
       "demes[0].epochs[1].end_time"},
      {"negative end time", head + "  - name: a\n    epochs: [{start_size: 1, end_time: -1}]\n",
       "demes[0].epochs[0].end_time"},
      {"infinite end time", head + "  - name: a\n    epochs: [{start_size: 1, end_time: .inf}]\n",
       "demes[0].epochs[0].end_time"},
      {"growth since infinity", head + "  - name: a\n    epochs: [{start_size: 1, end_size: 2}]\n",
       "demes[0].epochs[0].end_size"},
      {"constant with two sizes",
       head + "  - name: a\n    epochs: [{start_size: 1, end_time: 5}, {end_size: 2, size_function: constant}]\n",
       "demes[0].epochs[1].end_size"},
      {"linear size",
       head + "  - name: a\n    epochs: [{start_size: 1, end_time: 5}, {end_size: 2, size_function: linear}]\n",
       "demes[0].epochs[1].size_function"},
      {"selfing", head + "  - name: a\n    epochs: [{start_size: 1, selfing_rate: 0.1}]\n",
       "demes[0].epochs[0].selfing_rate"},
      {"cloning by default",
       "time_units: generations\ndefaults: {epoch: {cloning_rate: 0.5}}\ndemes:\n  - name: a\n"
       "    epochs: [{start_size: 1}]\n",
       "demes[0].epochs[0].cloning_rate"},
      {"root with a finite start", head + "  - name: a\n    start_time: 100\n    epochs: [{start_size: 1}]\n",
       "demes[0].start_time"},
      {"two ancestors",
       head + anc +
           "  - name: b\n    epochs: [{start_size: 100, end_time: 50}]\n"
           "  - name: c\n    ancestors: [anc, b]\n    proportions: [0.5, 0.5]\n    epochs: [{start_size: 1}]\n",
       "demes[2].ancestors"},
      {"unknown ancestor", head + "  - name: a\n    ancestors: [z]\n    epochs: [{start_size: 1}]\n",
       "demes[0].ancestors[0]"},
      {"start before the ancestor ends",
       head + anc + "  - name: a\n    ancestors: [anc]\n    start_time: 20\n    epochs: [{start_size: 1}]\n",
       "demes[1].start_time"},
      {"two demes of one name", head + anc + "  - name: anc\n    epochs: [{start_size: 1}]\n", "demes[1].name"},
      {"bad name", head + "  - name: 1a\n    epochs: [{start_size: 1}]\n", "demes[0].name"},
      {"migrations", std::string(kConstant) + "migrations:\n  - {demes: [A, B], rate: 0.001}\n", "migrations"},
      {"pulses", std::string(kConstant) + "pulses:\n  - {sources: [A], dest: B, proportions: [0.1], time: 10}\n",
       "pulses"},
  };
  // Only a DemesError is caught here. Another exception type would leave the loop and fail the
  // test, with the remaining cases not run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Reaching the line after this call means that the document was accepted, which is recorded
      // as a failure without stopping the other cases.
      ReadDemesGraph(c.document);
      ADD_FAILURE() << "read";
    } catch (const DemesError& error) {
      EXPECT_NE(std::string(error.what()).find(c.field), std::string::npos) << error.what();
    }
  }
  // Empty lists of migrations and pulses hold nothing to refuse.
  EXPECT_NO_THROW(ReadDemesGraph(std::string(kConstant) + "migrations: []\npulses: []\n"));
}

// With no names given, the two present-day demes are taken in document order: A becomes the
// ingroup and B the outgroup.
TEST(TwoSpeciesTest, ConstantSizesGiveTheConstantSizeHistory) {
  const TwoSpeciesModel model = ChooseTwoSpecies(ReadDemesGraph(kConstant), std::nullopt, std::nullopt);
  EXPECT_EQ(model.ingroup, "A");
  EXPECT_EQ(model.outgroup, "B");
  EXPECT_EQ(model.ancestor, "anc");
  EXPECT_EQ(model.ingroupSize, 10000.0);
  EXPECT_EQ(model.splitGenerations, 20000.0);
  // One time unit is 4 x 10000 = 40000 generations, so the split 20000 generations ago falls at
  // 0.5.
  const SizeHistory constant = ConstantSizeHistory(0.5);
  // The pairs hold pointers, so the lists are compared in place. The first piece of each list is
  // compared field by field once the lengths are known to agree.
  for (const auto& [got, want] :
       {std::pair{&model.history.ingroup, &constant.ingroup}, std::pair{&model.history.outgroup, &constant.outgroup},
        std::pair{&model.history.ancestor, &constant.ancestor}}) {
    ASSERT_EQ(got->size(), want->size());
    EXPECT_EQ(got->front().end, want->front().end);
    EXPECT_EQ(got->front().factor, want->front().factor);
    EXPECT_EQ(got->front().growth, want->front().growth);
  }
  EXPECT_EQ(model.history.splitTime, 0.5);
  // Named the other way round, B is the ingroup.
  EXPECT_EQ(ChooseTwoSpecies(ReadDemesGraph(kConstant), std::string("B"), std::nullopt).ingroup, "B");
}

TEST(TwoSpeciesTest, EpochsAreScaledByTheIngroupsPresentSize) {
  // The ingroup grew exponentially from 1000 to 4000 over the last 400
  // generations after a bottleneck; the outgroup is the ancestor itself.
  const DemesGraph graph = ReadDemesGraph(R"(time_units: generations
demes:
  - name: out
    epochs: [{start_size: 2000, end_time: 1000}, {start_size: 8000}]
  - name: in
    ancestors: [out]
    start_time: 3200
    epochs:
      - {start_size: 4000, end_time: 800}
      - {start_size: 100, end_time: 400}
      - {start_size: 1000, end_size: 4000}
)");
  // Only the ingroup is named; the outgroup is found as the other deme that reaches the present.
  // Since "in" descends directly from "out", the same deme serves as outgroup after the split and
  // as ancestor before it.
  const TwoSpeciesModel model = ChooseTwoSpecies(graph, std::string("in"), std::nullopt);
  EXPECT_EQ(model.outgroup, "out");
  EXPECT_EQ(model.ancestor, "out");
  // The unit is four times the ingroup's present size, 4 x 4000 = 16000, and not its size at the
  // split. A piece's factor is 4000 divided by the deme's size in that piece, so a small
  // population has a large factor.
  const SizeHistory& h = model.history;  // one unit: 16000 generations
  // 3200 / 16000 = 0.2.
  EXPECT_EQ(h.splitTime, 0.2);
  // Pieces run from the present into the past, the reverse of the document's epochs: index 0 is
  // the recent growth, 1 the bottleneck and 2 the oldest epoch.
  ASSERT_EQ(h.ingroup.size(), 3U);
  // The growth began 400 generations ago, and 400 / 16000 = 0.025.
  EXPECT_EQ(h.ingroup[0].end, 0.025);
  EXPECT_EQ(h.ingroup[0].factor, 1.0);
  // The size rises fourfold in 400 generations, a rate of ln 4 / 400 per generation, and
  // multiplying by 16000 gives about 55.45 per time unit. The tolerance allows for rounding in the
  // logarithm.
  EXPECT_NEAR(h.ingroup[0].growth, std::log(4.0) / 400.0 * 16000.0, 1e-12);
  // The bottleneck of 100 gives 4000 / 100 = 40.
  EXPECT_EQ(h.ingroup[1].factor, 40.0);
  EXPECT_EQ(h.ingroup[2].factor, 1.0);
  // The ingroup's last piece stops at the split, where the ancestor's history takes over.
  EXPECT_EQ(h.ingroup[2].end, 0.2);
  // Epochs of "out" younger than the split count as outgroup: size 8000 back to 1000 generations
  // ago, factor 4000 / 8000 = 0.5, then size 2000, factor 2.
  ASSERT_EQ(h.outgroup.size(), 2U);
  EXPECT_EQ(h.outgroup[0].factor, 0.5);
  EXPECT_EQ(h.outgroup[0].end, 1000.0 / 16000.0);
  EXPECT_EQ(h.outgroup[1].factor, 2.0);
  // The epoch of size 2000 spans the split at 3200 generations, so it appears twice: as the
  // outgroup's second piece and, beyond the split, as the ancestor's single piece without an end.
  ASSERT_EQ(h.ancestor.size(), 1U);
  EXPECT_EQ(h.ancestor[0].factor, 2.0);
  EXPECT_EQ(h.ancestor[0].end, kInf);
  EXPECT_EQ(CheckSizeHistory(h), "");
}

// These documents are valid graphs, but no pair of species with one direct ancestor can be taken
// from them as asked. The message names either the deme, the field or the command-line option to
// change.
TEST(TwoSpeciesTest, DemesBeyondTheTwoSpeciesAndTheirAncestorAreRefused) {
  struct Case {
    const char* name;
    std::string document;
    std::optional<std::string> ingroup;
    std::string message;
    // Placed last and given a default so that cases which name no outgroup can leave it out.
    std::optional<std::string> outgroup = std::nullopt;
  };
  // Appended to kConstant, whose demes are anc, A and B, this one gets index 3, the index expected
  // in the message of "a third deme".
  const std::string third = "  - name: C\n    ancestors: [anc]\n    epochs: [{start_size: 10}]\n";
  // The first two cases share a document: without names the choice among A, B and C is ambiguous,
  // and with A and B named C is left over. In "a species of the past" anc ends 9 generations ago
  // and so has no present-day population. In "species that split apart" A starts at 9, its
  // ancestor's end, but B at 12, so there is no single split time.
  const std::vector<Case> cases = {
      {"three present-day demes", kConstant + third, std::nullopt, "3 present-day demes"},
      {"a third deme", kConstant + third, std::string("A"), "demes[3] ('C')", std::string("B")},
      {"an unknown ingroup", kConstant, std::string("Z"), "--ingroup-deme"},
      {"a species of the past",
       "time_units: generations\ndemes:\n  - name: anc\n    epochs: [{start_size: 5, end_time: 9}]\n"
       "  - name: A\n    ancestors: [anc]\n    epochs: [{start_size: 5}]\n",
       std::string("A"), "demes[0] ('anc').epochs", std::string("anc")},
      {"species that split apart",
       "time_units: generations\ndemes:\n  - name: anc\n    epochs: [{start_size: 5, end_time: 9}]\n"
       "  - name: A\n    ancestors: [anc]\n    epochs: [{start_size: 5}]\n"
       "  - name: B\n    ancestors: [anc]\n    start_time: 12\n    epochs: [{start_size: 5}]\n",
       std::nullopt, "start_time"},
      {"no common ancestor",
       "time_units: generations\ndemes:\n  - name: A\n    epochs: [{start_size: 5}]\n"
       "  - name: B\n    epochs: [{start_size: 5}]\n",
       std::nullopt, "common ancestor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Reading and choosing both report a DemesError, so it is the text checked below that ties a
      // refusal to the expected cause.
      ChooseTwoSpecies(ReadDemesGraph(c.document), c.ingroup, c.outgroup);
      ADD_FAILURE() << "chosen";
    } catch (const DemesError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace halvorn
