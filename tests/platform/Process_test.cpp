/*
 * Checks the platform process layer. CommandLineArguments splits a command line by the rules
 * Windows programs use, and QuoteArgument builds text that splits back into the same single
 * argument. StartCommandLine and StartInterpreterCommand start child processes that can be waited
 * on, read from and asked for their exit code.
 */
#include <gtest/gtest.h>

#include "platform/Process.h"
#include "platform/Utf8.h"

namespace tesvora::platform {
namespace {

// Brackets each argument so that empty ones and inner blanks stay visible, e.g. {p, a b} gives
// [p][a b].
std::u16string Joined(const std::vector<std::u16string>& args) {
    std::u16string out;
    for (const auto& a : args)
        out += u"[" + a + u"]";
    return out;
}

TEST(CommandLineArguments, WindowsRules) {
    struct TCase {
        const char16_t* Line;
        const char16_t* Expected;
    };
    // Backslashes are literal unless a quote follows them. Two backslashes before a quote give one
    // backslash and let the quote open quoting, so a\\"b c" gives a\b c. The first item, the
    // program name, keeps its backslashes and a mid-word quote exactly as written.
    const TCase cases[] = {
        {u"", u""},
        {u"   ", u""},
        {u"prog", u"[prog]"},
        {u"  prog  a   b ", u"[prog][a][b]"},
        {u"\"C:\\Program Files\\x.exe\" -v", u"[C:\\Program Files\\x.exe][-v]"},
        {u"C:\\dir\\\"odd\\ a", u"[C:\\dir\\\"odd\\][a]"},
        {u"p \"a b\" c", u"[p][a b][c]"},
        {u"p a\\\\b", u"[p][a\\\\b]"},
        {u"p a\\\"b", u"[p][a\"b]"},
        {u"p a\\\\\"b c\"", u"[p][a\\b c]"},
        {u"p \"a\"\"b\"", u"[p][a\"b]"},
        {u"p \"\"", u"[p][]"},
        {u"p \"unclosed arg", u"[p][unclosed arg]"},
        {u"p x\t y", u"[p][x][y]"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Joined(CommandLineArguments(c.Line)), c.Expected) << ToUtf8(c.Line);
}

TEST(CommandLineArguments, QuotedArgumentsComeBackUnchanged) {
    const char16_t* samples[] = {
        u"plain",    u"with blank",        u"",       u"quote\"in", u"trail\\",
        u"trail \\", u"\\\\server\\share", u"a\\\"b", u"x;rm -rf",  u"$(echo)"};
    for (const char16_t* s : samples) {
        // Each sample must come back as exactly the second argument, whatever blanks, quotes or
        // trailing backslashes it holds.
        auto args = CommandLineArguments(u"prog " + QuoteArgument(s));
        ASSERT_EQ(args.size(), 2u) << ToUtf8(s);
        EXPECT_EQ(args[1], s);
    }
    // Text with nothing to protect is returned unquoted.
    EXPECT_EQ(QuoteArgument(u"plain"), u"plain");
    EXPECT_EQ(QuoteArgument(u"a b"), u"\"a b\"");
}

TEST(ChildProcess, StartFailureReportsTheSystemError) {
    StartResult r = StartCommandLine(u"no-such-program-xyz", StartOptions{});
    EXPECT_EQ(r.Child, nullptr);
    // When the start fails, ErrorCode carries the system's error number, and an empty command line
    // gives no child.
    EXPECT_EQ(r.ErrorCode, 2u);
    EXPECT_EQ(StartCommandLine(u"", StartOptions{}).Child, nullptr);
}

#ifdef _WIN32
// A child that runs a while, then ends with exit code 7.
constexpr const char16_t* kSlowChild = u"cmd /c \"ping -n 2 127.0.0.1 >nul & exit 7\"";
#else
constexpr const char16_t* kSlowChild = u"sh -c \"sleep 0.3; exit 7\"";
#endif

TEST(ChildProcess, WaitWithTimeoutAndExitCodes) {
    StartResult r = StartCommandLine(kSlowChild, StartOptions{});
    ASSERT_NE(r.Child, nullptr);
    // A 20 ms wait returns false while the child is still running, and Forever waits until it
    // ends.
    EXPECT_FALSE(r.Child->Wait(20));
    EXPECT_TRUE(r.Child->Wait(ChildProcess::Forever));
    EXPECT_EQ(r.Child->ExitCode(), 7u);
}

TEST(ChildProcess, KilledChildEnds) {
#ifdef _WIN32
    GTEST_SKIP() << "signals are POSIX; a Windows process has no exit code of its own when killed";
#else
    StartResult killed = StartCommandLine(u"sh -c \"kill -9 $$\"", StartOptions{});
    ASSERT_NE(killed.Child, nullptr);
    EXPECT_EQ(killed.Child->WaitProcessingMessages(), ChildProcess::WaitOutcome::Ended);
    // A child ended by signal 9 reports 128 plus the signal number, 137, as its exit code.
    EXPECT_EQ(killed.Child->ExitCode(), 128u + 9u);
#endif
}

TEST(ChildProcess, InterpreterRunsItsCommandText) {
    StartOptions capture;
    capture.CaptureOutput = true;
#ifdef _WIN32
    StartResult r = StartInterpreterCommand(u"echo a& echo b", capture);
    const std::string expected = "a\r\nb\r\n";
#else
    StartResult r = StartInterpreterCommand(u"echo a | tr a b", capture);
    const std::string expected = "b\n";
#endif
    ASSERT_NE(r.Child, nullptr);
    char buffer[16];
    std::string out;
    // ReadOutput returns 0 at the end of the output; the 16-byte buffer makes this loop read
    // several times.
    for (size_t n; (n = r.Child->ReadOutput(buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    EXPECT_TRUE(r.Child->Wait(ChildProcess::Forever));
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace tesvora::platform
