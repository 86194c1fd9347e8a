#include "app/analysis_steps.h"

namespace halvorn {
namespace {

// An engine that simulates nothing; DoRun's stand-in never calls it.
class IdleSimulator final : public ReplicateSimulator {
 public:
  void Prepare(const SimulationSetup& /*setup*/) override {}
  void SimulateReplicate(double /*currentRecomb*/, RandomStream& /*random*/) override {}
  std::span<const std::uint8_t> SitePoly() const override { return {}; }
  std::span<const double> SitePosition() const override { return {}; }
};

}  // namespace

std::unique_ptr<ReplicateSimulator> MakeReplicateSimulator() { return std::make_unique<IdleSimulator>(); }

void DoRun(const RunParameters& /*parameters*/, ObservedData& /*observed*/, const ObservedStatistics& /*statistics*/,
           RunResults& /*results*/, ReplicateSimulator& /*simulator*/, RandomStream& /*random*/,
           Console& /*console*/, OutputFile& /*output*/) {}

}  // namespace halvorn
