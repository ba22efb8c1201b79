#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The words of a Windows command line (as GetCommandLineW gives it), each as
// UTF-8. Element 0 is the program, so callers count arguments from 1.
//
// Words are separated by runs of blanks and control characters (codes 1 to
// 32) outside double quotes. A double quote switches quoting on or off and is
// dropped; quoting may start or end inside a word. Two double quotes in a row
// are dropped without switching, so no word can contain a double quote, and a
// word made of just them is an empty argument. A backslash is an ordinary
// character, also before a double quote. A surrogate that is not part of a
// pair is kept in its three-byte form, which is not valid UTF-8, so that the
// checks of what is sent to a server refuse it.
std::vector<std::string> splitWindowsCommandLine(std::u16string_view commandLine);

// argv[1..argc-1]: on Linux the caller (the shell) has already split them.
std::vector<std::string> argumentsFromArgv(int argc, char** argv);

// The arguments the program was started with, without the program: on Windows
// split from the command line by the rules above, elsewhere taken from argv.
std::vector<std::string> programArguments(int argc, char** argv);

// The arguments of quorvane-list, a command-line tool like any other: on
// Windows split by the C runtime's usual rules (CommandLineToArgvW) but from
// the UTF-16 command line, so that every character arrives; elsewhere argv.
std::vector<std::string> toolArguments(int argc, char** argv);

// What a start of quorvane with these arguments (the program's name left
// out) does. "--help" and "--version" count only as the one argument: with
// three or more the first is a saved connection's description, whatever it
// reads.
enum class RunKind { Interactive, Unattended, Help, Version };
RunKind runKindOf(const std::vector<std::string>& arguments);

// What `quorvane --help` prints: the usage, the arguments, the options (from
// their one table, see JobCommandLine) and the exit statuses of the
// unattended run.
std::string programHelp();

} // namespace quorvane
