#include "TsqlLexer.h"

#include "TsqlSyntaxError.h"
#include "Ucs2Text.h"

namespace quorvane::test {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// T-SQL takes Unicode letters in regular identifiers. Without a Unicode table
// we treat every non-ASCII character as a letter except the ranges that hold
// spaces and punctuation, which is right for the names tests use (accented
// Latin, Greek, Cyrillic, CJK).
bool isNonAsciiLetter(char16_t c)
{
    if (c < 0x80)
        return false;
    if (c <= 0xBF)
        return c == 0xAA || c == 0xB5 || c == 0xBA;
    if (c == 0xD7 || c == 0xF7)
        return false;
    if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || c == 0xFEFF)
        return false;
    return !(c >= 0xFF00 && c <= 0xFF0F);
}

bool startsWord(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'#' || isNonAsciiLetter(c);
}

bool continuesWord(char16_t c) { return startsWord(c) || isDigit(c) || c == u'@' || c == u'$'; }

} // namespace

TsqlLexer::TsqlLexer(std::u16string_view text, bool quotedIdentifier) : text_(text), quotedIdentifier_(quotedIdentifier)
{
}

std::vector<TsqlToken> TsqlLexer::tokenize(std::u16string_view text, bool quotedIdentifier)
{
    TsqlLexer lexer(text, quotedIdentifier);
    std::vector<TsqlToken> tokens;
    do {
        tokens.push_back(lexer.next());
    } while (tokens.back().kind != TsqlToken::Kind::End);
    return tokens;
}

char16_t TsqlLexer::peek(std::size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : u'\0'; }

char16_t TsqlLexer::take()
{
    char16_t c = text_[pos_++];
    if (c == u'\n')
        ++line_;
    return c;
}

TsqlToken TsqlLexer::make(TsqlToken::Kind kind, std::u16string text) const
{
    TsqlToken token;
    token.kind = kind;
    token.text = std::move(text);
    token.line = tokenLine_;
    return token;
}

TsqlToken TsqlLexer::next()
{
    skipBlanksAndComments();
    tokenLine_ = line_;
    if (pos_ >= text_.size())
        return make(TsqlToken::Kind::End, {});
    char16_t c = peek();
    if ((c == u'N' || c == u'n') && peek(1) == u'\'') {
        take();
        TsqlToken token = delimited(u'\'', TsqlToken::Kind::String);
        token.national = true;
        return token;
    }
    if (c == u'\'')
        return delimited(u'\'', TsqlToken::Kind::String);
    if (c == u'[')
        return delimited(u'[', TsqlToken::Kind::QuotedIdentifier);
    if (c == u'"')
        return delimited(u'"', quotedIdentifier_ ? TsqlToken::Kind::QuotedIdentifier : TsqlToken::Kind::String);
    if (startsWord(c))
        return word();
    if (isDigit(c))
        return number();
    if (c == u'@')
        return variable();
    return symbol();
}

void TsqlLexer::skipBlanksAndComments()
{
    while (pos_ < text_.size()) {
        if (isBlank(peek())) {
            take();
        } else if (peek() == u'-' && peek(1) == u'-') {
            while (pos_ < text_.size() && peek() != u'\n')
                take();
        } else if (peek() == u'/' && peek(1) == u'*') {
            skipBlockComment();
        } else {
            return;
        }
    }
}

// Block comments nest in T-SQL: "/* a /* b */ c */" is one comment.
void TsqlLexer::skipBlockComment()
{
    int depth = 0;
    do {
        if (pos_ >= text_.size())
            throw TsqlSyntaxError(TsqlSyntaxError::Kind::UnclosedComment, "*/", line_);
        if (peek() == u'/' && peek(1) == u'*') {
            take(), take();
            ++depth;
        } else if (peek() == u'*' && peek(1) == u'/') {
            take(), take();
            --depth;
        } else {
            take();
        }
    } while (depth > 0);
}

// Quotes and brackets escape their closer by doubling it: 'it''s', [a]]b].
TsqlToken TsqlLexer::delimited(char16_t open, TsqlToken::Kind kind)
{
    char16_t close = open == u'[' ? u']' : open;
    take();
    std::u16string value;
    for (;;) {
        if (pos_ >= text_.size())
            throw TsqlSyntaxError(TsqlSyntaxError::Kind::UnclosedQuote, ucs2ToUtf8(value), tokenLine_);
        char16_t c = take();
        if (c == close) {
            if (peek() != close)
                return make(kind, std::move(value));
            take();
        }
        value.push_back(c);
    }
}

TsqlToken TsqlLexer::word()
{
    std::size_t start = pos_;
    while (pos_ < text_.size() && continuesWord(peek()))
        take();
    return make(TsqlToken::Kind::Word, std::u16string(text_.substr(start, pos_ - start)));
}

TsqlToken TsqlLexer::number()
{
    std::size_t start = pos_;
    while (pos_ < text_.size() && (isDigit(peek()) || peek() == u'.'))
        take();
    return make(TsqlToken::Kind::Number, std::u16string(text_.substr(start, pos_ - start)));
}

TsqlToken TsqlLexer::variable()
{
    std::size_t start = pos_;
    while (peek() == u'@')
        take();
    while (pos_ < text_.size() && continuesWord(peek()))
        take();
    return make(TsqlToken::Kind::Variable, std::u16string(text_.substr(start, pos_ - start)));
}

TsqlToken TsqlLexer::symbol()
{
    static constexpr std::u16string_view kPairs[] = {u"<>", u">=", u"<=", u"!=", u"!<", u"!>", u"::"};
    for (auto pair : kPairs) {
        if (text_.substr(pos_, 2) == pair) {
            take(), take();
            return make(TsqlToken::Kind::Symbol, std::u16string(pair));
        }
    }
    return make(TsqlToken::Kind::Symbol, std::u16string(1, take()));
}

} // namespace quorvane::test
