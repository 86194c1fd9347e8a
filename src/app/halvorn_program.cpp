#include "app/halvorn_program.h"

#include "common/console.h"
#include "common/failure_stop.h"

namespace halvorn {

int RunHalvorn(std::istream& in, std::ostream& out, const std::string& /*programPath*/, std::uint32_t /*seed*/,
               const SessionOptions& options) {
  Console console(in, out, options.consoleIsTerminal);
  try {
    console.WriteLine(std::string(65, '='));
    console.Flush();
    return 0;
  } catch (const FailureStop& stop) {
    out << "\nHalvorn stopped: " << stop.what() << '\n';
    out.flush();
    return kFailureExitStatus;
  }
}

}  // namespace halvorn
