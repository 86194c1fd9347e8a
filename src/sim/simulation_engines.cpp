#include "sim/simulation_engines.h"

#include "sim/reference_engine.h"

namespace halvorn {

std::unique_ptr<ReplicateSimulator> MakeSimulator(EngineChoice choice) {
  switch (choice) {
    case EngineChoice::kReference:
      break;
  }
  return std::make_unique<ReferenceEngine>();
}

}  // namespace halvorn
