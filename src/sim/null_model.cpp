/*
 * Maps each null model to its text name and back, matching names exactly, so "Classic" gives
 * nothing.
 */
#include "sim/null_model.h"

namespace halvorn {

std::string NullModelName(NullModel model) {
  switch (model) {
    case NullModel::kClassic:
      return "classic";
    case NullModel::kCoalescent:
      return "coalescent";
  }
  // Reached only by a value outside the enumerators.
  return "classic";
}

std::optional<NullModel> ParseNullModel(std::string_view name) {
  if (name == "classic") return NullModel::kClassic;
  if (name == "coalescent") return NullModel::kCoalescent;
  return std::nullopt;
}

}  // namespace halvorn
