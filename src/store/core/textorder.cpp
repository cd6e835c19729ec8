#include "store/core/textorder.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <string>
#include <vector>

namespace zv::store {

namespace {

// One code point of UTF-8 at s[i], advancing i; a malformed byte stands for
// itself.
char32_t nextCodePoint(const unsigned char *s, int n, int &i)
{
    const unsigned char c = s[i++];
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return c;
    }
    if (i + extra > n)
        return c;
    for (int k = 0; k < extra; ++k)
        if ((s[i + k] & 0xC0) != 0x80)
            return c;
    for (int k = 0; k < extra; ++k)
        cp = (cp << 6) | (s[i++] & 0x3F);
    return cp;
}

// The small letter of a code point (quick for Latin and Cyrillic).
char32_t folded(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50;
    if (cp >= 0x430 && cp <= 0x45F)
        return cp;
    return QChar::toCaseFolded(cp);
}

// Place in the order: the code point of the small letter, with ё put right
// after е (between е and ж).
quint64 orderKey(char32_t cp)
{
    const char32_t f = folded(cp);
    if (f == 0x451)
        return quint64(0x435) * 2 + 1;
    return quint64(f) * 2;
}

std::u32string foldedText(const QString &s)
{
    std::u32string out;
    out.reserve(size_t(s.size()));
    for (const uint cp : s.toUcs4())
        out.push_back(folded(char32_t(cp)));
    return out;
}

} // namespace

int compareTextUtf8(const char *a, int na, const char *b, int nb)
{
    const auto *pa = reinterpret_cast<const unsigned char *>(a);
    const auto *pb = reinterpret_cast<const unsigned char *>(b);
    // The bytes both begin with are the same letters: skipped whole, back to
    // the start of the letter they end in.
    int same = 0;
    const int shorter = std::min(na, nb);
    while (same < shorter && pa[same] == pb[same])
        ++same;
    while (same > 0 && (pa[same] & 0xC0) == 0x80)
        --same;
    int i = same, j = same;
    while (i < na && j < nb) {
        // Equal ASCII bytes need no decoding.
        if (pa[i] == pb[j] && pa[i] < 0x80) {
            ++i;
            ++j;
            continue;
        }
        const quint64 ka = orderKey(nextCodePoint(pa, na, i));
        const quint64 kb = orderKey(nextCodePoint(pb, nb, j));
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

int compareText(const QString &a, const QString &b)
{
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return compareTextUtf8(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()));
}

bool likeText(const QString &pattern, const QString &text, char32_t escape)
{
    // The pattern as tokens: a literal letter, one character (_) or any run (%).
    enum Kind { Literal, One, Run };
    struct Token {
        Kind kind;
        char32_t cp;
    };
    std::vector<Token> p;
    const QList<uint> pcs = pattern.toUcs4();
    for (qsizetype k = 0; k < pcs.size(); ++k) {
        const char32_t cp = char32_t(pcs[k]);
        if (escape && cp == escape && k + 1 < pcs.size())
            p.push_back(Token{Literal, folded(char32_t(pcs[++k]))});
        else if (cp == U'%')
            p.push_back(Token{Run, 0});
        else if (cp == U'_')
            p.push_back(Token{One, 0});
        else
            p.push_back(Token{Literal, folded(cp)});
    }
    const std::u32string t = foldedText(text);
    // Greedy match going back to the last run on a mismatch.
    size_t pi = 0, ti = 0, runAt = size_t(-1), runText = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == Run) {
            runAt = pi++;
            runText = ti;
        } else if (pi < p.size() && (p[pi].kind == One || p[pi].cp == t[ti])) {
            ++pi;
            ++ti;
        } else if (runAt != size_t(-1)) {
            pi = runAt + 1;
            ti = ++runText;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == Run)
        ++pi;
    return pi == p.size();
}

bool startsWithText(const QString &text, const QString &prefix)
{
    // Letter by letter without copies: the browsers test every row as the
    // operator types.
    if (prefix.size() > text.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (text[i] != prefix[i] && folded(text[i].unicode()) != folded(prefix[i].unicode()))
            return false;
    return true;
}

} // namespace zv::store
