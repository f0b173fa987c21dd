// The folder of one panel run's files (the test tone, what the simulated waveOut played):
// a new folder in the system's temporary folder, "kovra-panel-" and random characters,
// that nothing links to the run's token. On POSIX systems it is made by mkdtemp, mode
// 0700, and checked to be a folder of this user that no one else can list.
#pragma once
#include <string>

namespace kovractl::panel {

// The new folder's path; false with a message saying what to do.
bool MakeWorkFolder(std::string* path, std::string* error);

}  // namespace kovractl::panel
