// The output plan: every file a command will write, each checked before any
// work starts, so that a run never ends in a file it cannot write nor writes
// over one it should keep.
//
// An output is added with the role that names it in messages (an option such
// as "--table") and its path. Add refuses it with a UsageError naming the role,
// the path and what is expected, and touches no file, when
//   - the path is empty, names a folder ("d/", "."), or is too long (a name
//     longer than NAME_MAX, a path of PATH_MAX or more);
//   - its folder does not exist or cannot be written (access(W_OK));
//   - it names a folder, a device, a named pipe or a socket (even with force);
//   - it names an existing file, or a symbolic link to nothing, and the plan
//     was not made with force;
//   - it is one of the inputs added with AddInput;
//   - it is the same file as an output added before, however either is
//     spelt: outputs are compared by their folder's identity (device and
//     inode of the folder opened) and final name, and by the file's identity
//     where it exists, so "./r.txt", "r.txt", "d/../r.txt", an absolute path
//     and a path through a symbolically linked folder are one file.
// The checks are made again, as far as they can be, when the file is
// written (output_writer.h): a file created meanwhile is never replaced
// without force.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/file_identity.h"

namespace halvorn {

// What an output path names now. Filled by InspectOutputPath; nothing is opened for writing.
struct OutputTarget {
  enum class Kind {
    kAbsent,        // nothing of that name in the folder
    kRegularFile,   // a regular file, or a symbolic link to one
    kDanglingLink,  // a symbolic link to nothing
    kOther,         // a folder, a device, a named pipe, a socket
  };

  std::string folder;           // the folder part of the path, "." when it has none
  std::string name;             // the final name, "" when the path ends in a folder
  bool tooLong = false;         // a name longer than NAME_MAX or a path of PATH_MAX or more
  int folderError = 0;          // errno of opening the folder, 0 when it opened
  int folderWriteError = 0;     // errno of access(W_OK) on the folder, 0 when writable
  FileIdentity folderIdentity;  // valid when folderError == 0
  Kind kind = Kind::kAbsent;
  std::string kindName;                  // for kOther: "a folder", "a device", "a named pipe", "a socket"
  std::optional<FileIdentity> identity;  // the file's (through a link), when it exists
};

OutputTarget InspectOutputPath(const std::string& path);

// One output as planned: its role, its path as given, and whether it may
// replace a file that exists (the plan's force).
struct PlannedOutput {
  std::string role;  // the option or question that named it, for messages: "--table"
  std::string path;
  bool replace = false;
};

class OutputPlan {
 public:
  explicit OutputPlan(bool force) : force_(force) {}

  // An input no output may be, described in messages as `description`
  // ("the input file"); one that cannot be found is ignored here (the
  // input's own check refuses it).
  void AddInput(const std::string& role, const std::string& path, const std::string& description = "the input file");

  // Checks the output against the rules above and the outputs added before;
  // throws UsageError.
  PlannedOutput Add(const std::string& role, const std::string& path);

  bool Force() const { return force_; }
  const std::vector<PlannedOutput>& Outputs() const { return outputs_; }

 private:
  struct Entry {
    FileIdentity folder;
    std::string name;
    std::optional<FileIdentity> file;
  };
  struct Input {
    std::string role;
    std::string path;
    std::string description;
    FileIdentity identity;
  };

  bool force_;
  std::vector<Input> inputs_;
  std::vector<PlannedOutput> outputs_;
  std::vector<Entry> entries_;  // one per output
};

}  // namespace halvorn
