#include "platform/Process.h"

namespace tesvora::platform {

namespace {
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
} // namespace

std::vector<std::u16string> CommandLineArguments(std::u16string_view line) {
    std::vector<std::u16string> args;
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size())
        return args;

    // The program: no backslash rules.
    std::u16string program;
    if (line[i] == u'"') {
        size_t close = line.find(u'"', i + 1);
        program = std::u16string(line.substr(
            i + 1, close == std::u16string_view::npos ? std::u16string_view::npos : close - i - 1));
        i = close == std::u16string_view::npos ? line.size() : close + 1;
    } else {
        size_t end = i;
        while (end < line.size() && !IsBlank(line[end]))
            ++end;
        program = std::u16string(line.substr(i, end - i));
        i = end;
    }
    args.push_back(std::move(program));

    for (;;) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            if (line[i] == u'\\') {
                size_t slashes = 0;
                while (i < line.size() && line[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < line.size() && line[i] == u'"') {
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2 == 1) {
                        arg.push_back(u'"');
                        ++i;
                    }
                } else {
                    arg.append(slashes, u'\\');
                }
            } else if (line[i] == u'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg.push_back(u'"'); // "" inside quotes is one quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(line[i++]);
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::u16string QuoteArgument(std::u16string_view argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos)
        return std::u16string(argument);
    std::u16string out = u"\"";
    size_t slashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        if (c == u'"') {
            out.append(slashes * 2 + 1, u'\\');
        } else {
            out.append(slashes, u'\\');
        }
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

} // namespace tesvora::platform
