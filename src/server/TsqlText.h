#pragma once

#include <string>
#include <vector>

namespace quorvane {

// How a name and a text are written into a statement so that the server
// takes them as exactly that name and that text, whatever they hold.

// [name], every "]" in it doubled.
std::string bracketedName(const std::string& name);

// N'text', every "'" in it doubled. N'...' (nvarchar) keeps every
// character: a '...' literal would be converted to the code page of the
// server's collation, and a character missing there would become "?".
std::string unicodeLiteral(const std::string& text);

// "WITH a, b, c": a statement's options, in the order given.
std::string withClause(const std::vector<std::string>& clauses);

} // namespace quorvane
