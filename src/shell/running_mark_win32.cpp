// The mark is a named mutex in the session's namespace: the installer only
// asks whether it exists, so it is never waited on. Without it (the system
// refused) the program runs all the same; only the installer's check is lost.

#include "shell/running_mark.h"

#include <windows.h>

RunningMark::RunningMark() : handle(CreateMutexW(nullptr, FALSE, L"" TESSAVO_RUNNING_MUTEX)) {}

RunningMark::~RunningMark() {
  if (handle != nullptr) CloseHandle(handle);
}
