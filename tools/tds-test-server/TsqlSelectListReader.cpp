#include "TsqlSelectListReader.h"

#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

#include <algorithm>

namespace quorvane::test {
namespace {

bool among(const std::vector<std::u16string_view>& names, const TsqlToken& token)
{
    if (token.kind != TsqlToken::Kind::Word && token.kind != TsqlToken::Kind::QuotedIdentifier)
        return false;
    const std::u16string upper = token.upper();
    return std::find(names.begin(), names.end(), upper) != names.end();
}

// TOP (1) or TOP 1: the catalog's queries want the latest row at most.
void topOne(TsqlTokenCursor& cursor)
{
    const bool parenthesised = cursor.takeSymbol(u"(");
    if (cursor.peek().kind != TsqlToken::Kind::Number || cursor.peek().text != u"1")
        cursor.fail();
    cursor.take();
    if (parenthesised)
        cursor.expectSymbol(u")");
}

} // namespace

TsqlSelectListReader::TsqlSelectListReader(const std::vector<std::u16string_view>& columns,
                                           const std::vector<std::u16string_view>& functions)
    : columns_(columns), functions_(functions)
{
}

std::string TsqlSelectListReader::column(TsqlTokenCursor& cursor, std::string& prefix) const
{
    prefix.clear();
    if (cursor.peekAhead(1).isSymbol(u".") && cursor.peek().kind == TsqlToken::Kind::Word) {
        prefix = ucs2ToUtf8(cursor.take().upper());
        cursor.take();
    }
    if (!among(columns_, cursor.peek()))
        cursor.fail();
    return ucs2ToUtf8(cursor.take().upper());
}

TsqlSelectList::Item TsqlSelectListReader::item(TsqlTokenCursor& cursor) const
{
    TsqlSelectList::Item item;
    if (among(functions_, cursor.peek()) && cursor.peekAhead(1).isSymbol(u"(")) {
        const std::string function = ucs2ToUtf8(cursor.take().upper());
        cursor.take();
        item.column = function + "(" + column(cursor, item.prefix) + ")";
        cursor.expectSymbol(u")");
    } else {
        item.column = column(cursor, item.prefix);
    }
    const bool labelled = cursor.takeWord(u"AS");
    const TsqlToken& label = cursor.peek();
    const bool name = label.kind == TsqlToken::Kind::QuotedIdentifier ||
                      (label.kind == TsqlToken::Kind::Word && !label.isWord(u"FROM"));
    if (labelled && !name)
        cursor.fail();
    if (name)
        item.label = ucs2ToUtf8(cursor.take().text);
    return item;
}

void TsqlSelectListReader::readItems(TsqlTokenCursor& cursor, TsqlSelectList& list, bool allowTop) const
{
    if (allowTop && cursor.takeWord(u"TOP")) {
        topOne(cursor);
        list.top = 1;
    }
    do {
        list.items.push_back(item(cursor));
    } while (cursor.takeSymbol(u","));
}

void TsqlSelectListReader::readOrder(TsqlTokenCursor& cursor, TsqlSelectList& list) const
{
    if (!cursor.takeWord(u"ORDER"))
        return;
    cursor.expectWord(u"BY");
    do {
        TsqlSelectList::Order order;
        order.column = column(cursor, order.prefix);
        order.descending = cursor.takeWord(u"DESC");
        if (!order.descending)
            cursor.takeWord(u"ASC");
        list.order.push_back(order);
    } while (cursor.takeSymbol(u","));
}

} // namespace quorvane::test
