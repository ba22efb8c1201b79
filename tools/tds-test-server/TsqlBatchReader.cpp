#include "TsqlBatchReader.h"

#include "TdsStatementHandlers.h"
#include "TsqlLexer.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

// Statements whose first keyword SQL Server takes before it finds what
// follows wrong, and so names the token after it.
bool namesTheNextToken(const TsqlToken& first)
{
    for (std::u16string_view verb : {u"SELECT", u"RESTORE", u"EXEC", u"EXECUTE"})
        if (first.isWord(verb))
            return true;
    return false;
}

const TdsStatementHandler& handlerAt(TsqlTokenCursor& cursor, bool first)
{
    for (const TdsStatementHandler* handler : TdsStatementHandlers::all())
        if (handler->recognises(cursor, first))
            return *handler;
    if (namesTheNextToken(cursor.peek()))
        cursor.take();
    cursor.fail();
}

} // namespace

std::vector<std::unique_ptr<TdsStatement>> TsqlBatchReader::read(std::u16string_view batch, bool quotedIdentifier)
{
    TsqlTokenCursor cursor(TsqlLexer::tokenize(batch, quotedIdentifier));
    std::vector<std::unique_ptr<TdsStatement>> statements;
    while (!cursor.atEnd()) {
        const TdsStatementHandler& handler = handlerAt(cursor, statements.empty());
        if (handler.aloneInBatch() && !statements.empty())
            cursor.fail();
        statements.push_back(handler.read(cursor));
        cursor.takeSymbol(u";");
        if (handler.aloneInBatch() && !cursor.atEnd())
            cursor.fail();
    }
    return statements;
}

} // namespace quorvane::test
