#include "cli/PasswordPrompt.h"

#include "cli/HiddenTyping.h"
#include "text/Utf8.h"

#include <ostream>
#include <stdexcept>

namespace quorvane::cli {

namespace {

void dropLineBreak(Secret& line)
{
    if (!line.empty() && line.view().back() == '\r')
        line.pop_back();
}

// The password goes to the server as UTF-8; bytes that are not UTF-8 could
// never log in.
void checkPassword(const Secret& password)
{
    if (!quorvane::isValidUtf8(password.view()))
        throw std::runtime_error("the password is not valid UTF-8");
}

} // namespace

void readPassword(int input, bool fromInput, std::ostream& prompt, Secret& password)
{
    if (fromInput) {
        if (!HiddenTyping::readLine(input, password))
            throw std::runtime_error("no password on standard input");
    } else {
        if (!HiddenTyping::isTerminal(input))
            throw std::runtime_error("standard input is not a terminal: give the password with --password-stdin");
        prompt << "Password: " << std::flush;
        {
            HiddenTyping hidden(input);
            HiddenTyping::readLine(input, password);
        }
        prompt << '\n' << std::flush;
    }
    dropLineBreak(password);
    checkPassword(password);
}

} // namespace quorvane::cli
