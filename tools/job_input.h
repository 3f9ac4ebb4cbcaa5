#pragma once
// The job a camtool command works on: a job file opened, or files imported one layer per file, as the
// desktop program would. The job lives as long as the scope (camtool may run several commands in one
// process).

#include <iosfwd>
#include <string>
#include <vector>

namespace camtool {

class STATUS_TRANSCRIPT;

// The files imported as camtool import does: a folder or a zip archive with all of its files, an
// environment file with the data files its layers name, anything else one layer per file (folders
// and archives among them bring their files). True when everything named was imported.
bool import_inputs(const std::vector<std::string>& files);

// Opens the job file as File > Open does; false when it was refused, or when a record that could not
// be used was read past (the error told): a command does not write from a job that is not whole.
bool load_whole_job_file(const std::string& path);

class JOB_INPUT_SCOPE {
 public:
  JOB_INPUT_SCOPE() = default;
  ~JOB_INPUT_SCOPE();
  JOB_INPUT_SCOPE(const JOB_INPUT_SCOPE&) = delete;
  JOB_INPUT_SCOPE& operator=(const JOB_INPUT_SCOPE&) = delete;

  // One job file, or any number of files to import. The messages shown on the way go to err, and
  // after a failure (false) a line naming the command. Inputs read with errors passed over are a
  // failure: the command would work on less than they hold.
  bool open(const std::vector<std::string>& inputs, const STATUS_TRANSCRIPT& transcript, const char* command,
            std::ostream& err);

 private:
  bool opened_ = false;
};

// A job file a command opens itself: the document takes the job's name (its report header and the
// environment's data-file names read it) and the job is cleared when the command ends.
class JOB_FILE_SCOPE {
 public:
  explicit JOB_FILE_SCOPE(const std::string& job);
  ~JOB_FILE_SCOPE();
  JOB_FILE_SCOPE(const JOB_FILE_SCOPE&) = delete;
  JOB_FILE_SCOPE& operator=(const JOB_FILE_SCOPE&) = delete;
};

}  // namespace camtool
