#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/core/test_control.h"
#include "platform/win32.h"

TEST(SystemInfo, LastErrorIsPerThread) {
  SetLastError(12);
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(1);
  }).join();
  EXPECT_EQ(GetLastError(), 12u);
}

TEST(SystemInfo, ComputerNameIsUpperCaseFirstLabelOfAtMost15) {
  struct Case {
    const char* set;
    const char* expected;
  };
  char buffer[16];
  DWORD size = sizeof buffer;
  ASSERT_TRUE(GetComputerNameA(buffer, &size));
  EXPECT_EQ(std::strlen(buffer), size);
  EXPECT_LE(size, 15u);
  for (DWORD i = 0; i < size; ++i) EXPECT_FALSE(buffer[i] >= 'a' && buffer[i] <= 'z');
  ZtqTestSetComputerName("PC42");
  size = 4;  // too small for the zero
  EXPECT_FALSE(GetComputerNameA(buffer, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  size = 16;
  ASSERT_TRUE(GetComputerNameA(buffer, &size));
  EXPECT_STREQ(buffer, "PC42");
  EXPECT_EQ(size, 4u);
  ZtqTestSetComputerName(nullptr);
}

TEST(SystemInfo, VersionFamiliesAndFailure) {
  OSVERSIONINFOA info {};
  info.dwOSVersionInfoSize = 148;
  ASSERT_EQ(sizeof info, 148u);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  ZtqTestSetPlatformFamily(VER_PLATFORM_WIN32_WINDOWS);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  ZtqTestFailVersionQuery(TRUE);
  EXPECT_FALSE(GetVersionExA(&info));
  ZtqTestFailVersionQuery(FALSE);
  ZtqTestSetPlatformFamily(0);
  info.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExA(&info));
}

TEST(SystemInfo, TickCountControlAndFileTimeConversion) {
  ZtqTestSetTickCount(TRUE, 0xFFFFFFF0u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  ZtqTestSetTickCount(FALSE, 0);
  SYSTEMTIME st {};
  st.wYear = 2001;
  st.wMonth = 5;
  st.wDay = 31;
  st.wHour = 14;
  st.wMinute = 3;
  st.wSecond = 9;
  FILETIME ft {};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  SYSTEMTIME back {};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wYear, 2001);
  EXPECT_EQ(back.wMonth, 5);
  EXPECT_EQ(back.wDay, 31);
  EXPECT_EQ(back.wHour, 14);
  EXPECT_EQ(back.wMinute, 3);
  EXPECT_EQ(back.wSecond, 9);
  EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
}
