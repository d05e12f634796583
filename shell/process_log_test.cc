/*
 * Tests WriteLogLine by writing into temporary files and reading them back. One test checks the
 * 20-character date-and-time prefix, the message text and that a message already ending in a line
 * break gets no second one. The other has four threads write 300 lines each to one file and checks
 * that every line is whole and that there are 1200 of them.
 */
#include "shell/process_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kelmira::shell {
namespace {

// Rewinds first, so it must run after all writes are done; it reads in 4096-byte chunks until
// fread returns 0.
std::string ReadBack(std::FILE* f) {
  std::rewind(f);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

TEST(ProcessLogTest, LinePrefixedWithLocalDateAndTime) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Taken before writing, so the date check fails only if midnight passes between this call and
  // the write.
  const std::time_t before = std::time(nullptr);
  WriteLogLine(f, "baza podataka je spremna: /tmp/kelmira.db");
  WriteLogLine(f, "već završen redak\n");
  const std::string out = ReadBack(f);
  std::fclose(f);

  std::tm local{};
  localtime_r(&before, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y/%m/%d ", &local);
  const std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  std::istringstream lines(out);
  std::string first, second, extra;
  ASSERT_TRUE(std::getline(lines, first));
  ASSERT_TRUE(std::getline(lines, second));
  EXPECT_FALSE(std::getline(lines, extra)) << "a message ending in a line break gets no second one";
  // "YYYY/MM/DD hh:mm:ss " is 10 + 1 + 8 + 1 = 20 characters, and its first 11 are the date with
  // its trailing space, matching `date`.
  ASSERT_GE(first.size(), 20u);
  EXPECT_TRUE(std::regex_match(first.substr(0, 20), line)) << first;
  EXPECT_EQ(first.substr(0, 11), date) << "local date (unless midnight passed just now)";
  EXPECT_EQ(first.substr(20), "baza podataka je spremna: /tmp/kelmira.db");
  // getline drops the one line break, so an exact match here shows the break was not doubled.
  EXPECT_EQ(second.substr(20), "već završen redak");
}

TEST(ProcessLogTest, LinesFromManyThreadsStayWhole) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  const std::string payload(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) WriteLogLine(f, "nit " + std::to_string(t) + " " + payload);
    });
  }
  for (auto& th : threads) th.join();
  const std::string out = ReadBack(f);
  std::fclose(f);

  // "nit [0-3]" covers thread numbers 0 to 3; a line torn by another thread's write fails the
  // match.
  const std::regex whole(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} nit [0-3] x{200})");
  std::istringstream lines(out);
  int count = 0;
  for (std::string l; std::getline(lines, l); ++count) ASSERT_TRUE(std::regex_match(l, whole)) << l;
  // 4 threads × 300 lines = 1200.
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace kelmira::shell
