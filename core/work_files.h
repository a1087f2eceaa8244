// A job's work files, named once: whichever way the job ends (done, failed, stopped by
// ESC or Q) they are removed through this list, when it goes out of scope if not before.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/machine/dos.h"

namespace zebdex {

class WorkFiles {
  public:
    WorkFiles(Dos& dos, std::initializer_list<const char*> names);
    ~WorkFiles();
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    // A file the job has just made (one whose name is known only then), removed like the
    // others.
    void add(const std::string& name) { names_.push_back(name); }
    // A work file that stays where it is when the job ends (the input of a failed sort,
    // left for the user to look at).
    void keep(const std::string& name);
    // Removes every work file there is; one that cannot be removed is left.
    void removeAll() noexcept;

  private:
    Dos& dos_;
    std::vector<std::string> names_;
};

// The work names of a bulletin-board compare's results NAME.GET and NAME.SND.
inline constexpr char kGetWorkEnding[] = ".GE$";
inline constexpr char kSendWorkEnding[] = ".SN$";

// At the suite's start, under its lock: removes what a killed job left in the data
// directory, its work files and the hidden work files of files written anew, but FILSORT,
// which a failed catalog sort leaves for the user to look at. A set's work files go only
// when no marker is left to finish it. Each one that cannot be removed is left.
void removeLeftWorkFiles(Dos& dos);

}  // namespace zebdex
