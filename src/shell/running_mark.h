#pragma once
// Tells the system that Tessavo runs, for as long as the mark lives. The
// Windows installer and uninstaller look for it (a named mutex, whose name
// the build hands to both) and refuse to replace or remove a program in use.
// Elsewhere nothing looks for it and it holds nothing.

class RunningMark {
 public:
  RunningMark();
  // Defined by each platform's file; on Windows it closes the mutex.
  ~RunningMark();  // NOLINT(performance-trivially-destructible)
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;

 private:
  void* handle = nullptr;  // the platform's object, when it has one
};
