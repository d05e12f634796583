/*
 * Runs ParseCommandLine on accepted argument lists, checking every option they set, and on refused
 * lists, checking the exact error text each one yields.
 */
#include "shell/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmira::shell {
namespace {

// trace_start defaults to false, so only the last case sets it; all other fields are given in
// every case.
TEST(CommandLineTest, ParsesTheTwoWaysToStart) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool serve;
    int port;
    bool help;
    bool trace_start = false;
  };
  // "port before serve" passes because the --port-needs---serve check runs only after every
  // argument is read.
  const Case cases[] = {
      {"window", {}, false, 0, false},
      {"browser on any port", {"--serve"}, true, 0, false},
      {"browser on a port", {"--serve", "--port", "8080"}, true, 8080, false},
      {"port before serve", {"--port", "65535", "--serve"}, true, 65535, false},
      {"help", {"--help"}, false, 0, true},
      {"short help", {"-h"}, false, 0, true},
      {"window with the start's steps logged", {"--trace-start"}, false, 0, false, true},
  };
  // Each case must parse, and every option must match, including the ones left at their defaults.
  for (const Case& c : cases) {
    const auto cl = ParseCommandLine(c.args);
    ASSERT_TRUE(cl.has_value()) << c.name << ": " << cl.error().Text();
    EXPECT_EQ(cl->options.serve, c.serve) << c.name;
    EXPECT_EQ(cl->options.port, c.port) << c.name;
    EXPECT_EQ(cl->help, c.help) << c.name;
    EXPECT_EQ(cl->options.trace_start, c.trace_start) << c.name;
  }
}

// Every refusal must fail with its exact text; a bad value fails at once, and the missing --serve
// is found after the loop.
TEST(CommandLineTest, RefusesWhatItDoesNotKnow) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* error;
  };
  // Port 0 is refused even though a zero port lets the system pick; that choice is made only by
  // leaving --port out. "-1" parses as a number and fails the range check.
  const Case cases[] = {
      {"unknown flag", {"--window"}, "nepoznati argument \"--window\""},
      {"stray word", {"--serve", "x"}, "nepoznati argument \"x\""},
      {"port without number", {"--serve", "--port"}, "nedostaje broj porta nakon --port"},
      {"port not a number", {"--serve", "--port", "80a"}, "neispravan port \"80a\" (očekivan broj od 1 do 65535)"},
      {"port zero", {"--serve", "--port", "0"}, "neispravan port \"0\" (očekivan broj od 1 do 65535)"},
      {"port too large", {"--serve", "--port", "65536"}, "neispravan port \"65536\" (očekivan broj od 1 do 65535)"},
      {"negative port", {"--serve", "--port", "-1"}, "neispravan port \"-1\" (očekivan broj od 1 do 65535)"},
      {"port without serve", {"--port", "8080"}, "--port se koristi samo uz --serve"},
  };
  // Only the short Text is compared.
  for (const Case& c : cases) {
    const auto cl = ParseCommandLine(c.args);
    ASSERT_FALSE(cl.has_value()) << c.name;
    EXPECT_EQ(cl.error().Text(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace kelmira::shell
