// GLFW loads xinput when it starts and frees it when it ends. Under Wine,
// xinput's reader thread may still be inside the library when the last
// reference goes, and the process then faults on its way out; the session
// keeps the library until the process ends, whoever else lets go of it.

#include <windows.h>

#include <gtest/gtest.h>

#include "shell/glfw_session.h"

namespace {

TEST(ControllerLibrary, StaysLoadedWhenEveryHolderLetsGo) {
  {
    GlfwSession session;
    ASSERT_TRUE(session.ok()) << session.failure("GLFW did not start");
    ASSERT_NE(GetModuleHandleW(L"xinput1_4.dll"), nullptr) << "GLFW no longer loads xinput1_4.dll";
  }
  // What GLFW and xinput's own thread hold, and more, given back.
  for (int i = 0; i < 64; ++i) {
    HMODULE xinput = GetModuleHandleW(L"xinput1_4.dll");
    if (xinput == nullptr || FreeLibrary(xinput) == FALSE) break;
  }
  EXPECT_NE(GetModuleHandleW(L"xinput1_4.dll"), nullptr);
}

}  // namespace
