#include "sim/simulation_engines.h"

#include "sim/fast_engine.h"
#include "sim/reference_engine.h"

namespace halvorn {

std::unique_ptr<ReplicateSimulator> MakeSimulator(EngineChoice choice) {
  switch (choice) {
    case EngineChoice::kFast:
      return std::make_unique<FastEngine>();
    case EngineChoice::kReference:
      return std::make_unique<ReferenceEngine>();
  }
  return std::make_unique<FastEngine>();
}

}  // namespace halvorn
