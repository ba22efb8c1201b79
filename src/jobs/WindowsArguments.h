#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The arguments of a Windows command line (the program left out), as
// CommandLineToArgvW and the C runtime read them, and as quorvane's own
// reading of its command line does (see splitWindowsCommandLine), which
// knows no escapes: a word goes in double quotes, and a run of backslashes
// at its end stands after the closing quote, where both readings leave
// backslashes as they are. A word must hold no double quote: quorvane
// cannot receive one.
std::string windowsArguments(const std::vector<std::string>& words);

// The words of such arguments, by CommandLineToArgvW's rules: blanks
// outside double quotes separate them; 2n backslashes and a double quote are
// n backslashes and a quote that starts or ends quoting, 2n + 1 backslashes
// and a quote n backslashes and a literal quote; other backslashes are
// literal.
std::vector<std::string> splitWindowsArguments(std::string_view arguments);

} // namespace quorvane
