/*
 * Binds an option to a std::optional text, which stays unset when the option is not given.
 */
#include "cli/option_help.h"

#include <CLI/CLI.hpp>

namespace halvorn {

CLI::Option* AddText(CLI::App& app, std::optional<std::string>& target, const std::string& name,
                     const std::string& typeName, const std::string& help) {
  return app.add_option(name, target, help)->type_name(typeName);
}

}  // namespace halvorn
