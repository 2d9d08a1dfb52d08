#include "shell/CommandLine.h"

#include <cctype>

#include "platform/OsServices.h"

std::string CommandLineArgument(int argc, const char* const* argv) {
    if (argc < 2 || !argv[1]) return std::string();
    std::string argument = argv[1];
    if (!argument.empty() && argument[0] == '"') {
        argument.erase(0, 1);
        if (!argument.empty() && argument.back() == '"') argument.pop_back();
    }
    return argument;
}

bool IsUrlArgument(const std::string& argument) {
    size_t colon = argument.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(argument[0]))) return false;
    for (size_t i = 1; i < colon; i++) {
        unsigned char c = static_cast<unsigned char>(argument[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string MovieLocationOf(const std::string& argument, OsServices& os) {
    if (argument.empty() || IsUrlArgument(argument)) return argument;
    std::string full;
    return os.GetFullPath(argument, &full) ? full : argument;
}
