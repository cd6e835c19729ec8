#pragma once
// The order and the comparison of names and other texts: letter case ignored
// for Cyrillic as for Latin, the Russian alphabet's order (Ё after Е, before
// Ж). The same functions serve the engine (the collation ZVTEXT, LIKE and
// zv_ciprefix registered on every connection) and the program's own sorting
// of lists, so that a list, a search and a filter agree on what is equal.
#include <QString>

namespace zv::store {

// Name of the collation registered on every connection.
inline constexpr const char *TextCollation = "ZVTEXT";

// <0, 0, >0 as a sorts before, equal to, after b.
int compareText(const QString &a, const QString &b);
int compareTextUtf8(const char *a, int na, const char *b, int nb);

// SQL LIKE: % any run of characters, _ one character, `escape` (0 for none)
// makes the next pattern character literal; letter case ignored as above.
bool likeText(const QString &pattern, const QString &text, char32_t escape = 0);

// The text begins with the prefix, letter case ignored as above.
bool startsWithText(const QString &text, const QString &prefix);

// For std::sort and QList::sort.
struct TextLess {
    bool operator()(const QString &a, const QString &b) const { return compareText(a, b) < 0; }
};

} // namespace zv::store
